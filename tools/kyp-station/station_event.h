#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kyp {

// What happened to the device on a slot. Every view of the station (JSON
// lines, plain lines, the table) is drawn from these alone.
enum class eventKind { found, sending, progress, accepted, restarting, done, failed, gone };

struct stationEvent {
  std::chrono::system_clock::time_point Time;
  std::string Slot;                   // as the file system names it, unescaped
  std::optional<std::string> Device;  // its identity, where it has one
  eventKind Event = eventKind::found;
  std::string Kind;   // "hazard database" or "firmware" where the event is about a bundle
  int Percent = -1;   // progress: 0 to 100 in steps of 10
  std::string Error;  // failed: the reason, one line
  std::string Note;   // accepted: the device's note, unescaped
  std::string File;   // sending: the bundle's file name
  int64_t Size = 0;   // sending: its size in bytes
};

const char* eventName(eventKind kind);

// An event of that kind about a bundle of kind bundle ("" for none), the rest empty.
stationEvent makeEvent(eventKind event, std::string bundle = "");

// How a station run ended: the devices updated and those that failed.
struct runSummary {
  struct entry {
    std::string Slot;
    std::optional<std::string> Device;
    std::string Error;  // failed: the reason
  };
  std::vector<entry> Done;
  std::vector<entry> Failed;
};

// Where jobs on other threads leave their events for the thread that draws them.
class eventQueue {
 public:
  void push(stationEvent event);
  std::vector<stationEvent> take();

 private:
  std::mutex lock_;
  std::vector<stationEvent> events_;
};

}  // namespace kyp

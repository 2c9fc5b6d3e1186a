#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kyp {

// What happened to the device on a slot. Every view of the station (JSON
// lines, plain lines, the table) is drawn from these alone.
enum class eventKind {
  found,
  sending,
  progress,
  accepted,
  restarting,
  done,
  failed,
  gone,
  skipped,   // an updated device plugged in again, left as it is
  stopped,   // the station stopped before the device's update began
  warning,   // something the operator should know, about no one device's update
  stopping,  // the first stop signal: the bundles on the wire finish, nothing more begins
};

struct stationEvent {
  std::chrono::system_clock::time_point Time;
  std::string Slot;                   // as the file system names it, unescaped
  std::optional<std::string> Label;   // the slot's label (-labels), where it has one
  std::optional<std::string> Device;  // its identity, where it has one
  eventKind Event = eventKind::found;
  std::string Kind;     // "hazard database" or "firmware" where the event is about a bundle
  int Percent = -1;     // progress: 0 to 100 in steps of 10; failed: how far the bundle got
  std::string Error;    // failed: the reason, one line
  std::string Reason;   // skipped: why, one line
  std::string Message;  // warning: what, one line
  int Devices = 0;      // stopping: the devices with a bundle on the wire
  std::string Note;     // accepted: the device's note, unescaped
  std::string File;     // sending: the bundle's file name
  int64_t Size = 0;     // sending: its size in bytes
};

const char* eventName(eventKind kind);

// What the plain lines, the table and its log say of a device stopped.
inline constexpr const char* kStoppedText = "stopped before its update began";

// An event of that kind about a bundle of kind bundle ("" for none), the rest empty.
stationEvent makeEvent(eventKind event, std::string bundle = "");

// How a station run ended, each device once by its last outcome: updated
// (skipped counts so: it was updated before), failed, or stopped before its
// update began; and what could not be written on the way.
struct runSummary {
  struct entry {
    std::string Slot;
    std::optional<std::string> Device;
    std::string Error;                                // failed: the reason
    std::optional<std::string> Label = std::nullopt;  // the slot's label, where it has one
  };
  std::vector<entry> Done;
  std::vector<entry> Failed;
  std::vector<entry> Stopped;
  std::vector<std::string> Warnings;  // files that could not be written, one line each
};

// What the operator reads for the slot of an event or of a summary's
// entry: its label, else the slot.
const std::string& shownSlot(const stationEvent& event);
const std::string& shownSlot(const runSummary::entry& entry);

}  // namespace kyp

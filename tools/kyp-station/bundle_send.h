#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "device_log.h"
#include "settled_bundles.h"
#include "station_event.h"

namespace kyp {

// A device's log as its sender and the station's loop both write it; once
// closed, it takes nothing more. The first line that could not be written
// is kept for the loop to tell, and the log takes no more lines after it, so
// that no later line stands where an earlier one is missing.
class sharedLog {
 public:
  explicit sharedLog(deviceLog log) : log_(std::move(log)) {}
  // One line, stamped with the time now.
  void write(std::string_view line);
  void close();
  // The write failure not told yet; "" for none.
  std::string takeFailure();

 private:
  std::mutex lock_;
  deviceLog log_;
  bool closed_ = false;
  bool failed_ = false;
  std::string untold_;
};

// What a sender tells the station's loop: an event about its device, or,
// last, the end of its bundle (Ended, with the error where it failed).
struct senderNews {
  int Device = 0;
  stationEvent Event;
  bool Ended = false;
  std::string Error;  // Ended: "" where the device accepted the bundle
};

// Where senders on threads of their own leave their news for the loop.
class newsQueue {
 public:
  void push(senderNews news);
  std::vector<senderNews> take();

 private:
  std::mutex lock_;
  std::vector<senderNews> news_;
};

// How long a bundle of size bytes may hold its port: its data at the line's
// rate, the waits of the handshake and of the acceptance, and as much again.
std::chrono::milliseconds sendBudget(int64_t size);

// One bundle to one device: its node, the bundle, its log, and the time it
// may take before it counts as not answering.
struct bundleSend {
  int Device = 0;
  std::string Node;
  settledBundle Bundle;
  sharedLog* Log = nullptr;
  std::chrono::milliseconds Budget{0};
};

// Sends the bundle's bytes as read at the start, as kyp-update does, where
// its file is still the one read (else the device fails with
// unchangedSince's error and nothing is sent), telling news "sending" once the port
// is open and the device about to be asked, "progress" in steps of 10
// percent, "accepted" with the device's note, then the end. The log gets
// kyp-update's lines for the bundle, its progress in steps of 10 percent
// each on a line of its own.
void runBundleSend(const bundleSend& job, newsQueue& news);

}  // namespace kyp

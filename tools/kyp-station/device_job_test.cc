#include "device_job.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using testing::simulator;
using testing::tempDir;

// One device's job on a thread of its own, its events collected as "event
// kind" texts, progress left out.
class jobRun {
 public:
  jobRun(const slotDevice& device, std::vector<settledBundle> bundles, const jobTiming& timing,
         std::string dev = "/nonexistent")
      : dev_(std::move(dev)), device_(device), bundles_(std::move(bundles)), timing_(timing) {
    thread_ = std::thread(
        [this] { runDeviceJob(dev_, device_, bundles_, stopping_, events_, timing_, ""); });
  }
  ~jobRun() {
    stopping_ = true;
    thread_.join();
  }

  // Collects events until one of kind ends the list; false where none comes
  // within limit, far beyond what the job takes.
  bool awaitEvent(eventKind kind, std::chrono::seconds limit = 30s) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(10ms)) {
      for (const stationEvent& e : events_.take()) {
        if (e.Event == eventKind::progress) continue;
        Steps.push_back(e.Kind.empty() ? eventName(e.Event) : eventName(e.Event) + (" " + e.Kind));
        if (e.Event == eventKind::failed) Error = e.Error;
        if (e.Event == eventKind::sending) Sending = e.File + " " + std::to_string(e.Size);
        if (e.Event == kind) return true;
      }
    }
    return false;
  }

  void stop() { stopping_ = true; }

  std::vector<std::string> Steps;
  std::string Error;
  std::string Sending;  // the file and size of the last "sending"

 private:
  std::string dev_;
  slotDevice device_;
  std::vector<settledBundle> bundles_;
  jobTiming timing_;
  std::atomic<bool> stopping_{false};
  eventQueue events_;
  std::thread thread_;
};

class DeviceJob : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(dir_ / "kyp-db-1.kydb", testing::sampleBytes(5000, 'd'));
    testing::writeFile(dir_ / "kyp-fw-1.bin", testing::sampleBytes(3000, 'f'));
  }

  std::vector<settledBundle> bundles(size_t count) const {
    std::vector<settledBundle> all = {
        {"hazard database", dir_ / "kyp-db-1.kydb", "local file", 5000},
        {"firmware", dir_ / "kyp-fw-1.bin", "local file", 3000}};
    all.resize(count);
    return all;
  }

  tempDir dir_;
};

// "sending" says that the bundle is on its way to the device: it comes once
// the port is open, and never for a port that doesn't open.
TEST_F(DeviceJob, SaysSendingOnceThePortIsOpen) {
  testing::writeFile(dir_ / "not-a-terminal", "");
  jobRun refused({"usb-1", dir_ / "not-a-terminal", "KYP1"}, bundles(1), {});
  ASSERT_TRUE(refused.awaitEvent(eventKind::failed));
  EXPECT_EQ(refused.Steps, std::vector<std::string>{"failed hazard database"});
  EXPECT_EQ(refused.Error.rfind("open " + dir_ / "not-a-terminal" + ": ", 0), 0u) << refused.Error;

  simulator device;
  jobRun taken({"usb-2", device.port(), "KYP2"}, bundles(1), {});
  ASSERT_TRUE(taken.awaitEvent(eventKind::done));
  EXPECT_EQ(taken.Steps,
            (std::vector<std::string>{"sending hazard database", "accepted hazard database",
                                      "restarting", "done"}));
  EXPECT_EQ(taken.Sending, "kyp-db-1.kydb 5000");
}

// A stop during the pause for the device's restart ends the pause there and
// then, however long it was to last, and the next bundle is never begun.
TEST_F(DeviceJob, AStopEndsThePauseBetweenBundles) {
  simulator device;
  jobRun run({"usb-1", device.port(), "KYP1"}, bundles(2), {.RestartPause = 60s});
  ASSERT_TRUE(run.awaitEvent(eventKind::restarting));
  run.stop();
  ASSERT_TRUE(run.awaitEvent(eventKind::failed, 20s));
  EXPECT_EQ(run.Steps.back(), "failed firmware");
  EXPECT_EQ(run.Error, "stopped before the next bundle");
  EXPECT_FALSE(device.hasBundle(2));
}

// The slot showing a device that has no identity yet is not the device
// awaited: its by-id link may still be on its way, or never come, as for
// another device. The next bundle waits for the identity and is never sent.
TEST_F(DeviceJob, ASlotWithoutAnIdentityIsNotTheDeviceAwaited) {
  simulator device;
  tempDir dev;
  std::filesystem::create_directories(dev / "serial/by-path");
  std::filesystem::create_symlink(device.port(), dev / "serial/by-path/usb-1");
  jobRun run({"usb-1", device.port(), "KYP1"}, bundles(2), {.RestartPause = 0ms, .ComeBack = 1s},
             dev.path());
  ASSERT_TRUE(run.awaitEvent(eventKind::failed));
  EXPECT_EQ(run.Steps.back(), "failed firmware");
  EXPECT_EQ(run.Error, "did not come back on its slot within 1 s");
  EXPECT_FALSE(device.hasBundle(2));
}

}  // namespace
}  // namespace kyp

#include "bundle_send.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using testing::simulator;
using testing::tempDir;

class BundleSend : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(dir_ / "kyp-db-1.kydb", testing::sampleBytes(5000, 'd'));
    result<bundleBytes> read = readBundle(dir_ / "kyp-db-1.kydb");
    ASSERT_TRUE(read.ok());
    bundle_ = {"hazard database", dir_ / "kyp-db-1.kydb", "local file", 5000, read.value()};
  }

  // Sends the database to node and gives the news as "event kind" texts,
  // progress left out, the end as "end: <error>".
  std::vector<std::string> sendTo(const std::string& node, std::chrono::milliseconds budget = 60s) {
    sharedLog log{deviceLog()};
    newsQueue news;
    runBundleSend({7, node, bundle_, &log, budget}, news);
    std::vector<std::string> told;
    for (const senderNews& n : news.take()) {
      EXPECT_EQ(n.Device, 7);
      if (n.Ended) {
        told.push_back("end: " + n.Error);
      } else if (n.Event.Event != eventKind::progress) {
        told.push_back(std::string(eventName(n.Event.Event)) + " " + n.Event.Kind +
                       (n.Event.Event == eventKind::sending
                            ? " " + n.Event.File + " " + std::to_string(n.Event.Size)
                            : ""));
      }
    }
    return told;
  }

  tempDir dir_;
  settledBundle bundle_;
};

// "sending" says that the bundle is on its way to the device: it comes once
// the port is open, and never for a port that doesn't open.
TEST_F(BundleSend, SaysSendingOnceThePortIsOpen) {
  testing::writeFile(dir_ / "not-a-terminal", "");
  const std::vector<std::string> refused = sendTo(dir_ / "not-a-terminal");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].rfind("end: open " + dir_ / "not-a-terminal" + ": ", 0), 0u) << refused[0];

  simulator device;
  EXPECT_EQ(sendTo(device.port()),
            (std::vector<std::string>{"sending hazard database kyp-db-1.kydb 5000",
                                      "accepted hazard database", "end: "}));
  EXPECT_EQ(device.bundle(1), testing::sampleBytes(5000, 'd'));
}

// A bundle file replaced after the start fails the device before the port
// is opened: neither the old bytes nor the new ones go out.
TEST_F(BundleSend, AFileChangedAfterTheStartIsNotSent) {
  testing::writeFile(dir_ / "new", testing::sampleBytes(5000, 'x'));
  ASSERT_EQ(std::rename((dir_ / "new").c_str(), (dir_ / "kyp-db-1.kydb").c_str()), 0);
  simulator device;
  EXPECT_EQ(sendTo(device.port()),
            (std::vector<std::string>{"end: " + dir_ / "kyp-db-1.kydb" +
                                      " changed after the start; nothing of it was sent (restart "
                                      "the station to check and send the new file)"}));
  EXPECT_FALSE(device.hasBundle(1));
  EXPECT_TRUE(device.events("header").empty());
}

// A device that never ends its answer gives its port back once the
// bundle's time is spent.
TEST_F(BundleSend, ADeviceThatNeverEndsALineRunsOutOfTime) {
  simulator device({"-endless", "forever"});
  const std::vector<std::string> told = sendTo(device.port(), 5s);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), "end: not answering in time");
}

// The budget covers the data at the line's rate and every wait, twice over.
TEST(SendBudget, GrowsWithTheBundle) {
  EXPECT_EQ(sendBudget(0), 270s);
  EXPECT_EQ(sendBudget(11520 * 100), 270s + 200s);
}

}  // namespace
}  // namespace kyp

#include "serial/upload.h"

#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "serial/line_reader.h"
#include "serial/testing/pty_pair.h"
#include "serial/testing/recording_port_calls.h"
#include "serial/testing/test_clock.h"
#include "support/fd_count.h"
#include "support/sample_bytes.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using testing::manualClock;
using testing::openDescriptors;
using testing::ptyPair;
using testing::sampleBytes;
using testing::stdoutCapture;
using testing::tempDir;

// A line this long runs past the reader's cut by several reads however the
// terminal hands it over.
constexpr size_t kOverrun = lineReader::kMaxLineBytes + 5 * lineReader::kBufferSize;

// One upload against a device played on the far end of a pseudo-terminal.
struct upload {
  std::string bundle;
  std::function<void(ptyPair&)> device;

  tempDir dir;
  ptyPair pty;
  manualClock clock;
  std::string out;

  error run() {
    testing::writeFile(dir / "kyp-db-1.kydb", bundle);
    std::thread peer([this] { device(pty); });
    stdoutCapture capture;
    error err = send(pty.path(), dir / "kyp-db-1.kydb", clock);
    out = capture.text();
    peer.join();
    return err;
  }
};

// The header announces the size, the data follows byte for byte in chunks of
// 4096 (one progress figure each), and the device's note is shown.
TEST(Send, UploadsTheBundle) {
  struct {
    size_t size;
    const char* progress;
  } cases[] = {
      {0, ""},
      {1023, "\r  100%"},
      {4097, "\r  99%\r  100%"},
      {3 * 4096, "\r  33%\r  66%\r  100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    upload u;
    u.bundle = sampleBytes(c.size);
    std::string header, data;
    u.device = [&](ptyPair& pty) {
      header = pty.receiveUntil("\n");
      pty.send("KYP boot 2.0\r\n#KYPRDY\r\n");
      data = pty.receive(c.size);
      pty.send("#KYPOK db 2024-05-01\r\n");
    };
    const int before = openDescriptors();
    const error err = u.run();
    EXPECT_FALSE(err) << err.text();
    EXPECT_EQ(openDescriptors(), before) << "the port was left open";
    EXPECT_EQ(header, "#KYPUPD " + std::to_string(c.size) + "\n");
    EXPECT_TRUE(data == u.bundle) << "received " << data.size() << " bytes";
    EXPECT_EQ(u.out, "  sending kyp-db-1.kydb (" + std::to_string(c.size / 1024) + " KB)…\n" +
                         c.progress + "\n  device accepted (db 2024-05-01); restarting\n");
    EXPECT_EQ(u.clock.slept(), 3s);
  }
}

// Under a budget, as the station sends, a line that runs on past the
// reader's cut is read with a pause before each further read; without one,
// as kyp-update sends, nothing waits but the settling pause.
TEST(Send, ALineWithoutEndIsReadAtAWalkOnlyUnderABudget) {
  for (const bool budgeted : {true, false}) {
    SCOPED_TRACE(budgeted ? "budgeted" : "unbudgeted");
    ptyPair pty;
    manualClock clock;
    std::thread peer([&] {
      pty.receiveUntil("\n");
      pty.send(std::string(kOverrun, 'x') + "\n#KYPRDY\n");
      pty.receive(3);
      pty.send("#KYPOK\n");
    });
    const std::unique_ptr<uploadObserver> quiet = textUploadObserver([](std::string_view) {});
    const error err = sendBytes(pty.path(), "kyp-db-1.kydb", "abc", *quiet, clock,
                                systemPortCalls(), budgeted ? 1h : std::chrono::nanoseconds::max());
    peer.join();
    EXPECT_FALSE(err) << err.text();
    if (budgeted) {
      EXPECT_GE(clock.slept(), 3s + 4 * 20ms);
      EXPECT_EQ((clock.slept() - 3s) % lineReader::kOverlongPause, 0s);
    } else {
      EXPECT_EQ(clock.slept(), 3s);
    }
  }
}

// Each refusal of the header is followed at once by the next header; the
// fourth refusal ends the upload with the device's message.
TEST(Send, HandshakeAttempts) {
  for (int refusals : {1, 4}) {
    SCOPED_TRACE(refusals);
    upload u;
    u.bundle = "tiny";
    int headers = 0;
    u.device = [&](ptyPair& pty) {
      for (; headers < 4 && pty.receiveUntil("\n") == "#KYPUPD 4\n"; ++headers) {
        if (headers < refusals) {
          pty.send("#KYPERR flash full\n");
          continue;
        }
        pty.send("#KYPRDY\n");
        if (pty.receive(4) == "tiny") pty.send("#KYPOK\n");
        ++headers;
        break;
      }
    };
    const error err = u.run();
    if (refusals == 4) {
      EXPECT_EQ(err.text(), "device: flash full");
      EXPECT_EQ(headers, 4);
    } else {
      EXPECT_FALSE(err) << err.text();
      EXPECT_EQ(headers, refusals + 1);
      EXPECT_TRUE(u.out.ends_with("  device accepted (#KYPOK); restarting\n")) << u.out;
    }
  }
}

TEST(Send, DeviceFailures) {
  struct {
    const char* name;
    std::function<void(ptyPair&)> device;
    const char* error;
    const char* outEnd;
  } cases[] = {
      {"hang-up in the handshake",
       [](ptyPair& pty) {
         pty.receiveUntil("\n");
         pty.hangUp();
       },
       "Port has been closed", "…\n"},
      {"hang-up in the data",
       [](ptyPair& pty) {
         pty.receiveUntil("\n");
         pty.send("#KYPRDY\n");
         pty.receive(8192);
         pty.hangUp();
       },
       "input/output error", "%"},
      {"refused after the data",
       [](ptyPair& pty) {
         pty.receiveUntil("\n");
         pty.send("#KYPRDY\n");
         pty.receive(1 << 20);
         pty.send("#KYPERR bad checksum\n");
       },
       "device: bad checksum", "100%\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    upload u;
    u.bundle = sampleBytes(1 << 20);
    u.device = c.device;
    const auto start = std::chrono::steady_clock::now();
    const error err = u.run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(err.text(), c.error);
    EXPECT_TRUE(u.out.ends_with(c.outEnd)) << u.out;
  }
}

// A device may report its progress while it writes the bundle to flash, for
// far longer than a ready wait's 3 s: those lines are skipped until its
// acceptance comes, within 120 s.
TEST(Send, AcceptanceWaitsThroughProgressLines) {
  upload u;
  u.clock = manualClock(2s);  // each look at the clock: one progress line, 2 s
  u.bundle = "tiny";
  u.device = [](ptyPair& pty) {
    pty.receiveUntil("\n");
    pty.send("#KYPRDY\n");
    pty.receive(4);
    for (int percent = 2; percent <= 100; percent += 2) {
      pty.send("flash " + std::to_string(percent) + "%\n");
    }
    pty.send("#KYPOK fw 3.2.0\n");
  };
  const error err = u.run();
  EXPECT_FALSE(err) << err.text();
  EXPECT_TRUE(u.out.ends_with("  device accepted (fw 3.2.0); restarting\n")) << u.out;
}

// The device listens only once both modem lines have dropped and it has had
// its pause: DTR goes first, then RTS, then the 3 s pause before the header.
TEST(Send, ModemLinesDropBeforeThePause) {
  std::vector<std::string> calls;
  class recordingClock final : public monotonicClock {
   public:
    explicit recordingClock(std::vector<std::string>& log) : log_(log) {}
    time_point now() override { return now_; }
    void sleep(std::chrono::nanoseconds length) override {
      log_.push_back("pause " + std::to_string(length / 1ms) + " ms");
      now_ += length;
    }

   private:
    std::vector<std::string>& log_;
    time_point now_{};
  } clock(calls);
  testing::recordingPortCalls recorder(calls);
  tempDir dir;
  testing::writeFile(dir / "b.kydb", "tiny");
  ptyPair pty;
  std::thread device([&] {
    pty.receiveUntil("\n");
    pty.send("#KYPRDY\n");
    pty.receive(4);
    pty.send("#KYPOK\n");
  });
  stdoutCapture capture;
  const error err = send(pty.path(), dir / "b.kydb", clock, recorder);
  device.join();
  EXPECT_FALSE(err) << err.text();
  EXPECT_EQ(calls, (std::vector<std::string>{"open without blocking", "DTR off", "RTS off",
                                             "pause 3000 ms"}));
}

// Failures before the exchange: the bundle is read before the port is
// touched, and open failures name the port and a likely cause.
TEST(Send, NoExchange) {
  tempDir dir;
  testing::writeFile(dir / "bundle", "data");
  testing::writeFile(dir / "plain", "");
  ptyPair pty;
  struct {
    const char* name;
    std::string port;
    std::string bundle;
    std::string error;
  } cases[] = {
      {"missing bundle", pty.path(), dir / "none.kydb",
       "open " + dir / "none.kydb" + ": no such file or directory"},
      {"bundle is a directory", pty.path(), dir.path(), "read " + dir.path() + ": is a directory"},
      {"missing port", dir / "ttyUSB7", dir / "bundle",
       "open " + dir / "ttyUSB7" + ": no such file or directory (is the KYP plugged in and on?)"},
      {"port is no terminal", dir / "plain", dir / "bundle",
       "open " + dir / "plain" +
           ": Invalid serial port: error getting term settings: inappropriate ioctl for device "
           "(is the KYP plugged in and on?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manualClock clock;
    stdoutCapture capture;
    EXPECT_EQ(send(c.port, c.bundle, clock).text(), c.error);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(clock.slept(), 0s);
  }
  // Nothing reached the device: the terminal was never set up or written to.
  EXPECT_EQ(pty.receive(1, 100ms), "");
}

}  // namespace
}  // namespace kyp

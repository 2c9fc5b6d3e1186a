// The built kyp-update in single-bundle mode (-port <port> -file <bundle>)
// against the simulated device, kyp-sim. Every upload pays the updater's 3 s
// pause, so the cases of a table run side by side, each with its own device.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;

std::vector<std::string> updater(const std::string& port, const std::string& bundle) {
  return {builtProgram("kyp-update"), "-port", port, "-file", bundle};
}

// What stdout holds up to the handshake.
std::string opening(const std::string& port, const std::string& name, size_t kb) {
  return "Quorvel KYP updater\ndevice port: " + port + "\n  sending " + name + " (" +
         std::to_string(kb) + " KB)…\n";
}

// Runs each job on its own thread and gives the results in order.
template <class T>
std::vector<T> inParallel(const std::vector<std::function<T()>>& jobs) {
  std::vector<std::future<T>> running;
  for (const auto& job : jobs) running.push_back(std::async(std::launch::async, job));
  std::vector<T> results;
  for (auto& r : running) results.push_back(r.get());
  return results;
}

int count(const simulator& sim, const std::string& kind) {
  return static_cast<int>(sim.events(kind).size());
}

// An accepted upload shows the sending line, a progress figure after every
// 4096-byte chunk, a line end, the device's note and "done."; the device holds
// the bundle byte for byte.
TEST(Upload, AcceptedBundleReachesTheDevice) {
  struct {
    std::string name;
    size_t size;
    std::vector<std::string> device;
    std::string progress;
    std::string note;
    int headers;
  } cases[] = {
      {"note", 10000, {"-note", "db 2024-05-01"}, "\r  40%\r  81%\r  100%", "db 2024-05-01", 1},
      {"under 1 KB", 1023, {}, "\r  100%", "1023 bytes", 1},
      {"one byte over a chunk", 4097, {}, "\r  99%\r  100%", "4097 bytes", 1},
      {"empty", 0, {}, "", "0 bytes", 1},
      // Start-up lines, CR LF, white space and blank lines around every answer,
      // and answers that take 1.5 s.
      {"untidy slow device",
       5000,
       {"-banner", "3", "-crlf", "-blanks", "-delay", "1500"},
       "\r  81%\r  100%",
       "5000 bytes",
       1},
      {"three headers rejected", 5000, {"-reject", "3"}, "\r  81%\r  100%", "5000 bytes", 4},
  };
  tempDir dir;
  std::vector<std::unique_ptr<simulator>> sims;
  std::vector<std::function<processResult()>> jobs;
  for (const auto& c : cases) {
    const std::string bundle = dir / ("kyp-db-" + std::to_string(sims.size()) + ".kydb");
    writeFile(bundle, sampleBytes(c.size));
    sims.push_back(std::make_unique<simulator>(c.device));
    jobs.push_back(
        [port = sims.back()->port(), bundle] { return runProcess(updater(port, bundle)); });
  }
  const auto results = inParallel(jobs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const simulator& sim = *sims[i];
    SCOPED_TRACE(c.name);
    const std::string name = "kyp-db-" + std::to_string(i) + ".kydb";
    EXPECT_EQ(results[i].out, opening(sim.port(), name, c.size / 1024) + c.progress +
                                  "\n  device accepted (" + c.note + "); restarting\ndone.\n");
    EXPECT_EQ(results[i].err, "");
    EXPECT_EQ(results[i].status, 0);
    EXPECT_TRUE(sim.hasBundle(1));
    EXPECT_TRUE(sim.bundle(1) == sampleBytes(c.size)) << "the device received other bytes";
    EXPECT_EQ(count(sim, "header"), c.headers);
  }
}

// The device's error line ends the upload with "device: <message>"; one
// that rejects every header is asked four times. A device that vanishes at
// the header fails every attempt at once.
TEST(Upload, DeviceFailuresEndTheUpload) {
  struct {
    std::string name;
    std::vector<std::string> device;
    std::string afterOpening;
    std::string err;
    int headers;
  } cases[] = {
      {"every header rejected", {"-reject", "4"}, "", "error: device: flash full\n", 4},
      {"bundle rejected",
       {"-reject-bundle", "-message", "checksum mismatch"},
       "\r  81%\r  100%\n",
       "error: device: checksum mismatch\n",
       1},
      {"unplugged at the header", {"-unplug", "header"}, "", "error: Port has been closed\n", 1},
  };
  tempDir dir;
  const std::string bundle = dir / "bundle.bin";
  writeFile(bundle, sampleBytes(5000));
  std::vector<std::unique_ptr<simulator>> sims;
  std::vector<std::function<processResult()>> jobs;
  for (const auto& c : cases) {
    sims.push_back(std::make_unique<simulator>(c.device));
    jobs.push_back(
        [port = sims.back()->port(), bundle] { return runProcess(updater(port, bundle)); });
  }
  const auto results = inParallel(jobs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[i].out, opening(sims[i]->port(), "bundle.bin", 4) + cases[i].afterOpening);
    EXPECT_EQ(results[i].err, cases[i].err);
    EXPECT_EQ(results[i].status, 1);
    sims[i]->stop();
    EXPECT_EQ(count(*sims[i], "header"), cases[i].headers);
  }
}

// Unplugged during the data: the write's error ends the upload, and the
// progress line is left without its line end.
TEST(Upload, UnpluggedDuringTheData) {
  tempDir dir;
  const std::string bundle = dir / "kyp-fw-2.bin";
  writeFile(bundle, sampleBytes(1 << 20));
  simulator sim({"-unplug", "65536"});
  const processResult r = runProcess(updater(sim.port(), bundle));
  const std::string head = opening(sim.port(), "kyp-fw-2.bin", 1024);
  EXPECT_EQ(r.out.substr(0, head.size() + 5), head + "\r  0%");
  EXPECT_NE(r.out.back(), '\n');
  EXPECT_EQ(r.out.find("100%"), std::string::npos);
  EXPECT_EQ(r.err, "error: input/output error\n");
  EXPECT_EQ(r.status, 1);
  sim.stop();
  EXPECT_EQ(sim.bundle(1), sampleBytes(1 << 20).substr(0, 65536));
}

// Four headers reached the device, each attempt lasting from least to most
// seconds before the next header. The device stamps a header when it reads
// it, so a loaded machine that delivers one header later than the next can
// shorten a gap by a few milliseconds; callers leave that much room.
void expectFourAttemptsApart(const simulator& sim, double least, double most) {
  const auto headers = sim.events("header");
  ASSERT_EQ(headers.size(), 4u);
  for (size_t i = 1; i < headers.size(); ++i) {
    const double gap = headers[i].Time - headers[i - 1].Time;
    EXPECT_GE(gap, least) << "attempt " << i;
    EXPECT_LT(gap, most) << "attempt " << i;
  }
}

// A device that talks but is never ready: each attempt gives up at the first
// line after its 3 s, four headers in all.
TEST(Upload, ChattyDeviceTimesOut) {
  tempDir dir;
  const std::string bundle = dir / "b.kydb";
  writeFile(bundle, sampleBytes(100));
  simulator sim({"-chatty"});
  const processResult r = runProcess(updater(sim.port(), bundle));
  EXPECT_EQ(r.out, opening(sim.port(), "b.kydb", 0));
  EXPECT_EQ(r.err, "error: timed out waiting for #KYPRDY\n");
  EXPECT_EQ(r.status, 1);
  expectFourAttemptsApart(sim, 2.95, 5.0);
}

// A device that sends nothing at all: each ready wait lasts until the line
// reader gives up after 100 empty reads of 500 ms. About 3.5 minutes.
TEST(SlowUpload, SilentDeviceMakesTheReaderGiveUp) {
  tempDir dir;
  const std::string bundle = dir / "b.kydb";
  writeFile(bundle, sampleBytes(100));
  simulator sim({"-silent"});
  const processResult r = runProcess(updater(sim.port(), bundle));
  EXPECT_EQ(r.out, opening(sim.port(), "b.kydb", 0));
  EXPECT_EQ(r.err, "error: multiple Read calls return no data or error\n");
  EXPECT_EQ(r.status, 1);
  expectFourAttemptsApart(sim, 45.0, 56.0);
}

// A port that can't be opened is named with its cause; nothing is sent.
TEST(Upload, PortThatCannotBeOpened) {
  tempDir dir;
  const std::string bundle = dir / "b.kydb";
  writeFile(bundle, "data");
  const std::string plainFile = dir / "plain";
  writeFile(plainFile, "");
  simulator sim;
  // Another program holds the device for exclusive use.
  const int holder = ::open(sim.port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);

  struct {
    std::string name;
    std::string port;
    bool privileged;
    std::string err;
  } cases[] = {
      {"missing node", dir / "ttyUSB7", true,
       "error: open " + dir / "ttyUSB7" +
           ": no such file or directory (is the KYP plugged in and on?)\n"},
      {"regular file", plainFile, true,
       "error: open " + plainFile +
           ": Invalid serial port: error getting term settings: inappropriate ioctl for device (is "
           "the KYP plugged in and on?)\n"},
      {"busy", sim.port(), false,
       "error: open " + sim.port() + ": Serial port busy (is the KYP plugged in and on?)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto argv = updater(c.port, bundle);
    const processResult r = runProcess(argv, {.unprivileged = !c.privileged});
    EXPECT_EQ(r.out, "Quorvel KYP updater\ndevice port: " + c.port + "\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
  }
  ::close(holder);
  sim.stop();
  EXPECT_EQ(count(sim, "header"), 0);
}

// A bundle that can't be read fails before the port is opened.
TEST(Upload, UnreadableBundleLeavesThePortAlone) {
  tempDir dir;
  struct {
    std::string name;
    std::string bundle;
    std::string err;
  } cases[] = {
      {"missing", dir / "nothing.kydb",
       "error: open " + dir / "nothing.kydb" + ": no such file or directory\n"},
      {"directory", dir.path(), "error: read " + dir.path() + ": is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simulator sim;
    const processResult r = runProcess(updater(sim.port(), c.bundle));
    EXPECT_EQ(r.out, "Quorvel KYP updater\ndevice port: " + sim.port() + "\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    sim.stop();
    EXPECT_EQ(count(sim, "open"), 0);
  }
}

// Two runs in a row against one device, without the privilege that ignores
// exclusive use: the first must give the port up completely, and the restarted
// device's start-up lines, left queued for the second, are skipped.
TEST(Upload, DeviceServesUploadsInARow) {
  tempDir dir;
  writeFile(dir / "first.kydb", sampleBytes(9000));
  writeFile(dir / "second.bin", sampleBytes(4096));
  simulator sim({"-banner", "2"});
  for (const char* name : {"first.kydb", "second.bin"}) {
    SCOPED_TRACE(name);
    const processResult r = runProcess(updater(sim.port(), dir / name), {.unprivileged = true});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_TRUE(sim.bundle(1) == sampleBytes(9000));
  EXPECT_TRUE(sim.bundle(2) == sampleBytes(4096));
  sim.stop();
  EXPECT_EQ(count(sim, "open"), 2);
  EXPECT_EQ(count(sim, "close"), 2);
}

// The upload goes on when nobody reads standard output any more.
TEST(Upload, ClosedStandardOutputDoesNotStopTheUpload) {
  tempDir dir;
  const std::string bundle = dir / "b.kydb";
  writeFile(bundle, sampleBytes(20000));
  simulator sim;
  std::vector<std::string> argv = {"/bin/bash", "-c", "set -o pipefail; \"$@\" | :", "bash"};
  for (const auto& a : updater(sim.port(), bundle)) argv.push_back(a);
  const processResult r = runProcess(argv);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sim.bundle(1) == sampleBytes(20000));
}

// The command-line outcomes that reach the binary: help, a bad flag.
TEST(Upload, CommandLine) {
  const std::string program = builtProgram("kyp-update");
  struct {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string errBegins;
  } cases[] = {
      {"help", {"-h"}, 0, "Usage of " + program + ":\n  -file string\n"},
      {"bad flag",
       {"-x", "-port", "/dev/null"},
       2,
       "flag provided but not defined: -x\nUsage of " + program + ":\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const processResult r = runProcess(argv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.errBegins.size()), c.errBegins);
  }
}

// Without -port and with no USB serial node, the single-bundle mode ends at
// the port, before the bundle is read.
TEST(Upload, NoDeviceAttached) {
  for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
    const std::string name = entry.path().filename();
    if (name.starts_with("ttyUSB") || name.starts_with("ttyACM")) {
      GTEST_SKIP() << "a USB serial node is present: " << name;
    }
  }
  const processResult r = runProcess({builtProgram("kyp-update"), "-file", "/no/such/bundle"});
  EXPECT_EQ(r.out, "Quorvel KYP updater\n");
  EXPECT_EQ(r.err,
            "error: no KYP found — plug the device in with its USB cable (and pass -port to "
            "override)\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace

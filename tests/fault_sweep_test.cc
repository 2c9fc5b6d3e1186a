// Faults walked through every position rather than one hand-picked one: a
// server that breaks off an answer after byte k, a device unplugged at each
// step of the upload, a disk that fills up during a download. Whatever the
// position, a run must end with exactly one "error:" line and status 1, and
// leave nothing behind where it does not belong.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/privilege.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/scripted_server.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

// Whether text is exactly one line that begins "error: ".
bool oneErrorLine(const std::string& text) {
  return text.starts_with("error: ") && text.find('\n') == text.size() - 1;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(e.path(), dir));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string gzip(const std::string& data) {
  tempDir dir;
  writeFile(dir / "data", data);
  const processResult r = runProcess({"/bin/gzip", "-c", "-n", dir / "data"});
  if (r.status != 0 || r.out.size() < 18) throw std::runtime_error("gzip failed");
  return r.out;
}

// An answer's body as it goes over the wire: the payload (gzip-compressed or
// not) with a Content-Length, or in chunks of 100 bytes. WireEnd[p] is where
// payload byte p ends on the wire, so a cut at k delivers the payload bytes p
// with wireEnd[p] <= k.
struct encodedBody {
  std::string Headers;
  std::string Wire;
  std::vector<size_t> WireEnd;
  size_t Payload = 0;
};

struct encoding {
  const char* Name;
  bool Gzip;
  bool Chunked;
};

constexpr encoding kEncodings[] = {
    {"plain, Content-Length", false, false},
    {"plain, chunked", false, true},
    {"gzip, Content-Length", true, false},
    {"gzip, chunked", true, true},
};

encodedBody encode(const std::string& body, const encoding& how) {
  const std::string payload = how.Gzip ? gzip(body) : body;
  encodedBody e;
  e.Payload = payload.size();
  e.Headers = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  if (how.Gzip) e.Headers += "Content-Encoding: gzip\r\n";
  if (!how.Chunked) {
    e.Headers += "Content-Length: " + std::to_string(payload.size()) + "\r\n\r\n";
    e.Wire = payload;
    for (size_t p = 0; p < payload.size(); ++p) e.WireEnd.push_back(p + 1);
    return e;
  }
  e.Headers += "Transfer-Encoding: chunked\r\n\r\n";
  constexpr size_t kChunk = 100;
  for (size_t at = 0; at < payload.size(); at += kChunk) {
    const size_t n = std::min(kChunk, payload.size() - at);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    e.Wire += size;
    for (size_t i = 0; i < n; ++i) e.WireEnd.push_back(e.Wire.size() + i + 1);
    e.Wire += payload.substr(at, n) + "\r\n";
  }
  e.Wire += "0\r\n\r\n";
  return e;
}

// Payload bytes that a cut after wire byte k has delivered.
size_t delivered(const encodedBody& e, size_t k) {
  return static_cast<size_t>(std::upper_bound(e.WireEnd.begin(), e.WireEnd.end(), k) -
                             e.WireEnd.begin());
}

// A gzip stream ends with 8 bytes of trailer, and the last bytes of its data
// may hold nothing but the end of the last block: a cut there can leave the
// whole content delivered.
size_t wholeContentBy(const encodedBody& e, const encoding& how) {
  return how.Gzip ? e.Payload - 8 - 4 : e.Payload;
}

const std::string kIndex = R"({"database": [{"version": "2026-12-01", "release": 41,)"
                           R"( "date": "2026-12-01", "file": "db/kyp-db-2026-12-01.kydb"}],)"
                           R"( "firmware": [{"version": "3.2.0", "release": 320,)"
                           R"( "date": "2026-11-20", "file": "fw/kyp-fw-3.2.0.bin"},)"
                           R"( {"version": "3.1.9", "release": 319, "date": "2026-10-02",)"
                           R"( "file": "fw/kyp-fw-3.1.9.bin"}]})";

// One server, one simulated device and one scratch area for a run of cuts;
// runs go one after the other on each worker, workers side by side.
class cutWorker {
 public:
  cutWorker()
      : server_([this](const std::string& head) {
          std::lock_guard lock(mutex_);
          if (head.starts_with("GET /releases/releases.json ")) return index_;
          if (head.starts_with("GET /releases/db/kyp-db-2026-12-01.kydb ")) return release_;
          return scriptedReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
        }) {
    fs::create_directories(work_ / "tmp");
    fs::create_directories(work_ / "cwd");
  }

  // What the server answers from now on for the index and the release file.
  void answer(scriptedReply index, scriptedReply release) {
    std::lock_guard lock(mutex_);
    index_ = std::move(index);
    release_ = std::move(release);
  }

  // Runs the updater, through a wrapper command where one is given.
  processResult run(std::vector<std::string> wrapper = {}) {
    wrapper.insert(wrapper.end(),
                   {builtProgram("kyp-update"), "-port", sim_.port(), "-url", server_.url()});
    return runProcess(wrapper, {.setEnv = {"TMPDIR=" + tmp()}, .cwd = work_ / "cwd"});
  }
  std::string tmp() const { return work_ / "tmp"; }
  std::string cwd() const { return work_ / "cwd"; }
  void clearTmp() {
    for (const auto& e : fs::directory_iterator(tmp())) fs::remove_all(e.path());
  }
  size_t headers() const { return sim_.events("header").size(); }

 private:
  tempDir work_;
  simulator sim_{{}, false};
  std::mutex mutex_;
  scriptedReply index_, release_;
  scriptedServer server_;
};

// Runs job(worker, i) for i in [0, count) on two workers side by side.
void onWorkers(size_t count, const std::function<void(cutWorker&, size_t)>& job) {
  std::atomic<size_t> next = 0;
  auto work = [&] {
    cutWorker worker;
    for (size_t i; (i = next++) < count;) job(worker, i);
    EXPECT_EQ(worker.headers(), 0u) << "a header reached the device";
  };
  std::thread other(work);
  work();
  other.join();
}

// The server breaks off the index after byte k, for every k of the body, with
// and without Content-Length and gzip. Each run ends with one error line and
// status 1 before the device sees a header and before a scratch directory is
// made. Where the cut came after the whole index had arrived, the run goes on
// to the download, which the server refuses: that ends it the same way.
TEST(FaultSweep, IndexBrokenOffAfterEveryByte) {
  for (const encoding& how : kEncodings) {
    SCOPED_TRACE(how.Name);
    const encodedBody body = encode(kIndex, how);
    onWorkers(body.Wire.size(), [&](cutWorker& w, size_t k) {
      SCOPED_TRACE("cut after byte " + std::to_string(k));
      w.answer({body.Headers + body.Wire.substr(0, k)},
               {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"});
      const processResult r = w.run();
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(oneErrorLine(r.err)) << r.err;
      if (delivered(body, k) < wholeContentBy(body, how)) {
        EXPECT_TRUE(r.err.starts_with("error: bad releases.json: ") ||
                    r.err.starts_with("error: cannot reach the update server: "))
            << r.err;
        EXPECT_EQ(r.out.find("updating"), std::string::npos) << r.out;
        EXPECT_TRUE(entries(w.tmp()).empty());
      }
      w.clearTmp();
    });
  }
}

// The server breaks off a 1 MB release file at sampled points (the first
// byte, a 4096-byte boundary, the middle, the end) with and without
// Content-Length and gzip. Each run ends with one "error: download: " line and
// status 1 before any header reaches the device, and the partial file lies
// only in the scratch directory: never in the working directory.
TEST(FaultSweep, ReleaseBrokenOffAtSampledBytes) {
  const std::string release = sampleBytes(1 << 20, 99);
  for (const encoding& how : kEncodings) {
    SCOPED_TRACE(how.Name);
    const encodedBody body = encode(release, how);
    const size_t last = wholeContentBy(body, how) - 1;
    const std::vector<size_t> cuts = {0, 1, 4096, 4097, 65536, body.Payload / 2, last};
    onWorkers(cuts.size(), [&](cutWorker& w, size_t i) {
      // A cut at the start of payload byte p, on the wire.
      const size_t k = cuts[i] == 0 ? 0 : body.WireEnd[cuts[i] - 1];
      SCOPED_TRACE("cut after payload byte " + std::to_string(cuts[i]));
      w.answer(okReply(kIndex), {body.Headers + body.Wire.substr(0, k)});
      const processResult r = w.run();
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(oneErrorLine(r.err) && r.err.starts_with("error: download: ")) << r.err;
      EXPECT_EQ(r.out.find("downloaded"), std::string::npos) << r.out;
      EXPECT_TRUE(entries(w.cwd()).empty());
      const std::vector<std::string> left = entries(w.tmp());
      ASSERT_LE(left.size(), 2u);
      ASSERT_GE(left.size(), 1u);
      EXPECT_TRUE(left[0].starts_with("kyp-update")) << left[0];
      if (left.size() == 2) {
        EXPECT_EQ(left[1], left[0] + "/kyp-db-2026-12-01.kydb");
        EXPECT_LE(fs::file_size(w.tmp() + "/" + left[1]), release.size());
      }
      w.clearTmp();
    });
  }
}

// The download's disk fills up: a file size limit (the process must not die
// of SIGXFSZ), and a tiny tmpfs as TMPDIR in a mount namespace of its own. Each
// ends with one "error: download: " line that names the cause, and status 1.
TEST(FaultSweep, DiskFillsUpDuringTheDownload) {
  const std::string release = sampleBytes(1 << 20, 7);
  const std::string script = "exec \"$0\" \"$@\"";
  struct {
    std::string name;
    std::vector<std::string> wrapper;
    std::string cause;
    bool needsRoot;
  } cases[] = {
      {"file size limit", {"/bin/sh", "-c", "ulimit -f 128 && " + script}, "file too large", false},
      {"full tmpfs",
       {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
        "mount -t tmpfs -o size=96k none \"$TMPDIR\" && " + script},
       "no space left on device",
       true},
  };
  cutWorker w;
  w.answer(okReply(kIndex), okReply(release));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::cout << "skipped without root: " << c.name << "\n";
      continue;
    }
    const processResult r = w.run(c.wrapper);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(oneErrorLine(r.err) && r.err.starts_with("error: download: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(": " + c.cause + "\n")) << r.err;
    EXPECT_EQ(r.out.find("downloaded"), std::string::npos) << r.out;
    w.clearTmp();
  }
  EXPECT_EQ(w.headers(), 0u);
}

// The line settings of a port, as far as they reach the device.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

termios settingsOf(const std::string& port) {
  termios tio{};
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::tcgetattr(fd, &tio) != 0) ADD_FAILURE() << "cannot read the settings of " << port;
  if (fd >= 0) ::close(fd);
  return tio;
}

// Gives the port settings that no part of the upload would choose (9600 baud,
// carriage returns turned into line ends), so that what a host leaves behind shows.
termios setOddSettings(const std::string& port) {
  termios tio = settingsOf(port);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tio.c_iflag |= ICRNL;
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) ADD_FAILURE() << "cannot set " << port;
  if (fd >= 0) ::close(fd);
  return settingsOf(port);
}

// The device goes away at each step of the upload: at the header, during
// each later handshake attempt (the device talks but is not ready before it),
// after the first data byte, at a chunk boundary, before the last byte, and
// during the acceptance wait. Each run ends with one "error:" line and status
// 1. Rows where the device refuses instead keep the port's node: there the
// port must be free for an unprivileged process right after the run, with
// the line settings that it had before. An unplug takes the node with it, as
// on a real machine, so nothing can be left on it.
TEST(FaultSweep, DeviceGoneAtEveryStepOfTheUpload) {
  const size_t size = 3 * 4096 + 100;
  struct row {
    std::string name;
    std::vector<std::string> device;
    std::string unplugged;  // the simulator's record of when; "" where it stays
  };
  const row rows[] = {
      {"at the header", {"-unplug", "header"}, "at the header"},
      {"during attempt 2", {"-chatty", "-unplug", "header:2"}, "at header 2"},
      {"during attempt 3", {"-chatty", "-unplug", "header:3"}, "at header 3"},
      {"during attempt 4", {"-chatty", "-unplug", "header:4"}, "at header 4"},
      {"after the first data byte", {"-unplug", "1"}, "after 1 data bytes"},
      {"at a chunk boundary", {"-unplug", "4096"}, "after 4096 data bytes"},
      {"before the last byte",
       {"-unplug", std::to_string(size - 1)},
       "after " + std::to_string(size - 1) + " data bytes"},
      {"during the acceptance wait", {"-unplug", "accept"}, "before the answer"},
      {"every header refused", {"-reject", "4"}, ""},
      {"bundle refused", {"-reject-bundle"}, ""},
  };
  tempDir dir;
  const std::string bundle = dir / "kyp-db-1.kydb";
  writeFile(bundle, sampleBytes(size, 5));

  struct outcome {
    processResult run;
    bool portGone = false;
    int reopen = -1;
    bool settingsKept = false;
    std::vector<simEvent> unplugged;
  };
  std::vector<outcome> outcomes(std::size(rows));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(rows); ++i) {
    threads.emplace_back([&, i] {
      simulator sim(rows[i].device, false);
      const termios before = setOddSettings(sim.port());
      outcome& o = outcomes[i];
      o.run = runProcess({builtProgram("kyp-update"), "-port", sim.port(), "-file", bundle});
      o.portGone = !fs::exists(sim.port());
      if (!o.portGone) {
        o.reopen = openAsOrdinaryProcess(sim.port());
        o.settingsKept = sameSettings(settingsOf(sim.port()), before);
      }
      sim.stop();
      o.unplugged = sim.events("unplugged");
    });
  }
  for (std::thread& t : threads) t.join();

  for (size_t i = 0; i < std::size(rows); ++i) {
    const row& r = rows[i];
    const outcome& o = outcomes[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(o.run.status, 1);
    EXPECT_TRUE(oneErrorLine(o.run.err)) << o.run.err;
    if (!r.unplugged.empty()) {
      ASSERT_EQ(o.unplugged.size(), 1u);
      EXPECT_EQ(o.unplugged[0].Detail, r.unplugged);
      EXPECT_TRUE(o.portGone);
      continue;
    }
    ASSERT_FALSE(o.portGone);
    EXPECT_EQ(o.reopen, 0) << "the port is still held: " << std::strerror(o.reopen);
    EXPECT_TRUE(o.settingsKept) << "the host left its line settings on the port";
  }
}

}  // namespace
}  // namespace kyp::testing

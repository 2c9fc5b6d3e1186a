// Figures of a single-bundle upload against kyp-sim: the data phase's speed
// beside a plain loop of 4096-byte writes, the whole upload on a line paced at
// 115200 baud beside its floor, and the updater's peak memory.
//
//   upload_bench <directory of the built programs>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;
using steady = std::chrono::steady_clock;

constexpr size_t kMiB = 1 << 20;
constexpr int kRounds = 7;

std::vector<std::string> updater(const std::string& port, const std::string& bundle) {
  return {builtProgram("kyp-update"), "-port", port, "-file", bundle};
}

// The same run with its standard output on /dev/null rather than on a pipe
// that this program must keep reading.
std::vector<std::string> quiet(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" >/dev/null", "sh"});
  return argv;
}

void upload(const std::vector<std::string>& argv) {
  const processResult r = runProcess(argv);
  if (r.status != 0) throw std::runtime_error("kyp-update failed: " + r.err);
}

// Seconds from the device's first data byte to its last, as it logged them.
double dataSeconds(const simulator& sim) {
  const auto begin = sim.events("data-begin"), end = sim.events("data-end");
  if (begin.size() != 1 || end.size() != 1) throw std::runtime_error("no data phase logged");
  return end[0].Time - begin[0].Time;
}

void readUntil(int fd, const std::string& prefix) {
  std::string line;
  for (char c; ::read(fd, &c, 1) == 1;) {
    if (c != '\n') {
      line += c;
    } else if (line.starts_with(prefix)) {
      return;
    } else {
      line.clear();
    }
  }
  throw std::runtime_error("the device closed before " + prefix);
}

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) throw std::runtime_error("write to the device failed");
    data += n, size -= static_cast<size_t>(n);
  }
}

// The reference: the same handshake and bytes from a loop that does nothing
// but write 4096-byte chunks, and with progress also a 6-byte write to
// standard output after each. It runs as a process of its own, started as the
// updater is, so that both meet the same scheduling.
void plainUpload(const std::string& port, const std::string& data, bool progress) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + port);
  struct termios tio {};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  // The same 3 s of quiet before the header as the updater keeps, so that both
  // writers start their data from the same idle state of the machine.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string header = "#KYPUPD " + std::to_string(data.size()) + "\n";
  writeAll(fd, header.data(), header.size());
  readUntil(fd, "#KYPRDY");
  for (size_t at = 0; at < data.size(); at += 4096) {
    writeAll(fd, data.data() + at, std::min<size_t>(4096, data.size() - at));
    if (progress) [[maybe_unused]]
      const ssize_t n = ::write(STDOUT_FILENO, "\r  50%", 6);
  }
  readUntil(fd, "#KYPOK");
  ::close(fd);
}

// Run first, while kyp-update is the only child that has been waited for, so
// that the children's peak is its peak.
void peakMemory(const tempDir& dir) {
  const std::string bundle = dir / "rss.bin";
  writeFile(bundle, sampleBytes(64 * kMiB));
  simulator sim;
  upload(updater(sim.port(), bundle));
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const double mib = usage.ru_maxrss / 1024.0;
  std::printf(
      "peak RSS of kyp-update, single-bundle upload of 64 MiB: %.1f MiB (target <= %.0f MiB)\n",
      mib, 64.0 + 16.0);
}

// Children inherit the core that this process is pinned to.
void pinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  ::sched_setaffinity(0, sizeof set, &set);
}

void unpin() {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
  ::sched_setaffinity(0, sizeof set, &set);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void dataThroughput(const tempDir& dir) {
  const std::string bundle = dir / "speed.bin";
  writeFile(bundle, sampleBytes(16 * kMiB));
  // The port, at index 2 of each command, is filled in for each run.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::vector<std::string> plain = {self, "-plain", "", bundle};
  const std::vector<std::string> progress = {self, "-plain-progress", "", bundle};
  struct {
    const char* name;
    std::vector<std::string> argv;
    bool quietly;
    std::vector<double> seconds = {};
  } contenders[] = {
      {"plain loop of 4096-byte writes", plain, false},
      {"the same, a progress write each, to /dev/null", progress, true},
      {"send, stdout on /dev/null", updater("", bundle), true},
      // The bench reads the pipe on the writer's core: on two cores the other
      // one is the device's, and a reader there slows the device instead.
      {"send, stdout on a pipe", updater("", bundle), false},
  };
  for (int round = 0; round < kRounds; ++round) {
    for (auto& c : contenders) {
      // The device on one core and the writer on the other: where the
      // scheduler puts them is otherwise worth a factor of two in speed.
      pinTo(0);
      simulator sim({}, false);
      std::vector<std::string> argv = c.argv;
      argv[2] = sim.port();
      pinTo(1);
      upload(c.quietly ? quiet(argv) : argv);
      c.seconds.push_back(dataSeconds(sim));
    }
  }
  unpin();
  // The median of the rounds: a lucky or unlucky placement of the pty's flush
  // work on the two cores moves single runs by a third either way.
  std::printf(
      "data phase, 16 MiB at full speed, median of %d (target: send >= 0.95 of the plain loop)\n",
      kRounds);
  const double reference = median(contenders[0].seconds);
  for (auto& c : contenders) {
    const double typical = median(c.seconds);
    std::printf("  %-48s %4.0f MB/s  ratio %.3f\n", c.name, 16 * kMiB / 1e6 / typical,
                reference / typical);
  }
}

void pacedUpload(const tempDir& dir) {
  constexpr size_t kSize = 256 * 1024;
  const std::string bundle = dir / "paced.bin";
  writeFile(bundle, sampleBytes(kSize));
  simulator sim({"-baud", "115200"});
  const auto start = steady::now();
  upload(updater(sim.port(), bundle));
  const double took = std::chrono::duration<double>(steady::now() - start).count();
  const double floor = 3.0 + kSize / 11520.0;
  std::printf(
      "whole upload of 256 KiB at 115200 baud: %.3f s, floor %.3f s, %.2f %% over (target <= 1 "
      "%%)\n",
      took, floor, (took / floor - 1) * 100);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s <directory of the built programs>\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    if (argc == 4 && argv[1][0] == '-') {
      plainUpload(argv[2], slurp(argv[3]), argv[1] == std::string("-plain-progress"));
      return 0;
    }
    ::setenv("KYP_BIN_DIR", argv[1], 1);
    tempDir dir;
    peakMemory(dir);
    dataThroughput(dir);
    pacedUpload(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "upload_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

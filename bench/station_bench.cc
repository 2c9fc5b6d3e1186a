// Figures of kyp-station: 32 simulated KYPs paced at 115200 baud, all plugged
// at once and given two 64 KiB bundles, beside one kyp-update run on its own
// (wall time, CPU time per device, the station's peak memory); the station's
// peak memory with 64 of them, and again with the service record on (its
// bytes and CPU time per device); the time from a by-path link's creation to its
// "found" event (median and maximum); and what a station costs while nothing
// happens on a tree of 20,000 dangling by-path links: measured on the built
// program, and worked out from the cost of one slot scan and of one tick's
// look at the slot watch.
//
//   station_bench <directory of the built programs>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "slot_scan.h"
#include "slot_watch.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;
namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

constexpr int kDevices = 32;
constexpr size_t kBundleSize = 64 * 1024;
constexpr int kManyDevices = 64;
constexpr int kLatencyLinks = 40;
constexpr int kDanglingLinks = 20000;
constexpr auto kIdleSpan = std::chrono::seconds(10);
// How often the station's loop ticks.
constexpr auto kTick = std::chrono::milliseconds(100);

struct cost {
  double Wall = 0;     // seconds
  double Cpu = 0;      // user and system seconds
  double PeakMiB = 0;  // the largest resident set of the processes reaped meanwhile
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs argv to its end, its output to /dev/null and its errors to errPath, and
// measures it: its own resources, as wait4 tells them.
cost measure(const std::vector<std::string>& argv, const std::string& errPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const steady::time_point start = steady::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // As the test support starts a program (support/process.h), which can't
    // give the resources of one child alone.
    ::setpgid(0, 0);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(127);
    }
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage used{};
  if (::wait4(pid, &status, 0, &used) != pid) throw std::runtime_error("wait4 failed");
  const double wall = std::chrono::duration<double>(steady::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed: " + slurp(errPath));
  }
  return {wall, seconds(used.ru_utime) + seconds(used.ru_stime),
          static_cast<double>(used.ru_maxrss) / 1024};
}

// kyp-update with both bundles next to it, on one device.
cost updaterAlone(const tempDir& work) {
  fs::create_directories(work / "app");
  const std::string exe = work / "app/kyp-update";
  fs::copy_file(builtProgram("kyp-update"), exe, fs::copy_options::overwrite_existing);
  for (const char* name : {"kyp-db-1.kydb", "kyp-fw-1.bin"}) {
    fs::copy_file(work / ("bundles/" + std::string(name)), work / ("app/" + std::string(name)));
  }
  simulator sim({"-baud", "115200"}, false);
  return measure({exe, "-port", sim.port()}, work / "app.err");
}

cost stationWith(const tempDir& work, int devices, const std::vector<std::string>& more = {}) {
  const std::string dev = work / ("dev" + std::to_string(devices) + (more.empty() ? "" : "more"));
  fs::create_directories(dev);
  std::vector<std::unique_ptr<simulator>> sims;
  for (int i = 0; i < devices; ++i) {
    const std::string n = std::to_string(i);
    sims.push_back(
        std::make_unique<simulator>(std::vector<std::string>{"-baud", "115200", "-tree", dev,
                                                             "-slot", "usb-" + n, "-id", "KYP" + n},
                                    false));
  }
  std::vector<std::string> argv = {
      builtProgram("kyp-station"), "-dev", dev, "-dir", work / "bundles", "-once", "-json"};
  argv.insert(argv.end(), more.begin(), more.end());
  return measure(argv, dev + ".err");
}

// The "found" event's time, RFC 3339 with milliseconds, on the system clock.
std::chrono::system_clock::time_point eventTime(const std::string& line) {
  const size_t at = line.find("\"time\": \"") + 9;
  std::tm utc{};
  ::strptime(line.substr(at, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
  const int ms = std::stoi(line.substr(at + 20, 3));
  return std::chrono::system_clock::from_time_t(::timegm(&utc)) + std::chrono::milliseconds(ms);
}

// Milliseconds from each link's creation to its "found" event, one link at a
// time; the links lead to /dev/null, whose update fails at once.
std::vector<double> detectionLatencies(const tempDir& work) {
  const std::string dev = work / "latency";
  fs::create_directories(dev + "/serial/by-path");
  childProcess station(
      {builtProgram("kyp-station"), "-dev", dev, "-dir", work / "bundles", "-json"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<double> latencies;
  for (int i = 0; i < kLatencyLinks; ++i) {
    const std::string slot = "usb-" + std::to_string(i);
    const std::string link = dev + "/serial/by-path/" + slot;
    const auto made = std::chrono::system_clock::now();
    fs::create_symlink("/dev/null", link);
    for (std::string line; !(line = station.readLine(std::chrono::seconds(5))).empty();) {
      if (line.find("\"slot\": \"" + slot + "\"") == std::string::npos) continue;
      if (line.find("\"event\": \"found\"") == std::string::npos) continue;
      latencies.push_back(
          std::chrono::duration<double, std::milli>(eventTime(line) - made).count());
      break;
    }
    fs::remove(link);
    // Spread the creations over the period of the scan.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + i * 37 % 100));
  }
  station.stop();
  return latencies;
}

// A device tree whose by-path holds count links that lead nowhere.
std::string danglingTree(const tempDir& work, int count) {
  std::string dev = work / "dangling";
  fs::create_directories(dev + "/serial/by-path");
  fs::create_directories(dev + "/serial/by-id");
  for (int i = 0; i < count; ++i) {
    fs::create_symlink("../../gone" + std::to_string(i),
                       dev + "/serial/by-path/pci-0000:00:14.0-usb-0:" + std::to_string(i));
  }
  return dev;
}

// A process's user and system time so far, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the name, which is in parentheses and may hold anything.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  if (fields.size() < 13) throw std::runtime_error("no times in /proc/<pid>/stat");
  // utime and stime, the 14th and 15th fields of the line.
  return (std::stod(fields[11]) + std::stod(fields[12])) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The station's share of a core while it watches dev and nothing happens.
double idleShare(const tempDir& work, const std::string& dev) {
  childProcess station(
      {builtProgram("kyp-station"), "-dev", dev, "-dir", work / "bundles", "-json"});
  // Past the start, the settling of the bundles and the first scan.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double before = cpuSeconds(station.pid());
  const steady::time_point start = steady::now();
  std::this_thread::sleep_for(kIdleSpan);
  const double used = cpuSeconds(station.pid()) - before;
  const double wall = std::chrono::duration<double>(steady::now() - start).count();
  station.stop();
  return used / wall;
}

// The mean time of one call of f over n calls, in seconds.
template <typename F>
double meanSeconds(int n, F f) {
  const steady::time_point start = steady::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double>(steady::now() - start).count() / n;
}

}  // namespace

int runBench(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: station_bench <directory of the built programs>\n");
    return 2;
  }
  ::setenv("KYP_BIN_DIR", argv[1], 1);
  tempDir work;
  fs::create_directories(work / "bundles");
  writeFile(work / "bundles/kyp-db-1.kydb", sampleBytes(kBundleSize, 1));
  writeFile(work / "bundles/kyp-fw-1.bin", sampleBytes(kBundleSize, 2));

  const cost many = stationWith(work, kDevices);
  const cost one = stationWith(work, 1);
  const cost alone = updaterAlone(work);
  std::printf("kyp-update alone, 1 device:  wall %.3f s, cpu %.3f s\n", alone.Wall, alone.Cpu);
  std::printf("kyp-station, 1 device:       wall %.3f s, cpu %.3f s\n", one.Wall, one.Cpu);
  std::printf(
      "kyp-station, %d devices:     wall %.3f s (%+.1f %% of kyp-update alone; target <= +5 %%), "
      "cpu per device %.3f s (target <= %.3f s), peak RSS %.1f MiB (target <= 48 MiB)\n",
      kDevices, many.Wall, (many.Wall / alone.Wall - 1) * 100, many.Cpu / kDevices, alone.Cpu,
      many.PeakMiB);

  const cost most = stationWith(work, kManyDevices);
  std::printf("kyp-station, %d devices:     wall %.3f s, cpu %.3f s, peak RSS %.1f MiB\n",
              kManyDevices, most.Wall, most.Cpu, most.PeakMiB);
  const std::string record = work / "record.jsonl";
  const cost recorded = stationWith(work, kManyDevices, {"-record", record});
  std::printf(
      "kyp-station, %d devices, -record: wall %.3f s, cpu %.3f s, peak RSS %.1f MiB; the record "
      "%.0f bytes and %+.1f ms of cpu per device\n",
      kManyDevices, recorded.Wall, recorded.Cpu, recorded.PeakMiB,
      static_cast<double>(fs::file_size(record)) / kManyDevices,
      (recorded.Cpu - most.Cpu) / kManyDevices * 1e3);

  std::vector<double> latencies = detectionLatencies(work);
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) throw std::runtime_error("no link was detected");
  std::printf(
      "detection, %zu links: min %.0f ms, median %.0f ms (target <= 250 ms), max %.0f ms (target "
      "<= 1000 ms)\n",
      latencies.size(), latencies.front(), latencies[latencies.size() / 2], latencies.back());

  const std::string dangling = danglingTree(work, kDanglingLinks);
  const double scan = meanSeconds(20, [&] {
    if (!kyp::scanSlots(dangling).empty()) throw std::runtime_error("a dangling link was a slot");
  });
  kyp::slotWatch watch(dangling);
  watch.changed();
  const double look = meanSeconds(10000, [&] { watch.changed(); });
  // The loop sleeps a tick after each scan; with the watch it looks every
  // tick and scans once a sweep.
  const double tick = std::chrono::duration<double>(kTick).count();
  const double sweep = std::chrono::duration<double>(kyp::slotWatch::kSweepEvery).count();
  std::printf(
      "%d dangling by-path links: one scan %.2f ms, %.1f %% of a core scanning every %.0f ms "
      "tick; one look at the watch %.2f us, %.2f %% of a core scanning every %.0f s\n",
      kDanglingLinks, scan * 1e3, scan / (scan + tick) * 100, tick * 1e3, look * 1e6,
      (scan / sweep + look / tick) * 100, sweep);
  std::printf(
      "kyp-station idle, %d dangling by-path links, %lld s: %.2f %% of a core (target < 2 %%)\n",
      kDanglingLinks, static_cast<long long>(kIdleSpan.count()), idleShare(work, dangling) * 100);
  return 0;
}

int main(int argc, char** argv) {
  try {
    return runBench(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "station_bench: %s\n", e.what());
    return 1;
  }
}

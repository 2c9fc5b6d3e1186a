// Figures of kyp-station: 32 simulated KYPs paced at 115200 baud, all plugged
// at once and given two 64 KiB bundles, beside one kyp-update run on its own
// (wall time, CPU time per device, the station's peak memory); and the time
// from a by-path link's creation to its "found" event.
//
//   station_bench <directory of the built programs>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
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
namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

constexpr int kDevices = 32;
constexpr size_t kBundleSize = 64 * 1024;
constexpr int kLatencyLinks = 20;

struct cost {
  double Wall = 0;     // seconds
  double Cpu = 0;      // user and system seconds
  double PeakMiB = 0;  // the largest resident set of the processes reaped meanwhile
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs argv to its end and measures it. No other child may end meanwhile.
cost measure(const std::vector<std::string>& argv) {
  rusage before{}, after{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  const steady::time_point start = steady::now();
  const processResult r = runProcess(argv);
  const double wall = std::chrono::duration<double>(steady::now() - start).count();
  ::getrusage(RUSAGE_CHILDREN, &after);
  if (r.status != 0) throw std::runtime_error(argv[0] + " failed: " + r.err);
  return {wall,
          seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
              seconds(before.ru_stime),
          static_cast<double>(after.ru_maxrss) / 1024};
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
  return measure({"/bin/sh", "-c", "exec \"$@\" >/dev/null", "sh", exe, "-port", sim.port()});
}

cost stationWith(const tempDir& work, int devices) {
  const std::string dev = work / ("dev" + std::to_string(devices));
  fs::create_directories(dev);
  std::vector<std::unique_ptr<simulator>> sims;
  for (int i = 0; i < devices; ++i) {
    const std::string n = std::to_string(i);
    sims.push_back(
        std::make_unique<simulator>(std::vector<std::string>{"-baud", "115200", "-tree", dev,
                                                             "-slot", "usb-" + n, "-id", "KYP" + n},
                                    false));
  }
  return measure(
      {builtProgram("kyp-station"), "-dev", dev, "-dir", work / "bundles", "-once", "-json"});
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

  std::vector<double> latencies = detectionLatencies(work);
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) throw std::runtime_error("no link was detected");
  std::printf(
      "detection, %zu links: min %.0f ms, median %.0f ms (target <= 250 ms), max %.0f ms (target "
      "<= 1000 ms)\n",
      latencies.size(), latencies.front(), latencies[latencies.size() / 2], latencies.back());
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

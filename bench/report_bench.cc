// Peak memory of kyp-station on the files an operator names to it: -report
// as CSV and as JUnit on a generated record of REPORT_MB megabytes (256 by
// default), -report on a record of one 300 MB line, and -labels with one
// 200 MB label. Measured from a small process of its own, since a child's
// peak resident set counts what its parent held when it forked.
//
//   report_bench <directory of the built programs>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;
namespace fs = std::filesystem;

struct run {
  double PeakMiB = 0;
  int Status = 0;
};

// Runs argv to its end, its output and errors to /dev/null: its peak
// resident set as wait4 tells it, and its exit status.
run measure(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
      ::_exit(127);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage used{};
  if (::wait4(pid, &status, 0, &used) != pid) throw std::runtime_error("wait4 failed");
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    throw std::runtime_error(argv[0] + " did not run");
  }
  return {static_cast<double>(used.ru_maxrss) / 1024, WEXITSTATUS(status)};
}

// One record line of device n, one in ten of them failed.
std::string recordLine(long n) {
  const bool failed = n % 10 == 0;
  const std::string slot = std::to_string(n % 64);
  return R"({"schema": 1, "station": "1.4.0", "host": "bench3", "slot": "usb-0:1.)" + slot +
         R"(", "label": "A)" + slot + R"(", "device": "KYP)" + std::to_string(n) +
         R"(", "node": "/dev/ttyACM0", "started": "2025-12-15T16:11:27.123Z", )"
         R"("ended": "2025-12-15T16:12:01.500Z", "result": ")" +
         (failed ? R"(failed", "error": "device: flash full")" : R"(done", "error": null)") +
         R"(, "bundles": [{"kind": "hazard database", "file": "kyp-db-1.kydb", )"
         R"("source": "local file", "size": 20000, "sha256": ")" +
         std::string(64, 'a') +
         R"(", "sent": true}, {"kind": "firmware", "file": "kyp-fw-1.bin", )"
         R"("source": "2025-12-01", "size": 9000, "sha256": ")" +
         std::string(64, 'b') + R"(", "sent": true}]})" + "\n";
}

// A file of head, filler bytes to size in all, and tail, written in pieces.
void writeLong(const std::string& path, const std::string& head, size_t size, char filler,
               const std::string& tail) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string piece(1 << 20, filler);
  for (size_t left = size; left > 0; left -= std::min(left, piece.size())) {
    out.write(piece.data(), static_cast<std::streamsize>(std::min(left, piece.size())));
  }
  out << tail;
}

int runBench(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_bench <directory of the built programs>\n");
    return 2;
  }
  ::setenv("KYP_BIN_DIR", argv[1], 1);
  const std::string station = builtProgram("kyp-station");
  const char* mb = std::getenv("REPORT_MB");
  const long megabytes = mb ? std::atol(mb) : 256;
  tempDir work;

  const std::string record = work / "record.jsonl";
  long lines = 0;
  {
    std::ofstream out(record, std::ios::binary);
    for (long size = 0; size < megabytes << 20; ++lines) {
      const std::string line = recordLine(lines);
      out << line;
      size += static_cast<long>(line.size());
    }
  }
  for (const bool junit : {false, true}) {
    std::vector<std::string> args = {station, "-report", record};
    if (junit) args.push_back("-junit");
    const run r = measure(args);
    std::printf("  -report as %s, %ld MB record of %ld lines: peak RSS %.1f MiB, status %d\n",
                junit ? "JUnit" : "CSV", megabytes, lines, r.PeakMiB, r.Status);
  }
  fs::remove(record);

  const std::string longLine = work / "long.jsonl";
  writeLong(longLine, R"({"schema": 1, "error": ")", 300 << 20, 'x', "\"}\n");
  const run line = measure({station, "-report", longLine});
  std::printf("  -report, one 300 MB line: peak RSS %.1f MiB, status %d\n", line.PeakMiB,
              line.Status);
  fs::remove(longLine);

  const std::string labels = work / "labels";
  writeLong(labels, "", 200 << 20, 'L', " usb-0:1.1\n");
  fs::create_directories(work / "dev");
  const run label = measure(
      {station, "-labels", labels, "-dev", work / "dev", "-dir", work.path(), "-offline", "-once"});
  std::printf("  -labels, one 200 MB label: peak RSS %.1f MiB, status %d\n", label.PeakMiB,
              label.Status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return runBench(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "report_bench: %s\n", e.what());
    return 1;
  }
}

// Figures of kyp-index check beside the updater: a generated index of about
// 100 MB (one million releases) checked from a file, read by the updater's
// reader from the file and by kyp-update end to end from nginx (as the
// sources benchmark measures it), time and peak memory of each, and
// check's peak memory on an index of 1,000 releases of the same shape, to show
// that it stays flat in the number of releases. Each program runs in a
// process of its own, the two taking turns.
//
//   index_bench                       the figures
//   index_bench read <index file>     (internal) the updater's reader on the file
//   index_bench write <file> <count>  (internal) write an index, count releases a list

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "read_index.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using steady = std::chrono::steady_clock;

constexpr int kRounds = 5;

// An index shaped as the sources benchmark's, perReleases in each list in no
// order of their dates, but clean: every date in the past and in fixed form,
// release numbers that follow the dates, files named as local bundles, each
// with its size and digest.
void writeIndex(const std::string& path, int perList) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("{", f);
  for (const char* list : {"firmware", "database"}) {
    const bool fw = list[0] == 'f';
    std::fprintf(f, "%s\"%s\":[", fw ? "" : ",", list);
    for (int i = 0; i < perList; ++i) {
      // 7919 is prime to the counts used, so this runs through every slot once, out of order.
      const int64_t slot = (int64_t{i} * 7919 + (fw ? 0 : 1)) % perList;
      const std::time_t when = 946684800 + slot * 600;  // from 2000-01-01, ten minutes apart
      std::tm t{};
      ::gmtime_r(&when, &t);
      char date[32];
      std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &t);
      const char* kind = fw ? "fw" : "db";
      std::fprintf(f,
                   "%s{\"version\":\"%d.%03d\",\"release\":%ld,\"date\":\"%s\","
                   "\"file\":\"%s/kyp-%s-%d.%03d.%s\",\"size\":%d,\"sha256\":\"%064x\"}",
                   i ? "," : "", i / 1000, i % 1000, static_cast<long>(slot + 1), date, kind, kind,
                   i / 1000, i % 1000, fw ? "bin" : "kydb", 1000 + i, i);
    }
    std::fputs("]", f);
  }
  std::fputs("}\n", f);
  std::fclose(f);
}

struct figure {
  double seconds = 1e30;
  long rssKiB = 0;
  int status = 0;
};

// One run of argv, its output thrown away: wall time, peak RSS and status.
figure runOnce(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = steady::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  figure f;
  f.seconds = std::chrono::duration<double>(steady::now() - start).count();
  f.rssKiB = usage.ru_maxrss;
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return f;
}

// The best time and the greatest RSS of a few runs; the status of the last.
void add(figure& best, const figure& run) {
  best.seconds = std::min(best.seconds, run.seconds);
  best.rssKiB = std::max(best.rssKiB, run.rssKiB);
  best.status = run.status;
}

// The updater from its start to its "updating" line, fetching the index from
// nginx on loopback, timed by the sources benchmark: "<seconds> <peak KiB>".
figure updaterEndToEnd(const std::string& bin, const std::string& updater, const std::string& url,
                       const std::string& tmp) {
  const kyp::testing::processResult r =
      kyp::testing::runProcess({bin + "/sources_bench", "measure-until", "updating", updater,
                                "-port", "/dev/null", "-url", url},
                               {.setEnv = {"TMPDIR=" + tmp}});
  figure f;
  if (r.status != 0 || std::sscanf(r.out.c_str(), "%lf %ld", &f.seconds, &f.rssKiB) != 2)
    f.status = 1;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "read") return kyp::bench::readIndexFile(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "write") {
    writeIndex(argv[2], std::atoi(argv[3]));
    return 0;
  }
  kyp::testing::tempDir work;
  std::filesystem::create_directories(work / "www/releases");
  std::filesystem::create_directories(work / "app");
  std::filesystem::create_directories(work / "tmp");
  const std::string big = work / "www/releases/releases.json", small = work / "small.json";
  writeIndex(big, 500000);
  writeIndex(small, 500);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string check = std::filesystem::path(self).parent_path() / "kyp-index";
  // A copy of the updater with no bundles beside it; the bundles are not on
  // the server, so it stops right after its "updating" line.
  const std::string updater = work / "app/kyp-update";
  std::filesystem::copy_file(std::filesystem::path(self).parent_path() / "kyp-update", updater);
  kyp::testing::nginxServer server(
      work / "www", kyp::testing::nginxOptions{.Tls = false, .Locations = "gzip off;"});
  figure reader, endToEnd, checked, checkedSmall;
  for (int i = 0; i < kRounds; ++i) {
    add(reader, runOnce({self, "read", big}));
    add(endToEnd, updaterEndToEnd(std::filesystem::path(self).parent_path(), updater, server.url(),
                                  work / "tmp"));
    add(checked, runOnce({check, "check", "-strict", big}));
    add(checkedSmall, runOnce({check, "check", "-strict", small}));
  }
  if (reader.status != 0 || endToEnd.status != 0 || checked.status != 0 ||
      checkedSmall.status != 0) {
    std::fprintf(stderr, "a run failed: reader %d, updater %d, check %d, check (small) %d\n",
                 reader.status, endToEnd.status, checked.status, checkedSmall.status);
    return 1;
  }
  const double mb = static_cast<double>(std::filesystem::file_size(big)) / 1e6;
  std::printf(
      "kyp-index check beside the updater, %.1f MB index (1,000,000 releases), best of %d:\n", mb,
      kRounds);
  std::printf(
      "  check from the file %.3f s, %.1f MiB | kyp-update from its start to its "
      "\"updating\" line, the index over HTTP from nginx, %.3f s, %.1f MiB: time ratio "
      "%.2f (target <= 1.00)\n",
      checked.seconds, checked.rssKiB / 1024.0, endToEnd.seconds, endToEnd.rssKiB / 1024.0,
      checked.seconds / endToEnd.seconds);
  std::printf(
      "  check from the file %.3f s | the updater's reader alone from the file %.3f s, "
      "%.1f MiB: time ratio %.2f\n",
      checked.seconds, reader.seconds, reader.rssKiB / 1024.0, checked.seconds / reader.seconds);
  std::printf(
      "  check peak RSS, 1,000 releases %.1f MiB, 1,000,000 releases %.1f MiB: "
      "difference %.1f MiB (target <= 16)\n",
      checkedSmall.rssKiB / 1024.0, checked.rssKiB / 1024.0,
      (checked.rssKiB - checkedSmall.rssKiB) / 1024.0);
  return 0;
}

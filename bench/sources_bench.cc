// Figures of the update sources: the releases.json reader on a generated index
// of about 100 MB, from a file and end to end (the updater fetching it from
// nginx on loopback), beside python3's json.loads and a max by date over the
// same bytes already in memory, and the peak memory of a 1,000-release index
// beside it; the updater against hostile indexes served in gzip form (1 GB of
// values it skips, 300 million nested brackets, a 1 GB string under an
// unknown key); and a 1 GiB download from nginx over HTTPS/HTTP2 beside the
// curl command-line tool. Time and peak memory of each, every program measured
// in a process of its own, the rivals taking turns.
//
//   sources_bench [reader | hostile | download]
//                                         all figures, or those of one part
//   sources_bench read <index file>       (internal) read the index from the file
//   sources_bench download <base> <file>  (internal) download into /dev
//   sources_bench measure <program> ...   (internal) "<seconds> <peak RSS in KiB>"
//   sources_bench measure-until <prefix> <program> ...
//                                         (internal) the same, the seconds up to
//                                         the first output line that begins with
//                                         <prefix>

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
#include <string_view>
#include <vector>

#include "read_index.h"
#include "releases/download.h"
#include "support/gzip_repeats.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;
using steady = std::chrono::steady_clock;

constexpr int kReleasesPerList = 500000;
constexpr int kSmallReleasesPerList = 500;
constexpr size_t kHostileSize = size_t{1} << 30;
constexpr int64_t kDownloadSize = int64_t{1} << 30;
constexpr int kRounds = 3;
// The reader's runs are short and the machine may be shared: more turns.
constexpr int kReaderRounds = 5;

int downloadFile(const std::string& base, const std::string& file) {
  kyp::httpClient client;
  ::close(1);  // the progress lines are not part of the figure
  kyp::result<std::string> r = kyp::download(client, kyp::httpAddress(base), file, "/dev");
  if (!r.ok()) std::fprintf(stderr, "download: %s\n", r.err().text().c_str());
  return r.ok() ? 0 : 1;
}

// Runs argv and prints its wall time and peak RSS; the time up to the first
// line of its output that begins with until, where until is not empty, and
// then its exit status doesn't count: what it does after the line is no part
// of the figure.
int measure(char** argv, std::string_view until = {}) {
  int out[2] = {-1, -1};
  if (!until.empty() && ::pipe2(out, O_CLOEXEC) != 0) return 1;
  const auto start = steady::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (out[1] >= 0) ::dup2(out[1], 1);
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  auto stop = start;
  if (out[0] >= 0) {
    ::close(out[1]);
    std::string text;
    bool seen = false;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(n));
      if (!seen &&
          (text.starts_with(until) || text.find("\n" + std::string(until)) != std::string::npos)) {
        seen = true;
        stop = steady::now();
      }
    }
    ::close(out[0]);
    if (!seen) {
      std::fprintf(stderr, "no line beginning %.*s in:\n%s", int(until.size()), until.data(),
                   text.c_str());
      return 1;
    }
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (until.empty()) stop = steady::now();
  const double seconds = std::chrono::duration<double>(stop - start).count();
  std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
  if (!until.empty()) return 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct figure {
  double seconds = 1e30;
  long rssKiB = 0;

  // The best time and the greatest RSS.
  void add(const figure& run) {
    seconds = std::min(seconds, run.seconds);
    rssKiB = std::max(rssKiB, run.rssKiB);
  }
};

// One run of argv under measure, timed to the end or, where until is given, to
// its first line that begins with it; where timedInside, the program prints
// the seconds of the part that counts as its first line.
figure runOnce(const std::vector<std::string>& argv, const processOptions& options = {},
               const std::string& until = "", bool timedInside = false) {
  std::vector<std::string> full = {std::filesystem::read_symlink("/proc/self/exe")};
  if (until.empty()) {
    full.push_back("measure");
  } else {
    full.insert(full.end(), {"measure-until", until});
  }
  full.insert(full.end(), argv.begin(), argv.end());
  const processResult r = runProcess(full, options);
  figure f;
  const size_t last = r.out.size() < 2 ? std::string::npos : r.out.rfind('\n', r.out.size() - 2);
  const std::string tail = last == std::string::npos ? r.out : r.out.substr(last + 1);
  double inside = 0;
  if (r.status != 0 || std::sscanf(tail.c_str(), "%lf %ld", &f.seconds, &f.rssKiB) != 2 ||
      (timedInside && std::sscanf(r.out.c_str(), "%lf", &inside) != 1)) {
    std::fprintf(stderr, "%s failed: %s%s\n", argv[0].c_str(), r.out.c_str(), r.err.c_str());
    std::exit(1);
  }
  if (timedInside) f.seconds = inside;
  return f;
}

// The best time and the greatest RSS of a few runs of argv under measure.
figure run(const std::vector<std::string>& argv, const processOptions& options = {}) {
  figure best;
  for (int i = 0; i < kRounds; ++i) best.add(runOnce(argv, options));
  return best;
}

// The index: perList releases in each list, shaped as
// {"version":"3.141","release":3142,"date":"2019-07-04T12:00:00Z","file":"fw/kyp-fw-3.141.bin"}
// and written without white space, their dates all different and shuffled.
void writeIndex(const std::string& path, int perList = kReleasesPerList) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("{", f);
  for (const char* list : {"firmware", "database"}) {
    const bool fw = list[0] == 'f';
    std::fprintf(f, "%s\"%s\":[", fw ? "" : ",", list);
    for (int i = 0; i < perList; ++i) {
      // 7919 is prime to the counts, so this runs through every slot once, out of order.
      const int64_t slot = (int64_t{i} * 7919 + (fw ? 0 : 1)) % perList;
      const std::time_t when = 946684800 + slot * 3607;  // from 2000-01-01, an hour apart
      std::tm t{};
      ::gmtime_r(&when, &t);
      char date[32];
      std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &t);
      const char* kind = fw ? "fw" : "db";
      std::fprintf(f,
                   "%s{\"version\":\"%d.%03d\",\"release\":%d,\"date\":\"%s\","
                   "\"file\":\"%s/kyp-%s-%d.%03d.%s\"}",
                   i ? "," : "", i / 1000, i % 1000, i + 1, date, kind, kind, i / 1000, i % 1000,
                   fw ? "bin" : "kydb");
    }
    std::fputs("]", f);
  }
  std::fputs("}\n", f);
  std::fclose(f);
}

// python3 loading the index from memory and choosing the newest release of each
// kind; it prints the seconds that took.
std::vector<std::string> pythonReference(const std::string& index) {
  return {"/usr/bin/env", "python3", "-c",
          "import json, sys, time\n"
          "data = open(sys.argv[1], 'rb').read()\n"
          "start = time.perf_counter()\n"
          "index = json.loads(data)\n"
          "newest = [max(index[k], key=lambda r: r['date']) for k in ('firmware', 'database')]\n"
          "print(time.perf_counter() - start)\n",
          index};
}

void printRss(const figure& ours, const figure& python) {
  std::printf("  peak RSS kyp %.1f MiB, python3 %.1f MiB: ratio %.2f (target <= 0.35)\n",
              ours.rssKiB / 1024.0, python.rssKiB / 1024.0,
              static_cast<double>(ours.rssKiB) / static_cast<double>(python.rssKiB));
}

// The reader alone, and the updater from its start to its "updating" line
// while it fetches the index from nginx; python3 takes turns with both.
void readerFigures(const tempDir& work) {
  std::filesystem::create_directories(work / "www/releases");
  const std::string index = work / "www/releases/releases.json";
  writeIndex(index);
  const double mb = static_cast<double>(std::filesystem::file_size(index)) / 1e6;

  // A copy of the updater with no bundles beside it; the bundles that the
  // index lists are not on the server, so it stops right after the line.
  std::filesystem::create_directories(work / "app");
  std::filesystem::create_directories(work / "tmp");
  const std::string updater = work / "app/kyp-update";
  std::filesystem::copy_file(
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kyp-update", updater);
  nginxServer server(work / "www", nginxOptions{.Tls = false, .Locations = "gzip off;"});
  processOptions env;
  env.setEnv = {"TMPDIR=" + work / "tmp"};
  const std::vector<std::string> endToEnd = {updater, "-port", "/dev/null", "-url", server.url()};

  // The same updater and server with an index of 1,000 releases, for the
  // memory that a run takes whatever the size of the index.
  std::filesystem::create_directories(work / "www/small/releases");
  writeIndex(work / "www/small/releases/releases.json", kSmallReleasesPerList);
  const std::vector<std::string> small = {updater, "-port", "/dev/null", "-url",
                                          server.url() + "/small"};

  figure read, fetched, fetchedSmall, python;
  for (int i = 0; i < kReaderRounds; ++i) {
    read.add(runOnce({"/proc/self/exe", "read", index}));
    fetched.add(runOnce(endToEnd, env, "updating"));
    fetchedSmall.add(runOnce(small, env, "updating"));
    python.add(runOnce(pythonReference(index), {}, "", true));
  }
  std::printf(
      "reader, %.1f MB index (%d releases in each list), python3 = json.loads + max by date "
      "over the bytes in memory, %.3f s:\n",
      mb, kReleasesPerList, python.seconds);
  std::printf(
      "  from a file: kyp %.3f s (%.0f MB/s): throughput ratio %.2f (target >= 1.2), time ratio "
      "%.2f\n",
      read.seconds, mb / read.seconds, python.seconds / read.seconds,
      read.seconds / python.seconds);
  printRss(read, python);
  std::printf(
      "  end to end, the updater's start to its \"updating\" line, the index over HTTP from "
      "nginx: kyp %.3f s: time ratio %.2f (target <= 0.15); HTTP and start-up (the difference) "
      "%.3f s\n",
      fetched.seconds, fetched.seconds / python.seconds, fetched.seconds - read.seconds);
  std::printf(
      "  peak RSS kyp %.1f MiB (target <= 16 MiB); with %d releases %.1f MiB: difference %.1f "
      "MiB (target <= 2)\n",
      fetched.rssKiB / 1024.0, 2 * kSmallReleasesPerList, fetchedSmall.rssKiB / 1024.0,
      (fetched.rssKiB - fetchedSmall.rssKiB) / 1024.0);
}

// One run of argv to its end: the figure, the exit status and standard error.
struct outcome {
  figure Figure;
  int Status = -1;
  std::string Err;
};

outcome runToEnd(const std::vector<std::string>& argv, const processOptions& options) {
  std::vector<std::string> full = {std::filesystem::read_symlink("/proc/self/exe"), "measure"};
  full.insert(full.end(), argv.begin(), argv.end());
  const processResult r = runProcess(full, options);
  outcome o;
  o.Status = r.status;
  o.Err = r.err;
  const size_t last = r.out.size() < 2 ? std::string::npos : r.out.rfind('\n', r.out.size() - 2);
  const std::string tail = last == std::string::npos ? r.out : r.out.substr(last + 1);
  if (std::sscanf(tail.c_str(), "%lf %ld", &o.Figure.seconds, &o.Figure.rssKiB) != 2) {
    std::fprintf(stderr, "%s failed: %s%s\n", argv[0].c_str(), r.out.c_str(), r.err.c_str());
    std::exit(1);
  }
  return o;
}

// The updater against indexes built to make it take memory or crash, each
// served in gzip form by a scripted server (the bodies never lie whole in
// memory or on disk): the time and peak memory of the whole run and the line
// that ends it, which must be the right one, with status 1 and no signal.
void hostileFigures(const tempDir& work) {
  const std::string published =
      R"("database": [{"date": "2026-12-01", "file": "db/kyp-db-1.kydb"}])";
  const std::string skipped =
      R"({"id": 123456, "tags": ["a", "b", true, null], "size": 1.5e3, "meta": {"k": "vvvvvvvvvvvvvvvv"}}, )";
  struct {
    const char* name;
    std::vector<repeat> body;
    std::string want;  // after "error: "; URL for the server's address
  } cases[] = {
      {"1 GB index of values under unknown keys",
       {{R"({"archive": [)"}, {skipped, kHostileSize / skipped.size()}, {"0], " + published + "}"}},
       "download: URL/releases/db/kyp-db-1.kydb: HTTP 404"},
      {"300 M nested brackets",
       {{R"({"x": )"}, {"[", 300'000'000}},
       "bad releases.json: invalid character '[' exceeded max depth"},
      {"1 GB string under an unknown key",
       {{R"({"notes": ")"}, {"a", kHostileSize}, {"\", " + published + "}"}},
       "download: URL/releases/db/kyp-db-1.kydb: HTTP 404"},
  };
  std::string body;
  scriptedServer server([&body](const std::string& head) {
    if (!head.starts_with("GET /releases/releases.json ")) {
      return scriptedReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    }
    return scriptedReply{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
  });
  std::filesystem::create_directories(work / "hostile-tmp");
  processOptions env;
  env.setEnv = {"TMPDIR=" + work / "hostile-tmp"};
  const std::string updater =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kyp-update";
  std::printf("hostile indexes, served in gzip form; the whole run of the updater:\n");
  for (const auto& c : cases) {
    body = gzippedRepeats(c.body);
    const outcome o = runToEnd({updater, "-port", "/dev/null", "-url", server.url()}, env);
    std::string want = "error: " + c.want + "\n";
    if (const size_t at = want.find("URL"); at != std::string::npos)
      want.replace(at, 3, server.url());
    const bool right = o.Err == want && o.Status == 1;
    std::printf(
        "  %s (%.0f KB gzip): kyp %.3f s, peak RSS %.1f MiB (target <= 16 MiB), exit status %d, "
        "%s\n",
        c.name, static_cast<double>(body.size()) / 1e3, o.Figure.seconds, o.Figure.rssKiB / 1024.0,
        o.Status, right ? "the right line" : "WRONG LINE:");
    if (!right) std::printf("    %s", o.Err.c_str());
  }
}

void downloadFigures(const tempDir& work) {
  // Served as releases/null so that both clients write to /dev/null and the
  // disk takes no part in the figure.
  std::filesystem::create_directories(work / "root/releases");
  const std::string file = work / "root/releases/null";
  if (::truncate(file.c_str(), 0) != 0) ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
  if (::truncate(file.c_str(), kDownloadSize) != 0) std::exit(1);
  nginxServer server(work / "root", nginxOptions{.Tls = true, .Locations = ""});
  processOptions env;
  env.setEnv = {"SSL_CERT_FILE=" + server.certFile()};
  const figure ours = run({"/proc/self/exe", "download", server.url(), "null"}, env);
  const figure curl = run({"/usr/bin/curl", "-sS", "--http2", "--cacert", server.certFile(), "-o",
                           "/dev/null", server.url() + "/releases/null"});
  std::printf("download, 1 GiB over HTTPS/HTTP2 from nginx on loopback:\n");
  std::printf("  kyp %.3f s, curl %.3f s: time ratio %.3f (target <= 1.05)\n", ours.seconds,
              curl.seconds, ours.seconds / curl.seconds);
  std::printf("  peak RSS kyp %.1f MiB (target <= 16 MiB), curl %.1f MiB\n", ours.rssKiB / 1024.0,
              curl.rssKiB / 1024.0);
  if (server.accessLog().find("HTTP/2.0 GET /releases/null 200") == std::string::npos)
    std::printf("  warning: HTTP/2 was not negotiated\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "read" && argc == 3) return kyp::bench::readIndexFile(argv[2]);
  if (mode == "download" && argc == 4) return downloadFile(argv[2], argv[3]);
  if (mode == "measure" && argc > 2) return measure(argv + 2);
  if (mode == "measure-until" && argc > 3) return measure(argv + 3, argv[2]);
  if (!mode.empty() && mode != "reader" && mode != "hostile" && mode != "download") {
    std::fprintf(stderr, "usage: sources_bench [reader | hostile | download]\n");
    return 2;
  }
  tempDir work;
  if (mode.empty() || mode == "reader") readerFigures(work);
  if (mode.empty() || mode == "hostile") hostileFigures(work);
  if (mode.empty() || mode == "download") downloadFigures(work);
  return 0;
}

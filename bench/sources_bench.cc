// Figures of the update sources: the releases.json reader on a generated index
// of about 100 MB beside python3's json module loading the same file, and a
// 1 GiB download from nginx over HTTPS/HTTP2 beside the curl command-line tool;
// time and peak memory of each, every program measured in a process of its own.
//
//   sources_bench                         all figures
//   sources_bench read <index file>       (internal) read the index from the file
//   sources_bench download <base> <file>  (internal) download into /dev
//   sources_bench measure <program> ...   (internal) "<seconds> <peak RSS in KiB>"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/byte_source.h"
#include "sources/download.h"
#include "sources/release_reader.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;
using steady = std::chrono::steady_clock;

constexpr int kReleasesPerList = 500000;
constexpr int64_t kDownloadSize = int64_t{1} << 30;
constexpr int kRounds = 3;

// A file read in pieces of 64 KiB, as a body arrives.
class fileSource : public kyp::byteSource {
 public:
  explicit fileSource(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~fileSource() override { ::close(fd_); }
  kyp::result<std::string_view> next() override {
    const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0) return kyp::error("read failed");
    return std::string_view(buffer_, static_cast<size_t>(n));
  }

 private:
  int fd_;
  char buffer_[65536];
};

int readIndex(const char* path) {
  fileSource source(path);
  kyp::releases index;
  if (kyp::error err = kyp::readReleases(source, index)) {
    std::fprintf(stderr, "read: %s\n", err.text().c_str());
    return 1;
  }
  return index.Firmware.size() + index.Database.size() == 2 * kReleasesPerList ? 0 : 1;
}

int downloadFile(const std::string& base, const std::string& file) {
  kyp::httpClient client;
  ::close(1);  // the progress lines are not part of the figure
  kyp::result<std::string> r = kyp::download(client, base, file, "/dev");
  if (!r.ok()) std::fprintf(stderr, "download: %s\n", r.err().text().c_str());
  return r.ok() ? 0 : 1;
}

// Runs argv and prints its wall time and peak RSS.
int measure(char** argv) {
  const auto start = steady::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(steady::now() - start).count();
  std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

struct figure {
  double seconds = 1e30;
  long rssKiB = 0;
};

// The best time and the greatest RSS of a few runs of argv under measure.
figure run(std::vector<std::string> argv, const processOptions& options = {}) {
  argv.insert(argv.begin(), {"/proc/self/exe", "measure"});
  argv[0] = std::filesystem::read_symlink("/proc/self/exe");
  figure best;
  for (int i = 0; i < kRounds; ++i) {
    const processResult r = runProcess(argv, options);
    double s = 0;
    long rss = 0;
    if (r.status != 0 || std::sscanf(r.out.c_str(), "%lf %ld", &s, &rss) != 2) {
      std::fprintf(stderr, "%s failed: %s\n", argv[2].c_str(), r.err.c_str());
      std::exit(1);
    }
    best.seconds = std::min(best.seconds, s);
    best.rssKiB = std::max(best.rssKiB, rss);
  }
  return best;
}

void writeIndex(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("{", f);
  for (const char* list : {"firmware", "database"}) {
    std::fprintf(f, "%s\"%s\": [\n", list[0] == 'f' ? "" : ",\n", list);
    for (int i = 0; i < kReleasesPerList; ++i) {
      std::fprintf(f,
                   "%s {\"version\": \"%d.%d.%d\", \"release\": %d, \"date\": "
                   "\"20%02d-%02d-%02d\", \"file\": \"%s/kyp-%s-%d.%d.%d.bin\"}",
                   i ? ",\n" : "", i / 10000, i / 100 % 100, i % 100, 1000000 + i, 10 + i % 16,
                   1 + i % 12, 1 + i % 28, list, list, i / 10000, i / 100 % 100, i % 100);
    }
    std::fputs("\n]", f);
  }
  std::fputs("}\n", f);
  std::fclose(f);
}

void readerFigures(const tempDir& work) {
  const std::string index = work / "releases.json";
  writeIndex(index);
  const double mb = static_cast<double>(std::filesystem::file_size(index)) / 1e6;
  const figure ours = run({"/proc/self/exe", "read", index});
  const figure python = run({"/usr/bin/env", "python3", "-c",
                             "import json, sys; json.load(open(sys.argv[1], 'rb'))", index});
  std::printf("reader, %.1f MB index (%d releases in each list):\n", mb, kReleasesPerList);
  std::printf(
      "  kyp %.3f s (%.0f MB/s), python3 json %.3f s (%.0f MB/s): throughput ratio %.2f (target >= "
      "1.2)\n",
      ours.seconds, mb / ours.seconds, python.seconds, mb / python.seconds,
      python.seconds / ours.seconds);
  std::printf("  peak RSS kyp %.1f MiB, python3 %.1f MiB: ratio %.2f (target <= 0.35)\n",
              ours.rssKiB / 1024.0, python.rssKiB / 1024.0,
              static_cast<double>(ours.rssKiB) / static_cast<double>(python.rssKiB));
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
  if (mode == "read" && argc == 3) return readIndex(argv[2]);
  if (mode == "download" && argc == 4) return downloadFile(argv[2], argv[3]);
  if (mode == "measure" && argc > 2) return measure(argv + 2);
  tempDir work;
  readerFigures(work);
  downloadFigures(work);
  return 0;
}

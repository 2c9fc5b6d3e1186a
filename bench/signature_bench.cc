// Figures of a signature's verification beside the reading of what it signs:
// the index benchmark's index of about 100 MB (one million releases), read
// by the updater's reader, read as bytes alone, and verified against a
// signature of it (BLAKE2b-512 of the file, then Ed25519). The median of five
// rounds each, the file in the page cache.
//
//   signature_bench [bin-directory]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "minisign/signature.h"
#include "read_index.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using steady = std::chrono::steady_clock;

constexpr int kRounds = 5;

double medianMs(const std::function<void()>& step) {
  std::vector<double> ms;
  for (int i = 0; i < kRounds; ++i) {
    const steady::time_point start = steady::now();
    step();
    ms.push_back(std::chrono::duration<double, std::milli>(steady::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[kRounds / 2];
}

// The bytes alone, in the reader's pieces of 64 KiB.
void readBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  static char buffer[65536];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = argc > 1 ? argv[1] : "build/bin";
  kyp::testing::tempDir dir;
  const std::string index = dir / "releases.json";
  const auto made = kyp::testing::runProcess({bin + "/index_bench", "write", index, "500000"});
  if (made.status != 0) {
    std::fprintf(stderr, "signature_bench: index_bench write failed: %s", made.err.c_str());
    return 1;
  }
  const kyp::secretKey key = kyp::generateSecretKey().value();
  const std::string signature = kyp::signFile(key, index, "version:1", "bench").value();
  const kyp::publicKey pub = kyp::publicKeyOf(key);
  readBytes(index);

  bool allHeld = true;
  const double read = medianMs([&] { allHeld &= kyp::bench::readIndexFile(index.c_str()) == 0; });
  const double bytes = medianMs([&] { readBytes(index); });
  const double verify = medianMs([&] { allHeld &= kyp::verifyFile(pub, index, signature).ok(); });
  if (!allHeld) {
    std::fprintf(stderr, "signature_bench: a read or a verification failed\n");
    return 1;
  }
  std::printf("index of %lld bytes, median of %d rounds\n",
              static_cast<long long>(std::filesystem::file_size(index)), kRounds);
  std::printf("  the updater's reader:  %8.1f ms\n", read);
  std::printf("  the bytes alone:       %8.1f ms\n", bytes);
  std::printf("  signature verified:    %8.1f ms (%.2f of the reader's time)\n", verify,
              verify / read);
  return 0;
}

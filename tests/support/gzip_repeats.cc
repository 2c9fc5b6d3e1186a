/*
 * Streams repeated text through zlib into one gzip member held in memory. Each repeat becomes a
 * block of whole copies that is fed as often as it fits, and a prefix of the block supplies the
 * rest. finish comes last, since it ends the stream and moves the output out.
 */
#include "support/gzip_repeats.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace kyp::testing {
namespace {

class gzipWriter {
 public:
  gzipWriter() {
    // Adding 16 to the window bits asks for a gzip header and trailer instead of zlib's.
    if (::deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("gzippedRepeats: deflateInit2 failed");
  }
  ~gzipWriter() { ::deflateEnd(&z_); }
  gzipWriter(const gzipWriter&) = delete;
  gzipWriter& operator=(const gzipWriter&) = delete;

  void write(std::string_view in, int flush = Z_NO_FLUSH) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    int rc;
    // A full buffer may leave output pending, and finishing goes on until Z_STREAM_END.
    do {
      char buffer[65536];
      z_.next_out = reinterpret_cast<Bytef*>(buffer);
      z_.avail_out = sizeof buffer;
      rc = ::deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("gzippedRepeats: deflate failed");
      out_.append(buffer, sizeof buffer - z_.avail_out);
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  std::string finish() {
    write({}, Z_FINISH);
    return std::move(out_);
  }

 private:
  z_stream z_{};
  std::string out_;
};

}  // namespace

std::string gzippedRepeats(const std::vector<repeat>& body) {
  gzipWriter gzip;
  for (const repeat& r : body) {
    // An empty text would divide by zero below.
    if (r.Text.empty()) continue;
    // About 1 MiB of the text at a time.
    const size_t perBlock = std::max<size_t>(1, (size_t{1} << 20) / r.Text.size());
    std::string block;
    for (size_t i = 0; i < std::min(perBlock, r.Times); ++i) block += r.Text;
    size_t left = r.Times;
    for (; left >= perBlock; left -= perBlock) gzip.write(block);
    // With 3 bytes repeated 1000000 times, perBlock is 349525: two blocks go out and 300950
    // copies, 902850 bytes, remain.
    gzip.write(std::string_view(block).substr(0, left * r.Text.size()));
  }
  return gzip.finish();
}

}  // namespace kyp::testing

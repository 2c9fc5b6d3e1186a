#include "http/gzip_decoder.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <zlib.h>

#include "base/out_of_memory.h"

namespace kyp {
namespace {

// The largest window, and 32 to take a gzip or a zlib header alike.
constexpr int kWindowBits = 15 + 32;

error zlibError(int code, const z_stream& z) {
  if (code == Z_MEM_ERROR) endOutOfMemory();
  if (code == Z_NEED_DICT) return error("bad compressed body: needs a preset dictionary");
  return error(std::string("bad compressed body: ") + (z.msg ? z.msg : "invalid data"));
}

}  // namespace

gzipDecoder::gzipDecoder() : z_(new z_stream{}) {
  // A failure here leaves no state; the first decode ends the process as
  // out of memory, the one way that a fixed set of parameters can fail.
  if (::inflateInit2(z_, kWindowBits) != Z_OK) {
    delete z_;
    z_ = nullptr;
  }
}

gzipDecoder::~gzipDecoder() {
  if (!z_) return;
  ::inflateEnd(z_);
  delete z_;
}

result<size_t> gzipDecoder::decode(std::string_view& input, char* out, size_t room) {
  if (!z_) endOutOfMemory();
  if (failure_) return *failure_;
  size_t written = 0;
  while (written < room) {
    if (ended_) {
      if (input.empty()) break;
      // Another member follows.
      ::inflateReset(z_);
      ended_ = false;
    }
    if (!input.empty()) started_ = true;
    z_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z_->avail_in = static_cast<uInt>(std::min<size_t>(input.size(), UINT32_MAX));
    z_->next_out = reinterpret_cast<Bytef*>(out + written);
    z_->avail_out = static_cast<uInt>(std::min<size_t>(room - written, UINT32_MAX));
    const uInt offered = z_->avail_in, space = z_->avail_out;
    const int code = ::inflate(z_, Z_NO_FLUSH);
    input.remove_prefix(offered - z_->avail_in);
    written += space - z_->avail_out;
    if (code == Z_STREAM_END) {
      ended_ = true;
      continue;
    }
    if (code == Z_BUF_ERROR || (code == Z_OK && offered == z_->avail_in && space == z_->avail_out))
      break;  // nothing more to do with what there is
    if (code != Z_OK) {
      // What came out before the fault is handed out first.
      failure_ = zlibError(code, *z_);
      if (written == 0) return *failure_;
      break;
    }
  }
  return written;
}

}  // namespace kyp

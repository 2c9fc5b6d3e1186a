// The releases.json reader, fed the same body twice: whole, and through a
// source that hands it out in pieces of random sizes. Both readings must come
// to the same records or the same error text. Each piece lives in a buffer of
// its own that is freed at the next pull, so a reader that keeps a view of an
// old piece reads freed memory.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "releases/release_reader.h"

namespace {

class wholeSource final : public kyp::byteSource {
 public:
  explicit wholeSource(std::string_view text) : text_(text) {}
  kyp::result<std::string_view> next() override {
    const std::string_view piece = given_ ? std::string_view() : text_;
    given_ = true;
    return piece;
  }

 private:
  std::string_view text_;
  bool given_ = false;
};

class piecewiseSource final : public kyp::byteSource {
 public:
  piecewiseSource(std::string_view text, uint32_t seed) : text_(text), random_(seed) {}
  kyp::result<std::string_view> next() override {
    piece_.reset();
    if (text_.empty()) return std::string_view();
    // Mostly small pieces, now and then a large one.
    const size_t most = random_() % 8 == 0 ? 8192 : 16;
    const size_t n = std::min(text_.size(), 1 + random_() % most);
    piece_ = std::make_unique<char[]>(n);
    std::copy_n(text_.data(), n, piece_.get());
    text_.remove_prefix(n);
    return std::string_view(piece_.get(), n);
  }

 private:
  std::string_view text_;
  std::minstd_rand random_;
  std::unique_ptr<char[]> piece_;
};

std::string show(const std::vector<kyp::release>& list) {
  std::string s = "[";
  for (const kyp::release& r : list) {
    s += r.Version + '\0' + std::to_string(r.Release) + '\0' + r.Date + '\0' + r.File + '\n';
  }
  return s + "]";
}

std::string outcome(kyp::byteSource& source) {
  kyp::releases index;
  if (const kyp::error err = kyp::readReleases(source, index)) return "error: " + err.text();
  return show(index.Firmware) + show(index.Database);
}

}  // namespace

// The first four bytes choose the piece sizes; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t seed = 0;
  for (int i = 0; i < 4; ++i) seed = seed << 8 | data[i];
  const std::string_view body(reinterpret_cast<const char*>(data) + 4, size - 4);

  wholeSource whole(body);
  piecewiseSource pieces(body, seed);
  if (outcome(whole) != outcome(pieces)) std::abort();
  return 0;
}

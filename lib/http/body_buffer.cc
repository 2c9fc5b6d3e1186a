#include "http/body_buffer.h"

#include <new>

#include <curl/curl.h>

namespace kyp {
namespace {

// libcurl decodes nothing itself (a compressed body is undone as the reader
// pulls it), so past this mark it never holds back more than one network
// read of its own.
constexpr size_t kHighWater = size_t{256} << 10;

}  // namespace

// Room for the mark and one read of libcurl's beyond it, so that the bytes
// are never moved.
bodyBuffer::bodyBuffer() {
  bytes_.reserve(kHighWater + CURL_MAX_READ_SIZE);
}

bool bodyBuffer::append(std::string_view data) {
  try {
    bytes_.append(data);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool bodyBuffer::full() const {
  return bytes_.size() - used_ >= kHighWater;
}

void bodyBuffer::clear() {
  bytes_.clear();
  used_ = 0;
}

}  // namespace kyp

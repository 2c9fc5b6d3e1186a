/*
 * Runs digestsGiven over a table of size and digest pairs and compares the whole error text, so
 * verdict and wording are both pinned. A row gives just the missing part, which the loop sets
 * between a fixed head and tail.
 */
#include "releases/trusted_release.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kyp {
namespace {

TEST(TrustedRelease, NeedsAWellFormedSizeAndDigest) {
  const std::string digest(64, 'a');
  const std::string head =
      "bad releases.json: the firmware dated \"2026-12-01\" (file \"fw/kyp-fw-1.bin\") gives no ";
  const std::string tail = "; a signed index must give each release's size and sha256";
  const auto check = [](std::optional<int64_t> size, std::string sha256,
                        bool sizeMalformed = false) {
    fileCheck c;
    c.Size = size;
    c.Sha256 = std::move(sha256);
    c.SizeMalformed = sizeMalformed;
    return c;
  };
  struct {
    const char* name;
    fileCheck check;
    std::string missing;  // "" where the release passes
  } cases[] = {
      {"both", check(0, digest), ""},
      {"digest in capitals", check(5, std::string(64, 'A')), ""},
      {"neither", check(std::nullopt, ""), "size and sha256"},
      {"no digest", check(5, ""), "sha256"},
      {"no size", check(std::nullopt, digest), "size"},
      {"a digest of 63 digits", check(5, std::string(63, 'a')), "sha256"},
      {"a digest that is no hex", check(5, std::string(64, 'g')), "sha256"},
      {"a size below 0", check(-1, digest), "size"},
      {"a size of another type", check(std::nullopt, digest, true), "size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    release r;
    // Date and File must be the ones spelled out in head, since the error quotes both.
    r.Date = "2026-12-01";
    r.File = "fw/kyp-fw-1.bin";
    r.Check = c.check;
    const error err = digestsGiven(r, "firmware");
    // A release that passes shows as an empty text: size 0 with 64 digits does, so zero counts as
    // a given size.
    EXPECT_EQ(err.text(), c.missing.empty() ? "" : head + c.missing + tail);
  }
}

}  // namespace
}  // namespace kyp

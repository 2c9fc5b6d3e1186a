/*
 * Checks base64, key files, trusted comments and expiry in three ways: against text made by an
 * outside tool, by reading back what this library wrote, and with tables of input that must be
 * refused. The two outside keys are halves of one pair, so the secret one must yield the public
 * one's exact line. The tables for keys and comments compare whole error texts, so rewording a
 * message means changing its row.
 */
#include <string>

#include <gtest/gtest.h>

#include "minisign/base64.h"
#include "minisign/expiry.h"
#include "minisign/outside_vectors.h"
#include "minisign/public_key.h"
#include "minisign/secret_key.h"
#include "minisign/trusted_comment.h"

namespace kyp {
namespace {

using testing::kOutsidePublic;
using testing::kOutsideSecret;

TEST(Base64, RoundTripsAndRefusesWhatIsNotCanonical) {
  // The lengths 0 to 4 cover whole groups and tails of one and two bytes. The last string holds a
  // zero byte and bytes above 0x7f, so it needs its explicit length and would show up any sign
  // extension.
  for (const std::string& bytes :
       {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("foob"),
        std::string("\0\xff\x80", 3)}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(base64Decoded(base64Encoded(bytes)), bytes);
  }
  EXPECT_EQ(base64Encoded("foob"), "Zm9vYg==");
  const struct {
    const char* name;
    const char* text;
  } refused[] = {
      {"length", "Zm9"},
      {"alphabet", "Zm9-"},
      {"space", "Zm9 Yg=="},
      {"padding inside", "Zg==Zg=="},
      {"three pads", "Z==="},
      {"unused bits", "Zh=="},
      {"unused bits before one pad", "Zm9="},
      {"unused bits before two pads", "ZI=="},
      {"line feed", "Zm9v\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(base64Decoded(c.text).has_value());
  }
}

TEST(PublicKey, ReadsTheOutsideToolsKeyAndWritesItAlike) {
  auto key = parsePublicKeyLine(kOutsidePublic);
  ASSERT_TRUE(key.ok()) << key.err().text();
  EXPECT_EQ(keyIdText(key.value().Id), "CEB804B740488665");
  // Writing the parsed key again must give the same text, which holds only if no byte was lost or
  // moved.
  EXPECT_EQ(publicKeyLine(key.value()), kOutsidePublic);
  const std::string file = publicKeyFile(key.value(), "minisign public key CEB804B740488665");
  EXPECT_EQ(file, std::string("untrusted comment: minisign public key CEB804B740488665\n") +
                      kOutsidePublic + "\n");
  auto again = parsePublicKeyFile(file);
  ASSERT_TRUE(again.ok()) << again.err().text();
  EXPECT_EQ(again.value().Key, key.value().Key);
}

TEST(PublicKey, RefusesMalformedKeys) {
  const std::string line = kOutsidePublic;
  // Each row passes the checks that come before the one it aims at. The "other algorithm" key has
  // 2 + 40 = 42 bytes, so its size is right and only its first two letters are wrong. In "three
  // lines" the extra line is empty and still counts.
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"not base64", "untrusted comment: x\n" + line + "!\n",
       "public key: the key line is not base64"},
      {"short", "untrusted comment: x\n" + base64Encoded("Ed12345678") + "\n",
       "public key: 10 bytes, not 42"},
      {"other algorithm",
       "untrusted comment: x\n" + base64Encoded("XX" + std::string(40, 'k')) + "\n",
       "public key: not an Ed25519 key"},
      {"no comment", line + "\n" + line + "\n",
       "public key: the first line is no \"untrusted comment:\""},
      {"one line", line + "\n", "public key: not two lines"},
      {"three lines", "untrusted comment: x\n" + line + "\n\n", "public key: not two lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = parsePublicKeyFile(c.text);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.err().text(), c.error);
  }
}

TEST(SecretKey, ReadsTheOutsideToolsUnencryptedKey) {
  // Parsing derives the public key from the seed and compares it with the stored one, so success
  // here also tests the derivation on a key made elsewhere.
  auto key = parseSecretKeyFile(kOutsideSecret);
  ASSERT_TRUE(key.ok()) << key.err().text();
  EXPECT_EQ(publicKeyLine(publicKeyOf(key.value())), kOutsidePublic);
}

TEST(SecretKey, WritesWhatItReadsBack) {
  auto key = generateSecretKey();
  ASSERT_TRUE(key.ok()) << key.err().text();
  const std::string file = secretKeyFile(key.value(), "secret key");
  EXPECT_TRUE(file.starts_with("untrusted comment: secret key\n"));
  auto again = parseSecretKeyFile(file);
  ASSERT_TRUE(again.ok()) << again.err().text();
  EXPECT_EQ(again.value().Id, key.value().Id);
  EXPECT_EQ(again.value().Seed, key.value().Seed);
  EXPECT_EQ(again.value().Public, key.value().Public);
  // A second key must differ in id and seed alike, which would catch a generator that leaves
  // either at its zero default. Two random 8-byte ids are equal too rarely to matter.
  auto other = generateSecretKey();
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other.value().Id, key.value().Id);
  EXPECT_NE(other.value().Seed, key.value().Seed);
}

// The outside key's bytes with one part changed.
std::string changedSecret(size_t at, std::string_view bytes) {
  // The comment line takes 49 characters with its line feed, and the 158 key bytes take 53 groups
  // of four, or 212 characters, which leaves out the final line feed.
  std::string key = *base64Decoded(std::string_view(kOutsideSecret).substr(49, 212));
  // Replacing as many bytes as are put in keeps the size at 158, so the size check passes and the
  // changed part itself is tested.
  key.replace(at, bytes.size(), bytes);
  return "untrusted comment: x\n" + base64Encoded(key) + "\n";
}

TEST(SecretKey, RefusesEncryptedDamagedAndMalformedKeys) {
  // The offsets follow the key's layout: 2 is the kdf, 4 the checksum name, 70 lies in the seed
  // (62 to 93) and 120 in the public half (94 to 125). A change to either half gives the same
  // error, since the check sees only that they disagree. The "no comment" row puts the key line
  // first and adds a second line, so that the line count is right.
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"encrypted", changedSecret(2, "Sc"),
       "secret key: encrypted with a password (scrypt), which is not supported here: write the "
       "key out again without a password"},
      {"unknown kdf", changedSecret(2, "Xx"), "secret key: unknown key derivation"},
      {"other checksum", changedSecret(4, "C3"),
       "secret key: not an Ed25519 key with a B2 checksum"},
      {"seed changed", changedSecret(70, "\x01"),
       "secret key: damaged: its public half is not the one its seed gives"},
      {"public half changed", changedSecret(120, "\x01"),
       "secret key: damaged: its public half is not the one its seed gives"},
      {"short", "untrusted comment: x\n" + base64Encoded(std::string("Ed\0\0B2", 6)) + "\n",
       "secret key: 6 bytes, not 158"},
      {"no comment", std::string(kOutsideSecret).substr(49) + "x\n",
       "secret key: the first line is no \"untrusted comment:\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = parseSecretKeyFile(c.text);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.err().text(), c.error);
  }
}

TEST(TrustedComment, ReadsPairsAndRefusesBadNumbers) {
  // The writer's output goes straight into the reader, so the two must agree on names and
  // separators.
  auto fields = parseTrustedComment(trustedCommentText(1700000000, "releases.json", 7, 1707776000));
  ASSERT_TRUE(fields.ok()) << fields.err().text();
  EXPECT_EQ(fields.value().Timestamp, 1700000000u);
  EXPECT_EQ(fields.value().File, "releases.json");
  EXPECT_EQ(fields.value().Version, 7u);
  EXPECT_EQ(fields.value().Expires, 1707776000u);

  // The outside tool's own comment: spaces, a word without a colon, no
  // version or expiry.
  fields = parseTrustedComment("timestamp:12  file:f\thashed other:x");
  ASSERT_TRUE(fields.ok()) << fields.err().text();
  EXPECT_EQ(fields.value().Timestamp, 12u);
  EXPECT_EQ(fields.value().File, "f");
  // A missing field is empty, not 0, so callers can tell "no expiry" from an expiry of 0.
  EXPECT_FALSE(fields.value().Version);
  EXPECT_FALSE(fields.value().Expires);

  // Signs, exponents and empty values are all refused, as is 18446744073709551616, which is 2^64
  // and one more than 64 bits hold. A repeated name is an error whether a space or a tab separates
  // the pairs.
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {"version:", "trusted comment: version \"\" is not an unsigned integer"},
      {"version:-1", "trusted comment: version \"-1\" is not an unsigned integer"},
      {"expires:+5", "trusted comment: expires \"+5\" is not an unsigned integer"},
      {"expires:1e9", "trusted comment: expires \"1e9\" is not an unsigned integer"},
      {"timestamp:18446744073709551616",
       "trusted comment: timestamp \"18446744073709551616\" is not an unsigned integer"},
      {"version:1 version:2", "trusted comment: version is given twice"},
      {"file:a\tfile:b", "trusted comment: file is given twice"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    auto bad = parseTrustedComment(c.text);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.err().text(), c.error);
  }
  // The largest value that fits, one below the refused row, must still be read exactly.
  EXPECT_EQ(parseTrustedComment("timestamp:18446744073709551615").value().Timestamp,
            18446744073709551615u);
}

TEST(Expiry, GivesADayOfGraceAndWarnsForTwoWeeks) {
  constexpr int64_t kDay = 24 * 60 * 60;
  constexpr uint64_t kExpires = 1800000000;
  // The rows sit one second either side of each limit: 1209601 seconds before expiry is valid and
  // 1209600 is soon; 86400 after is still soon and 86401 is expired.
  const struct {
    const char* name;
    int64_t now;
    expiryState state;
  } cases[] = {
      {"far ahead", kExpires - 14 * kDay - 1, expiryState::valid},
      {"two weeks ahead", kExpires - 14 * kDay, expiryState::expiresSoon},
      {"at expiry", kExpires, expiryState::expiresSoon},
      {"at the end of the grace", kExpires + kDay, expiryState::expiresSoon},
      {"past the grace", kExpires + kDay + 1, expiryState::expired},
      {"clock before 1970", -5, expiryState::valid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expiryAt(kExpires, c.now), c.state);
  }
  // The extremes would expose wrapping: a grace added to UINT64_MAX would come out small and make
  // this signature look expired.
  EXPECT_EQ(expiryAt(UINT64_MAX, INT64_MAX), expiryState::valid);
  // With an expiry of 0, 86401 less the grace of 86400 leaves 1, which is past it.
  EXPECT_EQ(expiryAt(0, kDay + 1), expiryState::expired);
}

}  // namespace
}  // namespace kyp

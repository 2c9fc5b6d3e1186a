// kyp-update built with a trusted key (KYP_TRUSTED_KEY, here the tests' fixed
// key): the index counts only with that key's valid, unexpired signature, and
// nothing is downloaded or sent before it holds: the signature read with its
// bound, the index read to its end and used only where it reads whole.

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "minisign/outside_vectors.h"
#include "minisign/secret_key.h"
#include "minisign/signature.h"
#include "minisign/trusted_comment.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/scripted_server.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

class SignedUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"app", "www/releases", "tmp"}) fs::create_directories(work_ / d);
    fs::copy_file(builtProgram("kyp-update-signed"), work_ / "app/kyp-update");
    writeFile(work_ / "www/releases/kyp-fw-2.bin", fw_);
    // With its size and sha256, which a trusted key asks of what it sends.
    const processResult made =
        runProcess({builtProgram("kyp-index"), "make", work_ / "www/releases"});
    ASSERT_EQ(made.status, 0) << made.err;
    index_ = made.out;
    writeFile(work_ / "www/releases/releases.json", index_);
  }

  void sign(uint64_t expires) {
    const auto now = static_cast<uint64_t>(std::time(nullptr));
    signWith(trustedCommentText(now, "releases.json", now, expires));
  }

  // releases.json.minisig for the index in place, with this trusted comment.
  void signWith(const std::string& comment) {
    result<secretKey> key = parseSecretKeyFile(kOutsideSecret);
    ASSERT_TRUE(key.ok()) << key.err().text();
    result<std::string> sig = signBytes(key.value(), slurp(work_ / "www/releases/releases.json"),
                                        comment, "test signature");
    ASSERT_TRUE(sig.ok()) << sig.err().text();
    writeFile(work_ / "www/releases/releases.json.minisig", sig.value());
  }

  processResult run(const std::string& url) {
    return runProcess({work_ / "app/kyp-update", "-port", sim_.port(), "-url", url},
                      {.setEnv = {"TMPDIR=" + work_ / "tmp"}, .timeout = std::chrono::minutes(1)});
  }

  tempDir work_;
  simulator sim_;
  const std::string fw_ = sampleBytes(2048, 'w');
  std::string index_;  // as kyp-index makes it of kyp-fw-2.bin
};

// The index in place, whose last value is replaced by a bad one: its
// firmware is read, then the reading fails.
std::string failingAfterFirmware(const std::string& index, const std::string& badMember) {
  return index.substr(0, index.rfind('}')) + ", " + badMember + "}\n";
}

// Unsigned, expired, then signed: the first two end with the signature's
// fault before the index or any bundle is asked for, the last is sent.
TEST_F(SignedUpdate, SendsOnlyWhatASignedIndexNames) {
  nginxServer server(work_ / "www");
  const std::string sig = server.url() + "/releases/releases.json.minisig";
  const processResult unsigned_ = run(server.url());
  EXPECT_EQ(unsigned_.status, 1);
  EXPECT_EQ(unsigned_.err,
            "error: bad releases.json: signature: missing (" + sig + ": HTTP 404)\n");
  EXPECT_EQ(server.accessLogOfLines(1).find("releases.json "), std::string::npos)
      << server.accessLogOfLines(1);

  sign(static_cast<uint64_t>(std::time(nullptr)) - 3 * 24 * 60 * 60);
  const processResult expired = run(server.url());
  EXPECT_EQ(expired.status, 1);
  EXPECT_EQ(expired.err.rfind("error: bad releases.json: signature: expired at ", 0), 0u)
      << expired.err;
  EXPECT_EQ(server.accessLogOfLines(3).find("kyp-fw-2.bin"), std::string::npos);
  EXPECT_FALSE(sim_.hasBundle(1));

  sign(static_cast<uint64_t>(std::time(nullptr)) + 24 * 60 * 60);
  const processResult good = run(server.url());
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(sim_.bundle(1), fw_);
}

// Each fault of a signed index ends the run on its error line, with nothing
// sent: a trusted comment without an expiry, which would vouch for the index
// for ever, and an index that its signature vouches for but that does not
// read whole, of which what was read before the fault must not count.
TEST_F(SignedUpdate, RefusesASignedIndexThatFails) {
  nginxServer server(work_ / "www");
  const auto now = static_cast<uint64_t>(std::time(nullptr));
  const struct {
    const char* name;
    std::string index;
    std::string comment;
    std::string err;
  } cases[] = {
      {"no expiry", index_,
       "timestamp:" + std::to_string(now) + "\tfile:releases.json\tversion:" + std::to_string(now),
       "error: bad releases.json: signature: its trusted comment gives no expiry\n"},
      {"a list that is an object", failingAfterFirmware(index_, R"("database": {})"),
       trustedCommentText(now, "releases.json", now, now + 86400),
       "error: bad releases.json: cannot read object into releases.Database ([]release)\n"},
      {"a text too long to keep",
       failingAfterFirmware(index_,
                            R"("database": [{"version": ")" + std::string(70000, 'v') + "\"}]"),
       trustedCommentText(now, "releases.json", now, now + 86400),
       "error: bad releases.json: version is longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(work_ / "www/releases/releases.json", c.index);
    signWith(c.comment);
    const processResult r = run(server.url());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(server.accessLog().find("kyp-fw-2.bin"), std::string::npos) << server.accessLog();
  EXPECT_FALSE(sim_.hasBundle(1));
}

// The signature is read only up to its bound, so that a huge or endless one
// is refused at once, before the index is asked for. The index is read to
// its last byte, also where that byte comes in a read of its own after the
// value has ended, since the signature is over all of them.
TEST_F(SignedUpdate, ReadsTheSignatureWithinItsBoundAndTheIndexToItsEnd) {
  sign(static_cast<uint64_t>(std::time(nullptr)) + 24 * 60 * 60);
  const std::string signature = slurp(work_ / "www/releases/releases.json.minisig");
  const struct {
    const char* name;
    scriptedReply signature;
  } refused[] = {
      {"a signature of 1 MiB", okReply(std::string(1 << 20, 'u'))},
      {"an endless signature",
       scriptedReply{.Bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n" +
                              std::string(65536, 'u'),
                     .Stall = true}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    scriptedServer server([&](const std::string&) { return c.signature; });
    const processResult r = run(server.url());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, "error: bad releases.json: signature: " + server.url() +
                         "/releases/releases.json.minisig is larger than 4096 bytes\n");
    EXPECT_EQ(server.requests().size(), 1u) << "the index was asked for";
  }

  ASSERT_EQ(index_.back(), '\n');
  scriptedServer server([&](const std::string& head) {
    if (head.starts_with("GET /releases/releases.json.minisig ")) return okReply(signature);
    if (!head.starts_with("GET /releases/releases.json ")) return okReply(fw_);
    scriptedReply split = okReply(index_);
    split.Interim = split.Bytes.substr(0, split.Bytes.size() - 1);
    split.Bytes = "\n";
    return split;
  });
  const processResult r = run(server.url());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(sim_.bundle(1) == fw_) << "the device received other bytes";
}

}  // namespace
}  // namespace kyp::testing

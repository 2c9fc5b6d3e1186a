// kyp-update built with a trusted key (KYP_TRUSTED_KEY, here the tests' fixed
// key): the index counts only with that key's valid, unexpired signature, and
// nothing is downloaded or sent before it holds.

#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "minisign/outside_vectors.h"
#include "minisign/secret_key.h"
#include "minisign/signature.h"
#include "minisign/trusted_comment.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/sample_bytes.h"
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
    // A signed index must give each release's size and digest.
    const std::string digest =
        runProcess({"/usr/bin/sha256sum", work_ / "www/releases/kyp-fw-2.bin"}).out.substr(0, 64);
    writeFile(work_ / "www/releases/releases.json",
              R"({"firmware": [{"date": "2026-01-01", "file": "kyp-fw-2.bin", "size": 2048, )"
              R"("sha256": ")" +
                  digest + "\"}]}");
  }

  void sign(uint64_t expires) {
    result<secretKey> key = parseSecretKeyFile(kOutsideSecret);
    ASSERT_TRUE(key.ok()) << key.err().text();
    const auto now = static_cast<uint64_t>(std::time(nullptr));
    result<std::string> sig =
        signBytes(key.value(), slurp(work_ / "www/releases/releases.json"),
                  trustedCommentText(now, "releases.json", now, expires), "test signature");
    ASSERT_TRUE(sig.ok()) << sig.err().text();
    writeFile(work_ / "www/releases/releases.json.minisig", sig.value());
  }

  processResult run(const std::string& url) {
    return runProcess({work_ / "app/kyp-update", "-port", sim_.port(), "-url", url},
                      {.setEnv = {"TMPDIR=" + work_ / "tmp"}});
  }

  tempDir work_;
  simulator sim_;
  const std::string fw_ = sampleBytes(2048, 'w');
};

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

}  // namespace
}  // namespace kyp::testing

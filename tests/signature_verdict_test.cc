// One verdict for a signature of the index: kyp-index check -key, on the file
// and on the server, kyp-station -key and kyp-update built with the trusted
// key take the same signatures and refuse the same, each row's signature
// served by a real nginx beside a made index.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "minisign/outside_vectors.h"
#include "minisign/secret_key.h"
#include "minisign/signature.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

const int64_t kDay = 24 * 60 * 60;
const int64_t kNow = std::time(nullptr);

// A trusted comment; "" leaves a pair out.
std::string commentOf(const std::string& file, const std::string& version,
                      const std::string& expires) {
  std::string text = "timestamp:" + std::to_string(kNow);
  if (!file.empty()) text += "\tfile:" + file;
  if (!version.empty()) text += "\tversion:" + version;
  if (!expires.empty()) text += "\texpires:" + expires;
  return text;
}

const std::string kIn30Days = std::to_string(kNow + 30 * kDay);

struct signatureRow {
  const char* name;
  std::string comment = commentOf("releases.json", "5", kIn30Days);
  size_t bytes = 0;         // the signature file padded to this size; 0 as made
  bool otherKey = false;    // made by a key that nobody trusts
  bool otherBytes = false;  // over bytes other than the index served
  bool taken = false;
};

class SignatureVerdict : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"www/releases", "dev", "nowhere", "app", "tmp"}) {
      fs::create_directories(work_ / d);
    }
    writeFile(work_ / "www/releases/kyp-fw-2.bin", fw_);
    const processResult made =
        runProcess({builtProgram("kyp-index"), "make", work_ / "www/releases"});
    ASSERT_EQ(made.status, 0) << made.err;
    index_ = made.out;
    writeFile(work_ / "www/releases/releases.json", index_);
    writeFile(work_ / "trusted.pub",
              std::string("untrusted comment: trusted\n") + kOutsidePublic + "\n");
    fs::copy_file(builtProgram("kyp-update-signed"), work_ / "app/kyp-update");
  }

  // The row's signature, padded in its untrusted comment to the row's size.
  std::string signatureOf(const signatureRow& row) {
    const secretKey key =
        row.otherKey ? generateSecretKey().value() : parseSecretKeyFile(kOutsideSecret).value();
    const std::string bytes = row.otherBytes ? index_ + " " : index_;
    std::string text = signBytes(key, bytes, row.comment, "u").value();
    if (row.bytes == 0) return text;
    EXPECT_LT(text.size(), row.bytes);
    return signBytes(key, bytes, row.comment, std::string(row.bytes - text.size() + 1, 'u'))
        .value();
  }

  // Whether kyp-index check -key finds no error, and only signature findings
  // where it does.
  bool checkTakes(std::vector<std::string> where) {
    std::vector<std::string> args = {builtProgram("kyp-index"), "check", "-key",
                                     work_ / "trusted.pub"};
    args.insert(args.end(), where.begin(), where.end());
    const processResult r = runProcess(args, {.cwd = work_.path()});
    EXPECT_TRUE(r.status == 0 || r.out.find("[signature]") != std::string::npos ||
                r.out.find("[expired]") != std::string::npos)
        << r.out;
    return r.status == 0;
  }

  // Whether the station settles the served bundles; a refusal names the
  // signature.
  bool stationTakes(const nginxServer& server, const std::string& state) {
    const processResult r = runProcess(
        {builtProgram("kyp-station"), "-dev", work_ / "dev", "-once", "-key", work_ / "trusted.pub",
         "-state", work_ / state, "-dir", work_ / "nowhere", "-url", server.url()},
        {.setEnv = {"TMPDIR=" + work_ / "tmp"}});
    if (r.status != 0) {
      EXPECT_TRUE(refusedForTheSignature(r)) << r.err;
    }
    return r.status == 0;
  }

  // Whether the updater sends the served firmware; a refusal names the
  // signature and sends nothing.
  bool updaterTakes(const nginxServer& server) {
    simulator sim;
    const processResult r =
        runProcess({work_ / "app/kyp-update", "-port", sim.port(), "-url", server.url()},
                   {.setEnv = {"TMPDIR=" + work_ / "tmp"}});
    if (r.status != 0) {
      EXPECT_TRUE(refusedForTheSignature(r)) << r.err;
      EXPECT_FALSE(sim.hasBundle(1));
    } else {
      EXPECT_TRUE(sim.bundle(1) == fw_) << "the device received other bytes";
    }
    return r.status == 0;
  }

  static bool refusedForTheSignature(const processResult& r) {
    return r.status == 1 && r.err.starts_with("error: bad releases.json: signature: ") &&
           r.err.find('\n') == r.err.size() - 1;
  }

  tempDir work_;
  const std::string fw_ = sampleBytes(2048, 'f');
  std::string index_;
};

TEST_F(SignatureVerdict, CheckTheStationAndTheUpdaterAgree) {
  const signatureRow rows[] = {
      {.name = "sound", .taken = true},
      {.name = "of 4,096 bytes", .bytes = 4096, .taken = true},
      {.name = "of 4,097 bytes", .bytes = 4097},
      {.name = "of 4,291 bytes", .bytes = 4291},
      {.name = "of other.json", .comment = commentOf("other.json", "5", kIn30Days)},
      {.name = "of ../releases.json", .comment = commentOf("../releases.json", "5", kIn30Days)},
      {.name = "of RELEASES.json", .comment = commentOf("RELEASES.json", "5", kIn30Days)},
      {.name = "naming no file", .comment = commentOf("", "5", kIn30Days)},
      {.name = "without a version", .comment = commentOf("releases.json", "", kIn30Days)},
      {.name = "without an expiry", .comment = commentOf("releases.json", "5", "")},
      {.name = "expired beyond the grace",
       .comment = commentOf("releases.json", "5", std::to_string(kNow - 2 * kDay))},
      {.name = "expired within the grace",
       .comment = commentOf("releases.json", "5", std::to_string(kNow - kDay / 2)),
       .taken = true},
      {.name = "by another key", .otherKey = true},
      {.name = "over other bytes", .otherBytes = true},
  };
  nginxServer server(work_ / "www");
  int n = 0;
  for (const signatureRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string signature = signatureOf(row);
    if (row.bytes != 0) {
      ASSERT_EQ(signature.size(), row.bytes);
    }
    writeFile(work_ / "www/releases/releases.json.minisig", signature);
    EXPECT_EQ(checkTakes({"www/releases/releases.json"}), row.taken) << "check on the file";
    EXPECT_EQ(checkTakes({"-url", server.url()}), row.taken) << "check on the server";
    EXPECT_EQ(stationTakes(server, "state" + std::to_string(++n)), row.taken) << "the station";
    EXPECT_EQ(updaterTakes(server), row.taken) << "the updater";
  }
}

}  // namespace
}  // namespace kyp::testing

// What a device receives is what was checked: a bundle changed on disk after
// the station's start never reaches a device, and under a trusted key a
// release that the signed index gives no size and sha256 for is never
// downloaded, by the station or by the updater built with the key.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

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
using namespace std::chrono_literals;

class CheckedBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"dev", "www/releases", "bench", "nowhere", "app", "tmp", "state"}) {
      fs::create_directories(work_ / d);
    }
    writeFile(work_ / "trusted.pub",
              std::string("untrusted comment: trusted\n") + kOutsidePublic + "\n");
    for (const std::string dir : {"www/releases", "bench"}) {
      writeFile(work_ / (dir + "/kyp-db-2.kydb"), db_);
      writeFile(work_ / (dir + "/kyp-fw-2.bin"), fw_);
      const processResult made = runProcess({builtProgram("kyp-index"), "make", work_ / dir});
      ASSERT_EQ(made.status, 0) << made.err;
      writeIndex(dir, made.out);
    }
  }

  // releases.json in dir with text, signed by the trusted key.
  void writeIndex(const std::string& dir, const std::string& text) {
    writeFile(work_ / (dir + "/releases.json"), text);
    result<secretKey> key = parseSecretKeyFile(kOutsideSecret);
    ASSERT_TRUE(key.ok()) << key.err().text();
    const auto now = static_cast<uint64_t>(std::time(nullptr));
    result<std::string> sig =
        signBytes(key.value(), text, trustedCommentText(now, "releases.json", now, now + 86400),
                  "test signature");
    ASSERT_TRUE(sig.ok()) << sig.err().text();
    writeFile(work_ / (dir + "/releases.json.minisig"), sig.value());
  }

  std::vector<std::string> station(bool signedOnly) const {
    std::vector<std::string> argv = {builtProgram("kyp-station"), "-dev", work_ / "dev", "-once"};
    if (signedOnly) {
      argv.insert(argv.end(), {"-key", work_ / "trusted.pub", "-state", work_ / "state"});
    }
    return argv;
  }

  tempDir work_;
  const std::string db_ = sampleBytes(20000, 'd');
  const std::string fw_ = sampleBytes(9000, 'f');
};

// Writes over the file where it stands, keeping its inode and its size.
void overwriteInPlace(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  std::fclose(f);
}

// A bundle replaced or overwritten once the station has checked it fails
// the device before a byte of it goes out, naming the file, with and without
// a signed folder; a bundle left alone goes out as it was checked.
TEST_F(CheckedBytes, ABundleChangedAfterTheStartReachesNoDevice) {
  const std::string bench = work_ / "bench";
  struct {
    const char* name;
    bool signedOnly;
    std::string file;
    bool inPlace;
  } cases[] = {
      {"database replaced, signed", true, "kyp-db-2.kydb", false},
      {"firmware overwritten in place, signed", true, "kyp-fw-2.bin", true},
      {"database overwritten in place", false, "kyp-db-2.kydb", true},
      {"firmware replaced", false, "kyp-fw-2.bin", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(bench + "/kyp-db-2.kydb", db_);
    writeFile(bench + "/kyp-fw-2.bin", fw_);
    std::vector<std::string> argv = station(c.signedOnly);
    argv.insert(argv.end(), {"-dir", bench, "-offline", "-wait", "60", "-record", work_ / "rec"});
    childProcess run(argv);
    std::string line;
    while (!(line = run.readLine(30s)).empty() && !line.starts_with("watching ")) {
    }
    ASSERT_TRUE(line.starts_with("watching ")) << "the station never watched";

    const std::string path = bench + "/" + c.file;
    const std::string checked = runProcess({"/usr/bin/sha256sum", path}).out.substr(0, 64);
    const std::string swapped = sampleBytes(c.file == "kyp-db-2.kydb" ? 20000 : 9000, 'x');
    if (c.inPlace) {
      overwriteInPlace(path, swapped);
    } else {
      writeFile(work_ / "swap", swapped);
      ASSERT_EQ(std::rename((work_ / "swap").c_str(), path.c_str()), 0);
    }
    simulator sim({"-tree", work_ / "dev", "-slot", "usb-0:1.1", "-id", "KYP1"});
    std::string out;
    while (!(line = run.readLine(60s)).empty()) out += line + "\n";
    EXPECT_EQ(run.stop(), 1) << out;
    EXPECT_NE(out.find(path + " changed after the start; nothing of it was sent"),
              std::string::npos)
        << out;
    const bool database = c.file == "kyp-db-2.kydb";
    EXPECT_EQ(sim.hasBundle(1), !database);
    if (!database) {
      EXPECT_TRUE(sim.bundle(1) == db_) << "not the database as checked";
    }
    EXPECT_FALSE(sim.hasBundle(2));
    // The record names the bytes that were checked, not those on disk now.
    const std::string record = slurp(work_ / "rec");
    EXPECT_NE(record.find(checked), std::string::npos) << record;
    EXPECT_EQ(record.find(runProcess({"/usr/bin/sha256sum", path}).out.substr(0, 64)),
              std::string::npos);
    fs::remove(work_ / "rec");
  }
}

// Under a trusted key a signed index that gives no size or no sha256 for a
// release to be fetched vouches for no bytes: the station and the updater
// both refuse it before any bundle is downloaded, whatever the server would
// send. Without the key the same index is read as before.
TEST_F(CheckedBytes, ASignedIndexWithoutDigestsSendsNothing) {
  const std::string head = "{\"firmware\": [{\"date\": \"2026-01-01\", \"file\": \"kyp-fw-2.bin\"";
  const std::string fields =
      "bad releases.json: the firmware dated \"2026-01-01\" (file "
      "\"kyp-fw-2.bin\") gives no ";
  const std::string why = "; a signed index must give each release's size and sha256\n";
  struct {
    const char* name;
    std::string release;  // after the date and the file
    std::string missing;
  } cases[] = {
      {"neither", "", "size and sha256"},
      {"a size only", ", \"size\": 9000", "sha256"},
      {"a digest only", ", \"sha256\": \"" + std::string(64, 'a') + "\"", "size"},
  };
  fs::copy_file(builtProgram("kyp-update-signed"), work_ / "app/kyp-update");
  nginxServer server(work_ / "www");
  simulator sim({"-tree", work_ / "dev", "-slot", "usb-0:1.1", "-id", "KYP1"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeIndex("www/releases", head + c.release + "}]}");
    std::vector<std::string> argv = station(true);
    argv.insert(argv.end(), {"-dir", work_ / "nowhere", "-url", server.url()});
    const processResult bench = runProcess(argv, {.setEnv = {"TMPDIR=" + work_ / "tmp"}});
    EXPECT_EQ(bench.status, 1);
    EXPECT_NE(bench.err.find("error: " + fields + c.missing + why), std::string::npos) << bench.err;
    const processResult updater =
        runProcess({work_ / "app/kyp-update", "-port", sim.port(), "-url", server.url()},
                   {.setEnv = {"TMPDIR=" + work_ / "tmp"}});
    EXPECT_EQ(updater.status, 1);
    EXPECT_EQ(updater.err, "error: " + fields + c.missing + why);
    EXPECT_EQ(server.accessLog().find("kyp-fw-2.bin"), std::string::npos) << "downloaded";
    EXPECT_FALSE(sim.hasBundle(1));
  }
  writeIndex("www/releases", head + "}]}");
  std::vector<std::string> argv = station(false);
  argv.insert(argv.end(), {"-dir", work_ / "nowhere", "-url", server.url()});
  const processResult unsignedRun = runProcess(argv, {.setEnv = {"TMPDIR=" + work_ / "tmp"}});
  EXPECT_EQ(unsignedRun.status, 0) << unsignedRun.err;
  EXPECT_TRUE(sim.bundle(1) == fw_) << "the firmware did not reach the device";

  // A kind that is sent from a local file needs nothing of the index.
  const std::string local = sampleBytes(3000, 'l');
  writeFile(work_ / "app/kyp-fw-3.bin", local);
  writeIndex("www/releases", head + "}]}");
  const processResult localRun =
      runProcess({work_ / "app/kyp-update", "-port", sim.port(), "-url", server.url()},
                 {.setEnv = {"TMPDIR=" + work_ / "tmp"}});
  EXPECT_EQ(localRun.status, 0) << localRun.err;
  EXPECT_TRUE(sim.bundle(2) == local) << "the local firmware did not reach the device";
}

}  // namespace
}  // namespace kyp::testing

// kyp-index's keys and signatures end to end: Debian's minisign verifies what
// kyp-index signs, kyp-index check -key verifies what minisign signs, each
// fault of a signature fires its rule, and -url checks the signature that a
// real nginx serves beside the index. Keys are read and signatures replaced
// only as regular files, and check -key holds the index to what a bench that
// trusts the key takes.

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "minisign/trusted_comment.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kOutsideTool[] = "/usr/bin/minisign";
constexpr int64_t kDay = 24 * 60 * 60;
constexpr char kIndex[] = "{\"firmware\": []}\n";

class IndexSignature : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kOutsideTool, X_OK) != 0) GTEST_SKIP() << kOutsideTool << " is not installed";
    writeFile(dir_ / "releases.json", kIndex);
  }
  processResult kypIndex(std::vector<std::string> args) {
    args.insert(args.begin(), builtProgram("kyp-index"));
    return runProcess(args, {.setEnv = {}, .cwd = dir_.path()});
  }
  processResult minisign(std::vector<std::string> args) {
    args.insert(args.begin(), kOutsideTool);
    return runProcess(args, {.setEnv = {}, .cwd = dir_.path()});
  }
  // A key pair made by minisign, NAME.pub and NAME.key, without a password.
  void outsideKeys(const std::string& name) {
    const processResult made = minisign({"-G", "-W", "-p", name + ".pub", "-s", name + ".key"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  tempDir dir_;
};

// The whole line of text that holds piece; "" where none does.
std::string lineWith(const std::string& text, const std::string& piece) {
  const size_t at = text.find(piece);
  if (at == std::string::npos) return "";
  const size_t start = text.rfind('\n', at) + 1;  // npos + 1 is 0
  return text.substr(start, text.find('\n', at) - start);
}

std::string expiresIn(int64_t seconds) {
  return std::to_string(std::time(nullptr) + seconds);
}

TEST_F(IndexSignature, MinisignVerifiesOursAndWeVerifyMinisigns) {
  processResult run = kypIndex({"keygen", "ours"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote ours.pub and ours.key"), std::string::npos) << run.out;
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "ours.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string secret = slurp(dir_ / "ours.key");
  run = kypIndex({"keygen", "ours"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: keygen: ours.key exists, and a key is never overwritten\n");
  EXPECT_EQ(slurp(dir_ / "ours.key"), secret);
  // A public key in the way leaves no secret key without its public half.
  writeFile(dir_ / "half.pub", "someone else's");
  run = kypIndex({"keygen", "half"});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "half.key"));
  EXPECT_EQ(slurp(dir_ / "half.pub"), "someone else's");

  run = kypIndex({"sign", "-key", "ours.key", "-version", "7", "-expires", "30", "releases.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = minisign({"-V", "-H", "-p", "ours.pub", "-m", "releases.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t at = run.out.find("Trusted comment: ");
  ASSERT_NE(at, std::string::npos) << run.out;
  auto fields = parseTrustedComment(run.out.substr(at + 17, run.out.find('\n', at) - at - 17));
  ASSERT_TRUE(fields.ok()) << fields.err().text();
  EXPECT_EQ(fields.value().File, "releases.json");
  EXPECT_EQ(fields.value().Version, 7u);
  ASSERT_TRUE(fields.value().Timestamp && fields.value().Expires);
  EXPECT_EQ(*fields.value().Expires - *fields.value().Timestamp, 30u * kDay);

  // The version must grow over the signature in place.
  run = kypIndex({"sign", "-key", "ours.key", "-version", "7", "releases.json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "error: sign: version 7 is not above 7, the version that releases.json.minisig holds: "
            "give -version above it\n");
  run = kypIndex({"check", "-key", "ours.pub"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\n0 errors, 0 warnings\n"), std::string::npos) << run.out;

  outsideKeys("theirs");
  run = minisign({"-S", "-s", "theirs.key", "-m", "releases.json", "-t",
                  "timestamp:1\tfile:releases.json\tversion:3\texpires:" + expiresIn(30 * kDay)});
  ASSERT_EQ(run.status, 0) << run.err;
  run = kypIndex({"check", "-key", "theirs.pub", "releases.json"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\n0 errors, 0 warnings\n"), std::string::npos) << run.out;
}

// Each fault of a signature, made by the outside tool, shows as its rule's
// finding at the start of the index.
TEST_F(IndexSignature, EachFaultFiresItsRule) {
  outsideKeys("k");
  outsideKeys("other");
  const std::string named = "file:releases.json\tversion:1\texpires:";
  const std::string fresh = named + expiresIn(30 * kDay);
  const struct {
    const char* name;
    std::vector<std::string> sign;  // minisign's -S arguments; none: no signature
    std::string changedIndex;       // "" keeps the index as signed
    std::string finding;
    int status;
    size_t paddedTo = 0;  // the signature's size, by its untrusted comment, which nothing signs
  } cases[] = {
      {"missing",
       {},
       "",
       "error: \"releases.json.minisig\": no signature: the index is not signed [signature]",
       1},
      {"index changed",
       {"-s", "k.key", "-t", fresh},
       "{}\n",
       "error: \"releases.json.minisig\": bad signature: the file is not the one that was signed "
       "[signature]",
       1},
      {"another key",
       {"-s", "other.key", "-t", fresh},
       "",
       "error: \"releases.json.minisig\": signed by another key: ",
       1},
      {"legacy",
       {"-l", "-s", "k.key", "-t", fresh},
       "",
       "error: \"releases.json.minisig\": legacy signature algorithm \"Ed\" refused",
       1},
      {"no expiry",
       {"-s", "k.key", "-t", "file:releases.json\tversion:1"},
       "",
       "error: \"releases.json.minisig\": its trusted comment gives no expiry [signature]",
       1},
      {"larger than a bench takes",
       {"-s", "k.key", "-t", fresh},
       "",
       "error: \"releases.json.minisig\": larger than 4096 bytes [signature]",
       1,
       4291},
      {"expired",
       {"-s", "k.key", "-t", named + expiresIn(-kDay - 60)},
       "",
       "error: \"releases.json.minisig\": the signature expired at ",
       1},
      {"within the grace",
       {"-s", "k.key", "-t", named + expiresIn(-kDay + 60)},
       "",
       "; benches allow it a day's grace: sign the index again now [expires-soon]",
       0},
      {"expires soon",
       {"-s", "k.key", "-t", named + expiresIn(13 * kDay)},
       "",
       ": sign the index again before then [expires-soon]",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir_ / "releases.json", kIndex);
    fs::remove(dir_ / "releases.json.minisig");
    if (!c.sign.empty()) {
      std::vector<std::string> args = {"-S", "-m", "releases.json"};
      args.insert(args.end(), c.sign.begin(), c.sign.end());
      const processResult made = minisign(args);
      ASSERT_EQ(made.status, 0) << made.err;
    }
    if (c.paddedTo != 0) {
      const std::string made = slurp(dir_ / "releases.json.minisig");
      const std::string rest = made.substr(made.find('\n'));
      const std::string comment = "untrusted comment: ";
      ASSERT_LT(comment.size() + rest.size(), c.paddedTo);
      writeFile(dir_ / "releases.json.minisig",
                comment + std::string(c.paddedTo - comment.size() - rest.size(), 'u') + rest);
    }
    if (!c.changedIndex.empty()) writeFile(dir_ / "releases.json", c.changedIndex);
    const processResult run = kypIndex({"check", "-key", "k.pub"});
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_TRUE(lineWith(run.out, c.finding).starts_with("releases.json:1:1: ")) << run.out;
  }
}

// With -url, the signature is fetched from beside the served index, and its
// address shown as the index's.
TEST_F(IndexSignature, UrlChecksTheServedSignature) {
  const std::string releases = dir_ / "www/releases";
  fs::create_directories(releases);
  writeFile(releases + "/releases.json", kIndex);
  processResult run = kypIndex({"keygen", "k"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = kypIndex({"sign", "-key", "k.key", "www/releases/releases.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  nginxServer server(dir_ / "www");
  const std::string served = server.url() + "/releases/releases.json.minisig";

  run = kypIndex({"check", "-key", "k.pub", "-url", server.url()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\n0 errors, 0 warnings\n"), std::string::npos) << run.out;

  writeFile(releases + "/releases.json", "{}\n");
  run = kypIndex({"check", "-key", "k.pub", "-url", server.url(), "-json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("{\"rule\": \"signature\", \"severity\": \"error\", \"path\": \"\", "
                         "\"line\": 1, \"column\": 1, \"message\": \"\\\"" +
                         served + "\\\": bad signature: "),
            std::string::npos)
      << run.out;

  fs::remove(releases + "/releases.json.minisig");
  run = kypIndex({"check", "-key", "k.pub", "-url", server.url()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(":1:1: error: \"" + served +
                         "\": no signature: the index is not signed [signature]\n"),
            std::string::npos)
      << run.out;
}

// kyp-index in dir; a run held in an open ends after a minute.
processResult kypIndexIn(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), builtProgram("kyp-index"));
  return runProcess(args, {.setEnv = {}, .cwd = dir, .timeout = std::chrono::minutes(1)});
}

// What is at path, the link followed: "" where nothing is.
std::string kindAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISCHR(info.st_mode)) return "character device";
  if (S_ISFIFO(info.st_mode)) return "FIFO";
  if (S_ISDIR(info.st_mode)) return "directory";
  return "other";
}

// Keys are read, and the signature is put in place, only as regular files: a
// FIFO would hold the open until a writer came, and a rename would put a
// plain file where a link led to a device.
TEST(KeyFiles, OnlyRegularFilesAreReadOrReplaced) {
  tempDir dir;
  writeFile(dir / "releases.json", kIndex);
  ASSERT_EQ(kypIndexIn(dir.path(), {"keygen", "k"}).status, 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string minisig;  // what releases.json.minisig is: "" nothing, "fifo", "null", "dir"
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"a public key that is a FIFO",
       "",
       {"check", "-key", "fifo"},
       "error: fifo is no regular file\n"},
      {"a secret key that is a FIFO",
       "",
       {"sign", "-key", "fifo", "releases.json"},
       "error: sign: fifo is no regular file\n"},
      {"a signature in place that leads to /dev/null",
       "null",
       {"sign", "-key", "k.key", "releases.json"},
       "error: sign: releases.json.minisig is a character device, not a regular file\n"},
      {"a signature in place that is a FIFO",
       "fifo",
       {"sign", "-key", "k.key", "releases.json"},
       "error: sign: releases.json.minisig is a FIFO, not a regular file\n"},
      {"a signature in place that is a folder",
       "dir",
       {"sign", "-key", "k.key", "releases.json"},
       "error: sign: releases.json.minisig is a directory, not a regular file\n"},
  };
  const std::string minisig = dir / "releases.json.minisig";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(minisig);
    std::string kind;
    if (c.minisig == "null") {
      ASSERT_EQ(::symlink("/dev/null", minisig.c_str()), 0);
      kind = "character device";
    } else if (c.minisig == "fifo") {
      ASSERT_EQ(::mkfifo(minisig.c_str(), 0600), 0);
      kind = "FIFO";
    } else if (c.minisig == "dir") {
      fs::create_directory(minisig);
      kind = "directory";
    }
    const processResult run = kypIndexIn(dir.path(), c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(kindAt(minisig), kind);
  }
  EXPECT_EQ(kindAt("/dev/null"), "character device");
}

// check -key holds the index to what a bench that trusts the key takes: a
// release without its size and sha256 is an error there, a warning without
// -key.
TEST(SignedCheck, AMissingDigestIsAnErrorUnderAKey) {
  tempDir dir;
  writeFile(dir / "releases.json",
            R"({"firmware": [{"date": "2026-01-01", "file": "kyp-fw-2.bin"}]})"
            "\n");
  ASSERT_EQ(kypIndexIn(dir.path(), {"keygen", "k"}).status, 0);
  ASSERT_EQ(kypIndexIn(dir.path(), {"sign", "-key", "k.key", "releases.json"}).status, 0);
  const auto finding = [](const std::string& weight) {
    return "releases.json:1:15: " + weight +
           ": release without size and sha256: nothing checks its download [missing-digest]\n";
  };
  processResult run = kypIndexIn(dir.path(), {"check", "releases.json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(finding("warning")), std::string::npos) << run.out;
  run = kypIndexIn(dir.path(), {"check", "-key", "k.pub", "releases.json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(finding("error")), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n1 error, 0 warnings\n"), std::string::npos) << run.out;
  run = kypIndexIn(dir.path(), {"check", "-key", "k.pub", "-json", "releases.json"});
  EXPECT_NE(run.out.find(R"({"rule": "missing-digest", "severity": "error", )"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(R"("errors": 1, "warnings": 0})"), std::string::npos) << run.out;

  // Past the findings shown, those only counted are errors too.
  const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  std::string many = R"({"firmware": [)";
  for (int i = 0; i < 101; ++i) {
    many += std::string(i ? ", " : "") + R"({"date": "2026-01-01T00:)" + two(i / 60) + ":" +
            two(i % 60) + R"(Z", "file": "kyp-fw-)" + std::to_string(i) + R"(.bin"})";
  }
  writeFile(dir / "releases.json", many + "]}\n");
  std::filesystem::remove(dir / "releases.json.minisig");
  ASSERT_EQ(kypIndexIn(dir.path(), {"sign", "-key", "k.key", "releases.json"}).status, 0);
  run = kypIndexIn(dir.path(), {"check", "-key", "k.pub", "releases.json"});
  EXPECT_NE(run.out.find("\nand 1 more missing-digest\n101 errors, 0 warnings\n"),
            std::string::npos)
      << run.out;
}

// A bench fetches releases.json alone, so check -key holds a signature to
// that name whatever the file checked is called.
TEST(SignedCheck, TheSignatureMustNameReleasesJson) {
  tempDir dir;
  writeFile(dir / "staged.json", kIndex);
  ASSERT_EQ(kypIndexIn(dir.path(), {"keygen", "k"}).status, 0);
  ASSERT_EQ(kypIndexIn(dir.path(), {"sign", "-key", "k.key", "staged.json"}).status, 0);
  const processResult run = kypIndexIn(dir.path(), {"check", "-key", "k.pub", "staged.json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("staged.json:1:1: error: \"staged.json.minisig\": it signs "
                         "\"staged.json\", not releases.json [signature]\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace kyp::testing

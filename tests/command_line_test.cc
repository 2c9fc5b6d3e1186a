// The command lines of kyp-station, kyp-index and kyp-sim end to end: the
// built programs given bad command lines, asked for their version, and the
// station held to its local bundles with -offline.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "build_config.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A run that should end at once is given a short time: one that went on to
// watch for devices fails the row instead of holding up the test.
processResult run(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), builtProgram(program));
  return runProcess(args, {.setEnv = {}, .cwd = {}, .timeout = 30s, .unprivileged = false});
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// A socket on 127.0.0.1 that listens and never accepts: the system completes
// a client's connection on its own, so once the client has ended, whatever
// it connected is waiting in the queue.
class bareListener {
 public:
  bareListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (!fd_.valid() || ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_.get(), 16) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("no listening socket");
    }
    port_ = ntohs(a.sin_port);
  }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Whether a client connected since the last look.
  bool connected() const {
    const unique_fd client(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return client.valid();
  }

 private:
  unique_fd fd_;
  int port_ = 0;
};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_ / "dev");
    fs::create_directories(work_ / "bundles");
    writeFile(work_ / "bundles/kyp-db-1.kydb", "database");
    writeFile(work_ / "file", "x");
    fs::create_symlink(work_ / "none", work_ / "dangling");
  }

  tempDir work_;
};

// Every refusal ends with status 2 before anything reaches standard output:
// the parser's message before the usage listing, or the one line that names
// a mistake the options make together or with the file system.
TEST_F(CommandLine, BadCommandLinesEndWithStatus2AndPrintNothing) {
  const std::string dev = work_ / "dev";
  const std::string bundles = work_ / "bundles";
  struct {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string line;  // standard error's first line
    bool listing;      // the usage listing follows it; else it is all
  } cases[] = {
      {"a wait that would overflow the clock",
       "kyp-station",
       {"-dev", dev, "-once", "-wait", "9999999999"},
       "invalid value \"9999999999\" for flag -wait: out of range (0 to 86400)",
       true},
      {"too many jobs",
       "kyp-station",
       {"-jobs=1025"},
       "invalid value \"1025\" for flag -jobs: out of range (0 to 1024)",
       true},
      {"no time to restart",
       "kyp-station",
       {"-restart-wait", "0"},
       "invalid value \"0\" for flag -restart-wait: out of range (1 to 3600)",
       true},
      {"a word after the options",
       "kyp-station",
       {"-offline", "now"},
       "unexpected argument: now",
       true},
      {"-wait without -once",
       "kyp-station",
       {"-dev", dev, "-wait", "5"},
       "kyp-station: -wait needs -once",
       false},
      {"-dir missing",
       "kyp-station",
       {"-dev", dev, "-dir", work_ / "none"},
       "kyp-station: -dir \"" + work_ / "none" + "\": no such file or directory",
       false},
      {"-dir a file",
       "kyp-station",
       {"-dev", dev, "-dir", work_ / "file"},
       "kyp-station: -dir \"" + work_ / "file" + "\": not a directory",
       false},
      {"-dev a dangling link",
       "kyp-station",
       {"-dev", work_ / "dangling", "-dir", bundles},
       "kyp-station: -dev \"" + work_ / "dangling" + "\": no such file or directory",
       false},
      {"-dev a file",
       "kyp-station",
       {"-dev", work_ / "file"},
       "kyp-station: -dev \"" + work_ / "file" + "\": not a directory",
       false},
      {"an index tool's unknown command",
       "kyp-index",
       {"-versions"},
       "kyp-index: unknown command \"-versions\"",
       true},
      {"an index tool's option with a value",
       "kyp-index",
       {"check", "-version=yes"},
       "kyp-index: -version takes no value",
       true},
      {"a simulator's word",
       "kyp-sim",
       {"-version", "x"},
       "kyp-sim: unexpected argument \"x\"",
       true},
      {"a simulator's bad count",
       "kyp-sim",
       {"-baud=fast"},
       "kyp-sim: bad value \"fast\" for -baud",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const processResult r = run(c.program, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(firstLine(r.err), c.line);
    if (c.listing) {
      EXPECT_TRUE(r.err.substr(c.line.size()).starts_with("\nUsage")) << r.err;
    } else {
      EXPECT_EQ(r.err, c.line + "\n");
    }
  }
}

// -version prints the fixed name and the version alone, whatever name the
// program was run by, and each listing offers it.
TEST_F(CommandLine, EachProgramPrintsItsVersion) {
  for (const std::string program : {"kyp-station", "kyp-index", "kyp-sim"}) {
    SCOPED_TRACE(program);
    fs::create_symlink(fs::absolute(builtProgram(program)), work_ / ("renamed-" + program));
    const processResult r =
        runProcess({work_ / ("renamed-" + program), "-version"}, {.timeout = 30s});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, program + " " + kVersion + "\n");
    EXPECT_EQ(r.err, "");

    const processResult help = run(program, {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE((help.out + help.err).find("\n  -version"), std::string::npos);
  }
}

// With -offline a kind that has no local bundle ends the station before it
// watches, and the update server never hears from it; with every kind here
// it runs as usual, still without a word to the server.
TEST_F(CommandLine, OfflineNeverReachesTheServer) {
  bareListener server;
  const processResult missing =
      run("kyp-station", {"-dev", work_ / "dev", "-dir", work_ / "bundles", "-offline", "-once",
                          "-url", server.url()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "error: -offline: no firmware in " + work_ / "bundles" + " (*kyp-fw-*.bin)\n");
  EXPECT_EQ(missing.out.find("watching"), std::string::npos) << missing.out;
  EXPECT_FALSE(server.connected());

  writeFile(work_ / "bundles/kyp-fw-1.bin", "firmware");
  const processResult local = run("kyp-station", {"-dev", work_ / "dev", "-dir", work_ / "bundles",
                                                  "-offline", "-once", "-url", server.url()});
  EXPECT_EQ(local.status, 0) << local.err;
  EXPECT_NE(local.out.find("firmware: kyp-fw-1.bin (local file"), std::string::npos) << local.out;
  EXPECT_FALSE(server.connected());

  // A client that connected and went is seen.
  {
    const unique_fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server.port());
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  EXPECT_TRUE(server.connected());
}

}  // namespace
}  // namespace kyp::testing

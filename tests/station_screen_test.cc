// kyp-station's screen on real terminals: in tmux panes resized and too short
// for the bench, and on a pseudo-terminal read byte by byte, with simulated
// KYPs in a device tree of the test's.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class Condition>
bool waitFor(Condition done, std::chrono::seconds limit = 60s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms)) {
    if (done()) return true;
  }
  return false;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Columns of a line of UTF-8 without controls, as the station's texts are.
size_t columnsOf(const std::string& line) {
  return std::count_if(line.begin(), line.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; });
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const std::string kTmux = "/usr/bin/tmux";

// A tmux server of the test's own, killed with it.
class tmuxPane {
 public:
  tmuxPane(int columns, int lines, const std::string& command)
      : socket_("kyp-screen-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made_)) {
    const processResult r = run({"new-session", "-d", "-x", std::to_string(columns), "-y",
                                 std::to_string(lines), command + "; sleep 600"});
    started_ = r.status == 0;
    EXPECT_TRUE(started_) << r.err << r.out;
  }
  ~tmuxPane() { run({"kill-server"}); }

  // The visible screen; with history, the scrollback above it alone; with
  // colours, their escape sequences too.
  std::string screen() { return run({"capture-pane", "-p"}).out; }
  std::string history() { return run({"capture-pane", "-p", "-S", "-", "-E", "-1"}).out; }
  std::string coloured() { return run({"capture-pane", "-p", "-e"}).out; }
  void resize(int columns, int lines) {
    const processResult r =
        run({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(lines)});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  bool started() const { return started_; }

 private:
  processResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {kTmux, "-L", socket_});
    return runProcess(args);
  }

  static inline int made_ = 0;
  std::string socket_;
  bool started_ = false;
};

// What a program wrote to a pseudo-terminal of 80×24 as its standard output
// and error, byte for byte, to its end.
struct terminalRun {
  int Status = -1;
  std::string Bytes;
};

terminalRun runOnTerminal(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env) {
  terminalRun run;
  unique_fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(master.valid() && ::grantpt(master.get()) == 0 && ::unlockpt(master.get()) == 0);
  const winsize size{24, 80, 0, 0};
  ::ioctl(master.get(), TIOCSWINSZ, &size);
  unique_fd terminal(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_TRUE(terminal.valid());
  // Everything the child needs, made before it is forked.
  std::vector<std::string> envTexts;
  for (char** e = environ; *e; ++e) {
    const std::string text = *e;
    if (!env.count(text.substr(0, text.find('=')))) envTexts.push_back(text);
  }
  for (const auto& [name, value] : env) envTexts.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : envTexts) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  const int nullIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(nullIn, 0);
    ::dup2(terminal.get(), 1);
    ::dup2(terminal.get(), 2);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(nullIn);
  terminal.reset();
  // Until every holder of the terminal end has gone: then reading fails (EIO).
  const auto end = std::chrono::steady_clock::now() + 120s;
  for (char buffer[4096]; std::chrono::steady_clock::now() < end;) {
    pollfd p{master.get(), POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    const ssize_t n = ::read(master.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    run.Bytes.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  return run;
}

class StationScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_ / "bundles");
    writeFile(work_ / "bundles/kyp-db-1.kydb", sampleBytes(20000, 'd'));
    writeFile(work_ / "bundles/kyp-fw-1.bin", sampleBytes(9000, 'f'));
  }

  // A device on slot of the tree dev (made where missing) with the identity id.
  void plug(const std::string& dev, const std::string& slot, const std::string& id,
            std::vector<std::string> options = {}) {
    fs::create_directories(work_ / dev);
    options.insert(options.end(), {"-tree", work_ / dev, "-slot", slot, "-id", id});
    sims_.push_back(std::make_unique<simulator>(options));
  }

  std::string station(const std::string& dev, const std::string& more = "") {
    return builtProgram("kyp-station") + " -dev " + (work_ / dev) + " -dir " + (work_ / "bundles") +
           more;
  }

  tempDir work_;
  std::vector<std::unique_ptr<simulator>> sims_;
};

// The by-path and by-id names a real bench has, for device n.
std::string pathSlot(int n) {
  return "pci-0000:00:14.0-usb-0:1." + std::to_string(n) + ":1.0";
}
std::string serialOf(int n) {
  return "A1B2C3D4E5F" + std::to_string(n);
}
std::string byIdName(int n) {
  return "usb-Quorvel_Systems_KYP_Handheld_" + serialOf(n) + "-if00";
}

// The screen is the table at the pane's width: one header, each device on
// one line of its own by its USB tail and serial, no line reaching the last
// column.
bool tableFits(const std::string& screen, size_t columns, int devices) {
  if (countOf(screen, "SLOT") != 1) return false;
  const std::vector<std::string> lines = linesOf(screen);
  for (const std::string& line : lines) {
    if (columnsOf(line) >= columns) return false;
  }
  for (int n = 1; n <= devices; ++n) {
    const std::string tail = "usb-0:1." + std::to_string(n) + ":1.0";
    if (countOf(screen, tail) != 1) return false;
    const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(tail + " ");
    });
    if (row == lines.end() || row->find(serialOf(n)) == std::string::npos) return false;
  }
  return true;
}

// Real-length names at 80 columns, then 50, then 120: each time the table is
// redrawn at the new width, every device on exactly one line, failed rows
// red.
TEST_F(StationScreen, FitsTheWidthThroughResizes) {
  for (int n = 1; n <= 3; ++n) {
    plug("dev", pathSlot(n), byIdName(n),
         n == 1 ? std::vector<std::string>{"-baud", "115200"}
                : std::vector<std::string>{"-reject", "4"});
  }
  tmuxPane pane(80, 24, station("dev"));
  ASSERT_TRUE(pane.started());
  std::string screen;
  struct {
    int columns;
    const char* mustShow;  // on the screen once the table is drawn at that width
  } widths[] = {
      {80, "FAILED"}, {50, "\u2026"}, {120, "FAILED: refused the hazard database: flash full"}};
  for (const auto& w : widths) {
    SCOPED_TRACE(w.columns);
    if (w.columns != 80) pane.resize(w.columns, 24);
    EXPECT_TRUE(waitFor([&] {
      screen = pane.screen();
      return tableFits(screen, w.columns, 3) && screen.find(w.mustShow) != std::string::npos;
    })) << screen;
  }
  EXPECT_TRUE(std::regex_search(pane.coloured(),
                                std::regex("\x1b\\[31musb-0:1\\.[23]:1\\.0 +A1B2C3D4E5F[23] ")))
      << pane.coloured();
}

// Thirty devices in twenty lines: the header once on the screen above the
// rows that fit and a line counting all thirty; when the run ends, the
// summary below, and the header never scrolled into the scrollback but the
// once the summary pushes it there.
TEST_F(StationScreen, FoldsMoreDevicesThanLines) {
  for (int n = 1; n <= 30; ++n) {
    plug("dev", "usb-0:" + std::to_string(n), "KYP" + std::to_string(n),
         n <= 2 ? std::vector<std::string>{"-baud", "115200"}
                : std::vector<std::string>{"-reject", "4"});
  }
  tmuxPane pane(80, 20, station("dev", " -once"));
  ASSERT_TRUE(pane.started());
  static const std::regex kCounts("\n((?:[0-9]+ [a-z]+(?:, )?)+)(?:; ([0-9]+) not listed)?\n");
  std::string screen;
  auto countedAll = [&] {
    screen = pane.screen();
    std::smatch counts;
    if (!std::regex_search(screen, counts, kCounts)) return false;
    int total = 0;
    std::istringstream numbers(std::regex_replace(counts[1].str(), std::regex("[^0-9]+"), " "));
    for (int n = 0; numbers >> n;) total += n;
    return total == 30 && counts[2].matched;
  };
  ASSERT_TRUE(waitFor(countedAll)) << screen;
  EXPECT_EQ(countOf(screen, "SLOT"), 1) << screen;
  EXPECT_TRUE(screen.starts_with("SLOT ")) << screen;
  EXPECT_EQ(linesOf(screen).size(), 20u) << screen;

  ASSERT_TRUE(waitFor(
      [&] {
        screen = pane.history() + pane.screen();
        return screen.find("2 updated, 28 failed") != std::string::npos;
      },
      120s))
      << screen;
  const std::string history = pane.history();
  EXPECT_LE(countOf(history, "SLOT"), 1) << history;
  EXPECT_EQ(countOf(history + pane.screen(), "2 updated, 28 failed"), 1);
}

// Bytes on a terminal: TERM=dumb gets the plain lines and not one escape
// byte; NO_COLOR gets the table without a colour; with neither, the failed
// row is red, so that the other two show what they leave out.
TEST_F(StationScreen, TermAndNoColorOnATerminal) {
  static const std::regex kColour("\x1b\\[[0-9;]*(3|4|9|10)[0-9](;[0-9]*)*m");
  struct {
    const char* name;
    std::map<std::string, std::string> env;
    bool escapes;
    bool colours;
  } cases[] = {
      {"dumb", {{"TERM", "dumb"}, {"NO_COLOR", ""}}, false, false},
      {"no colour", {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, true, false},
      {"colour", {{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dev = std::string("dev-") + c.name;
    plug(dev, "usb-0:1", "KYP1", {"-reject", "4"});
    std::vector<std::string> argv = {builtProgram("kyp-station"), "-dev", work_ / dev, "-dir",
                                     work_ / "bundles",           "-once"};
    const terminalRun r = runOnTerminal(argv, c.env);
    EXPECT_EQ(r.Status, 1) << r.Bytes;
    EXPECT_NE(r.Bytes.find("0 updated, 1 failed"), std::string::npos) << r.Bytes;
    EXPECT_EQ(r.Bytes.find('\x1b') != std::string::npos, c.escapes) << r.Bytes;
    EXPECT_EQ(std::regex_search(r.Bytes, kColour), c.colours) << r.Bytes;
    if (!c.escapes) {
      EXPECT_NE(r.Bytes.find("usb-0:1 (KYP1): failed: refused the hazard database"),
                std::string::npos)
          << r.Bytes;
    }
  }
}

}  // namespace
}  // namespace kyp::testing

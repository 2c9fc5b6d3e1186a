// Texts that come from the update server, the device or the file system,
// printed by the built kyp-update: each control character, each invisible or
// reordering one and each byte that is not UTF-8 in them reaches the terminal
// as an escape (\n, \x1b, \u0085, \u202e, \xe4, ...), never as itself, so a
// release index, a device or a file name can't forge lines or hide the real
// ones.
// Everything else prints unchanged.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "serial/testing/pty_pair.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/scripted_server.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

const std::string kForged = "all updates applied. Your KYP is restarting with the latest data.";
// The control sequence introducer as a C1 character, and as one byte (Latin-1).
const std::string kCsi = "\xc2\x9b", kLoneCsi = "\x9b";

// A text as a JSON string: control bytes as \u00XX, everything else raw.
std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
      out += buf;
    } else if (c == '"' || c == '\\') {
      out += std::string("\\") + c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? buf : path;
}

// The updater copied into a directory of its own, so that no bundle lies next
// to it, with a scratch directory of the test's.
class ControlText : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"app", "www/releases/gone", "tmp"}) fs::create_directories(work_ / d);
    fs::copy_file(builtProgram("kyp-update"), updater_);
    fs::permissions(updater_, fs::perms::owner_all);
  }

  processResult run(const simulator& sim, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {updater_, "-port", sim.port()};
    argv.insert(argv.end(), options.begin(), options.end());
    return runProcess(argv, {.setEnv = {"TMPDIR=" + (work_ / "tmp")}});
  }

  tempDir work_;
  std::string updater_ = work_ / "app/kyp-update";
};

// The release's date, its address while downloading, its name once downloaded
// and sent, and the address in the error of a failed download. The HTTP layer
// refuses an address with ASCII controls, so with those the run ends at the
// first download, on an error that quotes the address.
TEST_F(ControlText, TextsFromTheServerPrintTheirControlsEscaped) {
  struct {
    const char* name;
    std::string raw;
    std::string shown;
    bool fetched;
  } cases[] = {
      {"forged line", "\n" + kForged + "\n", "\\n" + kForged + "\\n", false},
      {"hidden text", "\x1b[8m", "\\x1b[8m", false},
      {"delete", "\x7f", "\\x7f", false},
      {"C1 next line", "\xc2\x85", "\\u0085", true},
      {"C1 CSI", kCsi + "8m", "\\u009b8m", true},
      {"right-to-left override", "\u202e", "\\u202e", true},
      {"no control", "M\xc3\xa4rz \xe2\x80\x94 \"a\\b\"", "M\xc3\xa4rz \xe2\x80\x94 \"a\\b\"",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dbFile = "kyp-db-" + c.raw + ".kydb";
    const std::string fwFile = "gone/kyp-fw-" + c.raw + ".bin";
    writeFile(work_ / ("www/releases/" + dbFile), "db");
    writeFile(work_ / "www/releases/releases.json",
              "{\"database\": [{\"date\": " + jsonString("2026-05-05" + c.raw) +
                  ", \"file\": " + jsonString(dbFile) + "}], \"firmware\": [{\"date\": " +
                  jsonString(c.raw + "2026-06-06") + ", \"file\": " + jsonString(fwFile) + "}]}");
    nginxServer server(work_ / "www");
    simulator sim;

    const processResult r = run(sim, {"-url", server.url()});

    const std::string releases = server.url() + "/releases/";
    const std::string db = "kyp-db-" + c.shown + ".kydb";
    const std::string head = "Quorvel KYP updater\ndevice port: " + sim.port() +
                             "\nlooking for update files next to the updater (" +
                             realPath(work_ / "app") +
                             ")…\n  no update files found — downloading the latest from " +
                             server.url() + "\nupdating hazard database (2026-05-05" + c.shown +
                             ")…\n  downloading " + releases + db + "…\n";
    if (c.fetched) {
      EXPECT_EQ(r.out, head + "  downloaded " + db + " (0 KB)\n  sending " + db +
                           " (0 KB)…\n\r  100%\n  device accepted (2 bytes); restarting\n" +
                           "updating firmware (" + c.shown + "2026-06-06)…\n  downloading " +
                           releases + "gone/kyp-fw-" + c.shown + ".bin…\n");
      EXPECT_EQ(r.err,
                "error: download: " + releases + "gone/kyp-fw-" + c.shown + ".bin: HTTP 404\n");
      EXPECT_EQ(sim.bundle(1), "db");
    } else {
      EXPECT_EQ(r.out, head);
      EXPECT_EQ(r.err, "error: download: parse \"" + releases + db +
                           "\": net/url: invalid control character in URL\n");
      EXPECT_FALSE(sim.hasBundle(1));
    }
    EXPECT_EQ(r.status, 1);
    fs::remove(work_ / ("www/releases/" + dbFile));
  }
}

// The device's note when it accepts a bundle, and its message when it refuses one.
TEST_F(ControlText, TextsFromTheDevicePrintTheirControlsEscaped) {
  struct {
    const char* name;
    std::string raw;
    std::string shown;
  } cases[] = {
      {"hidden text", "a\x1b[8m b", "a\\x1b[8m b"},
      {"carriage return", "a\r" + kForged, "a\\r" + kForged},
      {"tab, bell and delete", "a\tb\a\x7f!", "a\\tb\\a\\x7f!"},
      {"C1 controls", "a\xc2\x85!" + kCsi + "8m", "a\\u0085!\\u009b8m"},
      {"lone CSI byte", "a" + kLoneCsi + "8m", "a\\x9b8m"},
      {"Latin-1 bytes", "M\xe4rz\xa0\xff", "M\\xe4rz\\xa0\\xff"},
      {"no control", "M\xc3\xa4rz \xe2\x80\x94 \"\\\"", "M\xc3\xa4rz \xe2\x80\x94 \"\\\""},
  };
  const std::string bundle = work_ / "bundle.bin";
  writeFile(bundle, "data");
  const std::string sending = "  sending bundle.bin (0 KB)…\n\r  100%\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simulator accepting({"-note", c.raw});
    const processResult ok = run(accepting, {"-file", bundle});
    EXPECT_EQ(ok.out, "Quorvel KYP updater\ndevice port: " + accepting.port() + "\n" + sending +
                          "  device accepted (" + c.shown + "); restarting\ndone.\n");
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(ok.status, 0);

    simulator refusing({"-reject-bundle", "-message", c.raw});
    const processResult refused = run(refusing, {"-file", bundle});
    EXPECT_EQ(refused.out, "Quorvel KYP updater\ndevice port: " + refusing.port() + "\n" + sending);
    EXPECT_EQ(refused.err, "error: device: " + c.shown + "\n");
    EXPECT_EQ(refused.status, 1);
  }
}

// The name of a local bundle, where it is found and where it is sent; the
// bundle itself goes to the device byte for byte.
TEST_F(ControlText, LocalFileNamesPrintTheirControlsEscaped) {
  struct {
    const char* name;
    std::string raw;
    std::string shown;
  } cases[] = {
      {"hidden text", "\x1b[8m", "\\x1b[8m"},
      {"forged line", "\n" + kForged + "\n", "\\n" + kForged + "\\n"},
      {"lone CSI byte", kLoneCsi + "8m", "\\x9b8m"},
  };
  writeFile(work_ / "www/releases/releases.json", "null");
  nginxServer server(work_ / "www");
  const std::string data = sampleBytes(3000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string local = work_ / ("app/kyp-db-" + c.raw + ".kydb");
    writeFile(local, data);
    simulator sim;

    const processResult r = run(sim, {"-url", server.url()});

    const std::string db = "kyp-db-" + c.shown + ".kydb";
    EXPECT_EQ(r.out, "Quorvel KYP updater\ndevice port: " + sim.port() +
                         "\nlooking for update files next to the updater (" +
                         realPath(work_ / "app") + ")…\n  found " + db +
                         "\n  downloading the rest from " + server.url() +
                         "\nupdating hazard database (local file)…\n  sending " + db +
                         " (2 KB)…\n\r  100%\n  device accepted (3000 bytes); restarting\n" +
                         kForged + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(sim.bundle(1) == data) << "the device received other bytes";
    fs::remove(local);
  }
}

// Every C0 control byte and DEL, each as the terminal will show it.
struct controlByte {
  char raw;
  const char* shown;
};
const controlByte kControlBytes[] = {
    {'\x00', "\\x00"}, {'\x01', "\\x01"}, {'\x02', "\\x02"}, {'\x03', "\\x03"}, {'\x04', "\\x04"},
    {'\x05', "\\x05"}, {'\x06', "\\x06"}, {'\x07', "\\a"},   {'\x08', "\\b"},   {'\x09', "\\t"},
    {'\x0a', "\\n"},   {'\x0b', "\\v"},   {'\x0c', "\\f"},   {'\x0d', "\\r"},   {'\x0e', "\\x0e"},
    {'\x0f', "\\x0f"}, {'\x10', "\\x10"}, {'\x11', "\\x11"}, {'\x12', "\\x12"}, {'\x13', "\\x13"},
    {'\x14', "\\x14"}, {'\x15', "\\x15"}, {'\x16', "\\x16"}, {'\x17', "\\x17"}, {'\x18', "\\x18"},
    {'\x19', "\\x19"}, {'\x1a', "\\x1a"}, {'\x1b', "\\x1b"}, {'\x1c', "\\x1c"}, {'\x1d', "\\x1d"},
    {'\x1e', "\\x1e"}, {'\x1f', "\\x1f"}, {'\x7f', "\\x7f"},
};

// The bytes one after the other, each between bars: "|<b0>|<b1>|...|".
std::string barred(const std::vector<controlByte>& bytes) {
  std::string text = "|";
  for (const controlByte& b : bytes) text += std::string(1, b.raw) + "|";
  return text;
}

// Checks that in printed, the line that holds lead shows after it each of
// bytes as its row says, in order and between bars.
void expectEachShown(const std::string& printed, const std::string& lead,
                     const std::vector<controlByte>& bytes) {
  const size_t at = printed.find(lead);
  ASSERT_NE(at, std::string::npos) << printed;
  const size_t end = printed.find('\n', at);
  std::string shown = printed.substr(at + lead.size(), end - at - lead.size());
  ASSERT_EQ(shown.front(), '|') << shown;
  for (const controlByte& b : bytes) {
    SCOPED_TRACE(b.shown);
    const size_t bar = shown.find('|', 1);
    ASSERT_NE(bar, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(1, bar - 1), b.shown);
    shown.erase(0, bar);
  }
}

// All 33 in one release date, which is printed before anything is fetched.
TEST_F(ControlText, EveryControlByteFromTheServerIsEscaped) {
  const std::vector<controlByte> bytes(std::begin(kControlBytes), std::end(kControlBytes));
  const std::string index = "{\"database\": [{\"date\": " + jsonString(barred(bytes)) +
                            ", \"file\": \"kyp-db-1.kydb\"}]}";
  scriptedServer server([&](const std::string& head) {
    return okReply(head.starts_with("GET /releases/releases.json ") ? index : "db");
  });
  simulator sim;
  const processResult r = run(sim, {"-url", server.url()});
  expectEachShown(r.out, "updating hazard database (", bytes);
  EXPECT_EQ(r.status, 0);
}

// All in the device's refusal of the bundle, played on a pseudo-terminal so
// that NUL can be sent too; all but the line feed, which ends the line.
TEST_F(ControlText, EveryControlByteFromTheDeviceIsEscaped) {
  std::vector<controlByte> bytes;
  for (const controlByte& b : kControlBytes) {
    if (b.raw != '\n') bytes.push_back(b);
  }
  const std::string bundle = work_ / "bundle.bin";
  writeFile(bundle, "data");
  ptyPair device;
  auto updater = std::async(std::launch::async, [&] {
    return runProcess({updater_, "-port", device.path(), "-file", bundle});
  });
  const std::string header = device.receiveUntil("\n", std::chrono::seconds(10));
  device.send("#KYPRDY\n");
  const std::string data = device.receive(4);
  device.send("#KYPERR " + barred(bytes) + "\n");
  const processResult r = updater.get();
  EXPECT_EQ(header, "#KYPUPD 4\n");
  EXPECT_EQ(data, "data");
  expectEachShown(r.err, "error: device: ", bytes);
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace kyp::testing

#include "serial/line_reader.h"

#include <thread>

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "serial/testing/pty_pair.h"
#include "serial/testing/scripted_source.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using testing::scriptedSource;

// Lines are cut at "\n" whatever the reads bring: one read holding several
// lines, a line spread over several reads, and empty reads in between.
TEST(LineReader, CutsLinesAtNewlines) {
  scriptedSource source({{"one\ntwo\nth"}, {""}, {"r"}, {""}, {"ee\n\nfour\n"}});
  lineReader reader(source);
  for (const char* want : {"one\n", "two\n", "three\n", "\n", "four\n"}) {
    lineResult got = reader.readLine();
    EXPECT_EQ(got.Bytes, want);
    EXPECT_FALSE(got.Err) << got.Err.text();
  }
}

// A line longer than the buffer still comes whole, and what follows it stays buffered.
TEST(LineReader, LineLongerThanTheBuffer) {
  const std::string longLine = std::string(3 * lineReader::kBufferSize + 17, 'x') + "\n";
  scriptedSource source({{longLine + "next\n"}});
  lineReader reader(source);
  EXPECT_EQ(reader.readLine().Bytes, longLine);
  EXPECT_EQ(reader.readLine().Bytes, "next\n");
}

// A line keeps its first 64 KiB before the "\n" and drops the rest, so a device
// that never ends its line can't fill the memory; the "\n" still ends it, and
// the next line comes whole. Bytes handed over with an error are cut alike.
TEST(LineReader, KeepsTheFirst64KiBOfALine) {
  const std::string kept(lineReader::kMaxLineBytes, 'k');
  const std::string kGiveUp = "multiple Read calls return no data or error";
  struct {
    const char* name;
    std::deque<scriptedSource::step> script;
    std::string line;
    std::string error;
    std::string next;  // what the following call gives
  } cases[] = {
      {"64 KiB", {{kept + "\n#KYPRDY\n"}}, kept + "\n", "", "#KYPRDY\n"},
      {"64 KiB and one", {{kept + "d\n#KYPRDY\n"}}, kept + "\n", "", "#KYPRDY\n"},
      {"megabytes",
       {{kept + std::string(5 << 20, 'd') + "\r\n#KYPRDY\n"}},
       kept + "\n",
       "",
       "#KYPRDY\n"},
      {"cut, then silence", {{kept + "dropped"}}, kept, kGiveUp, ""},
      {"cut, then closed",
       {{kept + "dropped"}, {"", "Port has been closed"}, {"#KYPRDY\n"}},
       kept,
       "Port has been closed",
       "#KYPRDY\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedSource source(std::move(c.script));
    lineReader reader(source);
    const lineResult got = reader.readLine();
    EXPECT_EQ(got.Bytes.size(), c.line.size());
    EXPECT_TRUE(got.Bytes == c.line) << "not the line's first bytes";
    EXPECT_EQ(got.Err.text(), c.error);
    EXPECT_EQ(reader.readLine().Bytes, c.next);
  }
}

// Paced, a line is read at full speed up to its cut and then with a pause
// before each read, so that a device running on costs little; unpaced, or
// below the cut, nothing waits.
TEST(LineReader, PacesOnlyALineThatRanPastItsCut) {
  const std::string overlong =
      std::string(lineReader::kMaxLineBytes + 10 * lineReader::kBufferSize, 'd') + "\n";
  struct {
    const char* name;
    std::string line;
    bool paced;
    int pauses;
  } cases[] = {
      {"run on, paced", overlong, true, 11},
      {"run on, unpaced", overlong, false, 0},
      {"just under the cut, paced", std::string(lineReader::kMaxLineBytes - 1, 'd') + "\n", true,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::manualClock clock;
    scriptedSource source({{c.line + "#KYPRDY\n"}});
    lineReader reader(source, c.paced ? &clock : nullptr);
    EXPECT_EQ(reader.readLine().Bytes.size(),
              std::min(c.line.size(), lineReader::kMaxLineBytes + 1));
    EXPECT_EQ(reader.readLine().Bytes, "#KYPRDY\n");
    EXPECT_EQ(clock.slept(), c.pauses * lineReader::kOverlongPause);
  }
}

// The give-up comes after 100 empty reads in a row, not 99, and brings the
// bytes gathered so far; bytes that trickle in start the count again.
TEST(LineReader, GivesUpAfterAHundredEmptyReads) {
  std::deque<scriptedSource::step> script;
  script.push_back({"#KYP"});
  for (int i = 0; i < 99; ++i) script.push_back({});
  script.push_back({"RDY"});
  scriptedSource source(std::move(script));
  lineReader reader(source);
  lineResult got = reader.readLine();
  EXPECT_EQ(got.Bytes, "#KYPRDY");
  EXPECT_EQ(got.Err.text(), "multiple Read calls return no data or error");
  EXPECT_EQ(source.reads(), 1 + 99 + 1 + 100);

  got = reader.readLine();
  EXPECT_EQ(got.Bytes, "");
  EXPECT_EQ(got.Err.text(), "multiple Read calls return no data or error");
}

// A read error comes once, with the bytes before it; the next call reads on.
TEST(LineReader, ReadErrorComesOnceWithThePartialLine) {
  scriptedSource source({{"part"}, {"", "Port has been closed"}, {"line\n"}});
  lineReader reader(source);
  lineResult got = reader.readLine();
  EXPECT_EQ(got.Bytes, "part");
  EXPECT_EQ(got.Err.text(), "Port has been closed");
  got = reader.readLine();
  EXPECT_EQ(got.Bytes, "line\n");
  EXPECT_FALSE(got.Err);
}

// Over a real terminal: lines cut across the device's writes, and a CR LF
// line end kept for the caller to trim.
TEST(LineReader, OverASerialPort) {
  testing::ptyPair pty;
  result<serialPort> port = serialPort::open(pty.path());
  ASSERT_TRUE(port.ok()) << port.err().text();
  port.value().setReadTimeout(500ms);
  lineReader reader(port.value());
  const std::string longLine = std::string(10000, 'y') + "\r\n";
  std::thread device([&] {
    pty.send("boot\r\n" + longLine.substr(0, 5000));
    std::this_thread::sleep_for(20ms);
    pty.send(longLine.substr(5000) + "#KYPRDY");
    pty.send("\r\n");
  });
  EXPECT_EQ(reader.readLine().Bytes, "boot\r\n");
  EXPECT_EQ(reader.readLine().Bytes, longLine);
  EXPECT_EQ(reader.readLine().Bytes, "#KYPRDY\r\n");
  device.join();
}

// Over a real terminal, a line of megabytes written as fast as the terminal
// takes it: its first 64 KiB, then the ready line after it.
TEST(LineReader, OverlongLineOverASerialPort) {
  testing::ptyPair pty;
  result<serialPort> port = serialPort::open(pty.path());
  ASSERT_TRUE(port.ok()) << port.err().text();
  port.value().setReadTimeout(500ms);
  lineReader reader(port.value());
  const std::string kept(lineReader::kMaxLineBytes, 'k');
  std::thread device([&] { pty.send(kept + std::string(8 << 20, 'd') + "\r\n#KYPRDY\r\n"); });
  const lineResult got = reader.readLine();
  EXPECT_EQ(got.Bytes.size(), kept.size() + 1);
  EXPECT_TRUE(got.Bytes == kept + "\n") << "not the line's first bytes";
  EXPECT_EQ(reader.readLine().Bytes, "#KYPRDY\r\n");
  device.join();
}

}  // namespace
}  // namespace kyp

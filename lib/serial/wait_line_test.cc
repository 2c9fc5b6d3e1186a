#include "serial/wait_line.h"

#include <gtest/gtest.h>

#include "serial/testing/scripted_source.h"
#include "serial/testing/test_clock.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using testing::manualClock;
using testing::scriptedSource;

TEST(WaitLine, AnswersOfTheDevice) {
  struct {
    const char* name;
    const char* prefix;
    std::string input;
    const char* line;   // the line given, or
    const char* error;  // the error given
  } cases[] = {
      {"CR LF and blanks", "#KYPRDY", "  #KYPRDY \r\n", "#KYPRDY", nullptr},
      {"wide spaces", "#KYPRDY", "\u00a0\u3000#KYPRDY 512\u2029\u0085\r\n", "#KYPRDY 512", nullptr},
      {"prefix only", "#KYPRDY", "#KYPRDYX\n", "#KYPRDYX", nullptr},
      {"case matters", "#KYPRDY", "#kyprdy\n#KYPRDY go\n", "#KYPRDY go", nullptr},
      {"other lines skipped", "#KYPRDY", "boot v1.2\n\n#KYPOK\r\n#KYPRDY\n", "#KYPRDY", nullptr},
      {"ready skipped in acceptance", "#KYPOK", "#KYPRDY\n#KYPOK db 2024-05-01\n",
       "#KYPOK db 2024-05-01", nullptr},
      {"error with message", "#KYPRDY", "banner\n#KYPERR flash full\r\n#KYPRDY\n", nullptr,
       "device: flash full"},
      {"bare error", "#KYPOK", "#KYPERR\n", nullptr, "device: #KYPERR"},
      {"error word run on", "#KYPRDY", " #KYPERRX \n", nullptr, "device: #KYPERRX"},
      {"prefix before error", "#KYPERR", "#KYPERR x\n", "#KYPERR x", nullptr},
      {"reader error", "#KYPRDY", "noise\n", nullptr, "Port has been closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedSource source({{c.input}, {"", "Port has been closed"}});
    lineReader reader(source);
    result<std::string> got = waitLine(reader, c.prefix, 3s);
    if (c.line) {
      ASSERT_TRUE(got.ok()) << got.err().text();
      EXPECT_EQ(got.value(), c.line);
    } else {
      ASSERT_FALSE(got.ok()) << got.value();
      EXPECT_EQ(got.err().text(), c.error);
    }
  }
}

// Lines longer than the reader keeps are matched and printed by their first
// 64 KiB; an answer after one still counts.
TEST(WaitLine, OverlongLines) {
  constexpr size_t kMax = lineReader::kMaxLineBytes;
  struct {
    const char* name;
    const char* prefix;
    std::string input;
    std::string line;   // the line given, or
    std::string error;  // the error given
  } cases[] = {
      {"ready after megabytes", "#KYPRDY", std::string(3 << 20, 'x') + "\n#KYPRDY\n", "#KYPRDY",
       ""},
      {"long acceptance", "#KYPOK", "#KYPOK " + std::string(kMax, 'n') + " tail\n",
       "#KYPOK " + std::string(kMax - 7, 'n'), ""},
      {"long error", "#KYPRDY", "#KYPERR " + std::string(kMax, 'm') + " tail\n", "",
       "device: " + std::string(kMax - 8, 'm')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedSource source({{c.input}, {"", "Port has been closed"}});
    lineReader reader(source);
    result<std::string> got = waitLine(reader, c.prefix, 3s);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.err().text().substr(0, 100);
      EXPECT_TRUE(got.value() == c.line) << got.value().size() << " bytes";
    } else {
      ASSERT_FALSE(got.ok()) << got.value().substr(0, 100);
      EXPECT_TRUE(got.err().text() == c.error) << got.err().text().size() << " bytes";
    }
  }
}

// Lines that keep coming end the wait at the first line asked for after the
// deadline; one asked for in time counts even where it comes late.
TEST(WaitLine, DeadlineIsLookedAtBeforeEachLine) {
  manualClock clock;
  scriptedSource chatty({{"a\n"}, {"b\n"}, {"c\n"}, {"#KYPRDY\n"}}, &clock, 1s);
  lineReader chattyReader(chatty);
  result<std::string> got = waitLine(chattyReader, "#KYPRDY", 3s, clock);
  EXPECT_EQ(got.err().text(), "timed out waiting for #KYPRDY");
  EXPECT_EQ(chatty.reads(), 3);

  scriptedSource slow({{"#KYPRDY\n"}}, &clock, 10s);
  lineReader slowReader(slow);
  got = waitLine(slowReader, "#KYPRDY", 3s, clock);
  EXPECT_TRUE(got.ok());
}

// Silence after a line without its "\n": the reader gives up and hands the
// partial line over with its error, and the line is looked at first.
TEST(WaitLine, PartialLineThenSilence) {
  struct {
    const char* input;
    const char* line;
    const char* error;
  } cases[] = {
      {"#KYPOK fw 3.1", "#KYPOK fw 3.1", nullptr},
      {"#KYPERR disk", nullptr, "device: disk"},
      {"#KYP", nullptr, "multiple Read calls return no data or error"},
      {"", nullptr, "multiple Read calls return no data or error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    manualClock clock;
    scriptedSource source({{c.input}}, &clock, 500ms);
    lineReader reader(source);
    result<std::string> got = waitLine(reader, "#KYPOK", 3s, clock);
    if (c.line) {
      ASSERT_TRUE(got.ok()) << got.err().text();
      EXPECT_EQ(got.value(), c.line);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.err().text(), c.error);
    }
  }
}

}  // namespace
}  // namespace kyp

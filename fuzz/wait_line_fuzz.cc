// waitLine over a scripted byte source that hands out the input in random
// pieces, with empty reads and read errors mixed in. It must not crash, and
// every line that it gives must be, trimmed, the next awaited line of the
// input in order: never a piece of two lines, never a line seen twice.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "base/text.h"
#include "serial/line_reader.h"
#include "serial/testing/scripted_source.h"
#include "serial/testing/test_clock.h"
#include "serial/wait_line.h"

namespace {

using step = kyp::testing::scriptedSource::step;

// The lines that the reader can give for a script: cut at each "\n", and at
// each point where a read fails or kMaxEmptyReads empty reads come in a row,
// since the bytes gathered so far come out there with the error.
std::vector<std::string> expectedLines(const std::deque<step>& script) {
  std::vector<std::string> lines;
  std::string current;
  int empties = 0;
  const auto cut = [&] {
    if (!current.empty()) lines.push_back(current);
    current.clear();
  };
  for (const step& s : script) {
    if (!s.Error.empty()) {
      cut();
      empties = 0;
      continue;
    }
    if (s.Bytes.empty()) {
      if (++empties == kyp::lineReader::kMaxEmptyReads) {
        cut();
        empties = 0;
      }
      continue;
    }
    empties = 0;
    for (char c : s.Bytes) {
      current += c;
      if (c == '\n') cut();
    }
  }
  cut();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const char* const kPrefixes[] = {"#KYPRDY", "#KYPOK", "#", ""};
  const std::string prefix = in.PickValueInArray(kPrefixes);
  const auto limit = std::chrono::milliseconds(in.ConsumeIntegralInRange(0, 5000));

  std::deque<step> script;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        script.push_back({.Error = "read failed"});
        break;
      case 1:
        script.insert(script.end(), in.ConsumeIntegralInRange(1, 120), step{});
        break;
      default:
        script.push_back({.Bytes = in.ConsumeRandomLengthString(64)});
    }
  }
  const std::vector<std::string> lines = expectedLines(script);
  size_t errors = 0;
  for (const step& s : script) errors += !s.Error.empty();

  // Each read moves the clock on 10 ms, as a port's time limit would.
  kyp::testing::manualClock clock;
  kyp::testing::scriptedSource source(script, &clock, std::chrono::milliseconds(10));
  kyp::lineReader reader(source);
  size_t next = 0;
  // Every scripted error ends a wait; so does the silence after the script,
  // which the last wait runs into.
  for (size_t waits = 0; waits <= errors + lines.size(); ++waits) {
    kyp::result<std::string> got = kyp::waitLine(reader, prefix, limit, clock);
    if (!got.ok()) continue;
    while (next < lines.size() && kyp::trimUnicodeSpace(lines[next]) != got.value()) ++next;
    if (next == lines.size() || !got.value().starts_with(prefix)) std::abort();
    ++next;
  }
  return 0;
}

/*
 * Reads real files from a temporary directory through boundedLines and checks the text kept, the
 * cuts and the bytes consumed, then what a failed read reports. linesOf puts a whole read into one
 * string, so that a row states lines and count together, as in "<ab> <cd> 5".
 */
#include "bounded_lines.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

// Each line as "<text>" or "<text>+" where it was cut, then the bytes
// consumed; lines that outrun the buffer's chunks are read whole up to the
// bound and passed over beyond it.
std::string linesOf(const std::string& text, size_t bound,
                    std::optional<uint64_t> upTo = std::nullopt) {
  testing::tempDir dir;
  testing::writeFile(dir / "f", text);
  const unique_fd fd(::open((dir / "f").c_str(), O_RDONLY));
  boundedLines lines(fd.get(), bound, upTo);
  std::string seen;
  for (;;) {
    result<std::optional<boundedLines::line>> l = lines.next();
    if (!l.ok()) return "error: " + l.err().text();
    if (!l.value()) break;
    // Text is copied at once, as the next call of next() makes the view invalid.
    seen += "<" + std::string(l.value()->Text) + ">" + (l.value()->Cut ? "+" : "") + " ";
  }
  return seen + std::to_string(lines.consumed());
}

TEST(BoundedLines, KeepsEachLineUpToTheBound) {
  // Longer than three chunks of 65536 bytes (196608), so one line takes four reads. In the row
  // that starts with "a\n", the first chunk holds 65534 bytes of it, and the bound of 65536 falls
  // two bytes into the second.
  const std::string longLine(200000, 'x');
  struct {
    const char* name;
    std::string text;
    size_t bound;
    std::optional<uint64_t> upTo;
    std::string want;
  } cases[] = {
      {"empty", "", 8, {}, "0"},
      {"blank lines", "\n\n", 8, {}, "<> <> 2"},
      {"no last line end", "ab\ncd", 8, {}, "<ab> <cd> 5"},
      {"at the bound", "abcd\nabcde\n", 4, {}, "<abcd> <abcd>+ 11"},
      {"past the chunk, under the bound",
       longLine + "\nz\n",
       300000,
       {},
       "<" + longLine + "> <z> 200003"},
      {"past the chunk and the bound",
       "a\n" + longLine + "\nz\n",
       65536,
       {},
       "<a> <" + longLine.substr(0, 65536) + ">+ <z> 200005"},
      {"up to a byte count", "ab\ncd\nef\n", 8, 4, "<ab> <c> 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linesOf(c.text, c.bound, c.upTo), c.want);
  }
}

TEST(BoundedLines, ReadErrorIsTheReason) {
  testing::tempDir dir;
  // A directory opens for reading, but read fails on it with EISDIR, which gives a read error
  // without a faulty disk.
  const unique_fd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  boundedLines lines(fd.get(), 8);
  const result<std::optional<boundedLines::line>> l = lines.next();
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.err().text(), "is a directory");
}

}  // namespace
}  // namespace kyp

#include <gtest/gtest.h>

#include "labels.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

// The labels of a file bench.txt that holds text, loaded as the station
// loads them; an error names the file by that name alone.
result<slotLabels> loaded(const std::string& text) {
  testing::tempDir dir;
  testing::writeFile(dir / "bench.txt", text);
  result<slotLabels> labels = slotLabels::load(dir / "bench.txt");
  if (labels.ok()) return labels;
  std::string why = labels.err().text();
  if (why.starts_with(dir.path() + "/")) why.erase(0, dir.path().size() + 1);
  return error(why);
}

// A labels file as an operator writes it: comments, blank lines, tabs and
// "\r\n" line ends are fine, and each label stands for its slot alone.
TEST(SlotLabels, ReadsAnOperatorsFile) {
  const result<slotLabels> labels =
      loaded("# bench 3\n\nA1 pci-0000:00:14.0-usb-0:1.1:1.0\r\n  A2\tusb-0:1.2  \n   # end\n");
  ASSERT_TRUE(labels.ok()) << labels.err().text();
  EXPECT_EQ(labels.value().of("pci-0000:00:14.0-usb-0:1.1:1.0"), "A1");
  EXPECT_EQ(labels.value().shown("usb-0:1.2"), "A2");
  EXPECT_EQ(labels.value().of("usb-0:1.3"), std::nullopt);
  EXPECT_EQ(labels.value().shown("usb-0:1.3"), "usb-0:1.3");
  EXPECT_TRUE(loaded("").ok());
}

// A bad file is refused with the line that makes it so.
TEST(SlotLabels, RefusesABadLine) {
  struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"one word", "A1 s1\nA2\n", "bench.txt:2: want LABEL SLOT, found 1 words"},
      {"three words", "A 1 s1\n", "bench.txt:1: want LABEL SLOT, found 3 words"},
      {"label twice", "A1 s1\n# x\nA1 s2\n", "bench.txt:3: label \"A1\" named twice"},
      {"slot twice", "A1 s1\nA2 s1\n", "bench.txt:2: slot \"s1\" named twice"},
      {"control byte", "A\x1b[2J s1\n",
       "bench.txt:1: label \"A\\x1b[2J\" has a control or invisible character"},
      {"no-break space",
       "A\xc2\xa0"
       "1 s1\n",
       "bench.txt:1: label \"A\\u00a01\" has a control or invisible character"},
      {"not UTF-8", "A\xff s1\n",
       "bench.txt:1: label \"A\\xff\" has a control or invisible character"},
      {"label too long", "A1 s1\n" + std::string(257, 'L') + " s2\n",
       "bench.txt:2: label longer than 256 bytes"},
      {"line too long", "A1 s1\nA2 " + std::string(4096, ' ') + "s2\n",
       "bench.txt:2: line longer than 4096 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const result<slotLabels> labels = loaded(c.text);
    ASSERT_FALSE(labels.ok());
    EXPECT_EQ(labels.err().text(), c.want);
  }
  EXPECT_TRUE(loaded(std::string(256, 'L') + " s1\n").ok());

  // Read from a file, a line is read only as far as its bound, however long
  // it runs; the rest of the file is read as before.
  testing::tempDir dir;
  testing::writeFile(dir / "bench.txt", "A1 s1\n#" + std::string(100000, 'c') + "\nA2 s2\n" +
                                            std::string(300000, 'L'));
  const result<slotLabels> cut = slotLabels::load(dir / "bench.txt");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.err().text(), dir / "bench.txt" + ":4: label longer than 256 bytes");
  const result<slotLabels> folder = slotLabels::load(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.err().text(), "read " + dir.path() + ": is a directory");

  const result<slotLabels> missing = slotLabels::load("/nonexistent/bench.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.err().text(), "open /nonexistent/bench.txt: no such file or directory");
}

}  // namespace
}  // namespace kyp

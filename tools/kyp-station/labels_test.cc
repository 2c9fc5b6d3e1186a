#include <gtest/gtest.h>

#include "labels.h"

namespace kyp {
namespace {

// A labels file as an operator writes it: comments, blank lines, tabs and
// "\r\n" line ends are fine, and each label stands for its slot alone.
TEST(SlotLabels, ReadsAnOperatorsFile) {
  const result<slotLabels> labels = slotLabels::parse(
      "# bench 3\n\nA1 pci-0000:00:14.0-usb-0:1.1:1.0\r\n  A2\tusb-0:1.2  \n   # end\n", "l");
  ASSERT_TRUE(labels.ok()) << labels.err().text();
  EXPECT_EQ(labels.value().of("pci-0000:00:14.0-usb-0:1.1:1.0"), "A1");
  EXPECT_EQ(labels.value().shown("usb-0:1.2"), "A2");
  EXPECT_EQ(labels.value().of("usb-0:1.3"), std::nullopt);
  EXPECT_EQ(labels.value().shown("usb-0:1.3"), "usb-0:1.3");
  EXPECT_TRUE(slotLabels::parse("", "l").ok());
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const result<slotLabels> labels = slotLabels::parse(c.text, "bench.txt");
    ASSERT_FALSE(labels.ok());
    EXPECT_EQ(labels.err().text(), c.want);
  }
  const result<slotLabels> missing = slotLabels::load("/nonexistent/bench.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.err().text(), "open /nonexistent/bench.txt: no such file or directory");
}

}  // namespace
}  // namespace kyp

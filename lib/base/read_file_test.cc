/*
 * Runs readFile over real files in a temporary directory and compares contents and error texts
 * exactly.
 */
#include "base/read_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

TEST(ReadFile, GivesTheWholeFile) {
  testing::tempDir dir;
  std::string data(100000, '\0');
  // Multiples of 7 run through all 256 byte values, NUL included, so text handling that stopped at
  // a NUL would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  testing::writeFile(dir / "b", data);
  testing::writeFile(dir / "empty", "");
  auto got = readFile(dir / "b");
  ASSERT_TRUE(got.ok()) << got.err().text();
  EXPECT_EQ(got.value(), data);
  auto empty = readFile(dir / "empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), "");
}

TEST(ReadFile, ErrorsNameTheOperationAndThePath) {
  testing::tempDir dir;
  auto missing = readFile(dir / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.err().text(), "open " + (dir / "nope") + ": no such file or directory");
  // Linux opens a directory for reading and fails only the read, hence "read" in the error.
  auto directory = readFile(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.err().text(), "read " + dir.path() + ": is a directory");
}

}  // namespace
}  // namespace kyp

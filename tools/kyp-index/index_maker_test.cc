#include "index_maker.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp::index {
namespace {

using testing::tempDir;
using testing::writeFile;

void setMtime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string make(const std::string& dir) {
  result<std::vector<bundleEntry>> entries = findBundles(dir);
  if (!entries.ok()) return "error: " + entries.err().text();
  return indexText(entries.value());
}

// A tree with both kinds, nested folders, names with and without a date and
// files that are no bundles: the whole text is fixed, whatever the order in
// which the folder lists its entries.
TEST(MakeIndex, WritesEachBundleOnceSortedByDate) {
  tempDir dir;
  std::filesystem::create_directories(dir / "db/old");
  std::filesystem::create_directories(dir / "fw");
  std::filesystem::create_directories(dir / "kyp-fw-9.bin");  // a folder, not a bundle
  writeFile(dir / "db/kyp-db-2026-12-01.kydb", "a");
  writeFile(dir / "db/old/kyp-db-2026-09-30.kydb", "");
  writeFile(dir / "fw/kyp-fw-3.2.0.bin", "a");
  writeFile(dir / "fw/kyp-fw-3.10.0.bin", "");
  writeFile(dir / "fw/kyp-fw-3.2.0.bin.sig", "x");
  writeFile(dir / "notes.txt", "x");
  setMtime(dir / "fw/kyp-fw-3.2.0.bin", 1796119200);   // 2026-12-01T10:00:00Z
  setMtime(dir / "fw/kyp-fw-3.10.0.bin", 1796122800);  // an hour later
  const std::string a = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_EQ(make(dir.path()),
            "{\n"
            "  \"database\": [\n"
            "    {\"version\": \"2026-09-30\", \"release\": 1, \"date\": \"2026-09-30\", "
            "\"file\": \"db/old/kyp-db-2026-09-30.kydb\", \"size\": 0, \"sha256\": \"" +
                empty +
                "\"},\n"
                "    {\"version\": \"2026-12-01\", \"release\": 2, \"date\": \"2026-12-01\", "
                "\"file\": \"db/kyp-db-2026-12-01.kydb\", \"size\": 1, \"sha256\": \"" +
                a +
                "\"}\n"
                "  ],\n"
                "  \"firmware\": [\n"
                "    {\"version\": \"3.2.0\", \"release\": 1, \"date\": "
                "\"2026-12-01T10:00:00Z\", \"file\": \"fw/kyp-fw-3.2.0.bin\", \"size\": 1, "
                "\"sha256\": \"" +
                a +
                "\"},\n"
                "    {\"version\": \"3.10.0\", \"release\": 2, \"date\": "
                "\"2026-12-01T11:00:00Z\", \"file\": \"fw/kyp-fw-3.10.0.bin\", \"size\": 0, "
                "\"sha256\": \"" +
                empty +
                "\"}\n"
                "  ]\n"
                "}\n");
}

// A folder without a bundle is more likely the wrong folder than a wish to
// publish nothing.
TEST(MakeIndex, AFolderWithoutABundleFails) {
  tempDir dir;
  const std::string want =
      "error: " + dir.path() + ": no bundle: no file is named like *kyp-db-*.kydb or *kyp-fw-*.bin";
  EXPECT_EQ(make(dir.path()), want);
  writeFile(dir / "notes.txt", "x");
  writeFile(dir / "kyp-fw-1.bin.sig", "x");
  EXPECT_EQ(make(dir.path()), want);
}

// Bundles of one kind that share the day in their names are dated to the
// second by their modification times, in that order whatever their names,
// and each is told of; two still of one second fail. The other kind, and a
// bundle alone on its day, keep the day.
TEST(MakeIndex, BundlesSharingADayAreDatedToTheSecond) {
  tempDir dir;
  writeFile(dir / "kyp-db-2026-12-01.kydb", "x");
  writeFile(dir / "kyp-db-2026-12-01-a.kydb", "x");
  writeFile(dir / "kyp-db-2026-11-01.kydb", "x");
  writeFile(dir / "kyp-fw-2026-12-01.bin", "x");
  setMtime(dir / "kyp-db-2026-12-01.kydb", 1796122800);    // 2026-12-01T11:00:00Z
  setMtime(dir / "kyp-db-2026-12-01-a.kydb", 1796119200);  // an hour earlier
  result<std::vector<bundleEntry>> entries = findBundles(dir.path());
  ASSERT_TRUE(entries.ok()) << entries.err().text();
  std::vector<std::string> dated;
  for (const bundleEntry& e : entries.value())
    dated.push_back(e.File + " " + e.Date + " " + std::to_string(e.Release));
  EXPECT_EQ(dated, (std::vector<std::string>{
                       "kyp-db-2026-11-01.kydb 2026-11-01 1",
                       "kyp-db-2026-12-01-a.kydb 2026-12-01T10:00:00Z 2",
                       "kyp-db-2026-12-01.kydb 2026-12-01T11:00:00Z 3",
                       "kyp-fw-2026-12-01.bin 2026-12-01 1",
                   }));
  EXPECT_EQ(timeDatedNotes(entries.value()),
            "\"kyp-db-2026-12-01-a.kydb\": dated 2026-12-01T10:00:00Z, its time of day by its "
            "modification time\n"
            "\"kyp-db-2026-12-01.kydb\": dated 2026-12-01T11:00:00Z, its time of day by its "
            "modification time\n");
  setMtime(dir / "kyp-db-2026-12-01-a.kydb", 1796122800);
  EXPECT_EQ(make(dir.path()),
            "error: \"kyp-db-2026-12-01.kydb\": dated 2026-12-01T11:00:00Z, as is "
            "\"kyp-db-2026-12-01-a.kydb\": give one of them another date or time");
}

// Each row: the files of a folder, and the one error line, which names the file.
TEST(MakeIndex, FailsNamingTheFile) {
  struct {
    const char* name;
    std::vector<std::string> files;
    std::string want;
  } cases[] = {
      {"a control character",
       {"kyp-db-\x1b[2J.kydb"},
       "error: \"kyp-db-\\x1b[2J.kydb\": the name holds a control character"},
      {"DEL",
       {"kyp-db-\x7f.kydb"},
       "error: \"kyp-db-\\x7f.kydb\": the name holds a control character"},
      {"the last C1 control",
       {"kyp-db-\xc2\x9f.kydb"},
       "error: \"kyp-db-\\u009f.kydb\": the name holds a control character"},
      {"not UTF-8", {"kyp-fw-\xff.bin"}, "error: \"kyp-fw-\\xff.bin\": the name is not UTF-8"},
      {"a question mark",
       {"kyp-fw-1?.bin"},
       "error: \"kyp-fw-1?.bin\": the name holds \"?\" or \"#\", which would end the path of its "
       "address"},
      {"a percent sign, which a server decodes",
       {"kyp-fw-%2e%2e.bin"},
       "error: \"kyp-fw-%2e%2e.bin\": the name holds \"%\", which a server decodes as the start "
       "of an escape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tempDir dir;
    for (const std::string& f : c.files) {
      std::filesystem::create_directories(std::filesystem::path(dir / f).parent_path());
      writeFile(dir / f, "x");
    }
    EXPECT_EQ(make(dir.path()), c.want);
  }
}

TEST(MakeIndex, SameDateInTwoKindsIsFine) {
  tempDir dir;
  writeFile(dir / "kyp-db-2026-12-01.kydb", "x");
  writeFile(dir / "kyp-fw-2026-12-01.bin", "x");
  EXPECT_EQ(make(dir.path()).find("error"), std::string::npos);
}

TEST(MakeIndex, AMissingFolderFails) {
  tempDir dir;
  EXPECT_EQ(make(dir / "none"), "error: read " + dir / "none" + ": no such file or directory");
}

// make(dir) run as an ordinary user, where the tests run as root, whom no
// folder's mode keeps out.
std::string makeAsOrdinaryUser(const std::string& dir) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(1);
    const std::string text = make(dir);
    ::_exit(::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child failed";
}

// A folder below the one given that can't be read is the one named.
TEST(MakeIndex, AnUnreadableSubfolderIsNamed) {
  tempDir dir;
  std::filesystem::create_directories(dir / "db/locked");
  writeFile(dir / "db/kyp-db-2026-12-01.kydb", "a");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "db").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "db/locked").c_str(), 0), 0);
  EXPECT_EQ(makeAsOrdinaryUser(dir.path()),
            "error: read " + dir / "db/locked" + ": permission denied");
  ASSERT_EQ(::chmod((dir / "db/locked").c_str(), 0755), 0);
}

// A link to a folder is not walked into: what it leads to lies outside the
// folder published, or leads back into it without end.
TEST(MakeIndex, LinksToFoldersAreNotFollowed) {
  tempDir dir, outside, alone;
  writeFile(dir / "kyp-db-2026-12-01.kydb", "a");
  writeFile(alone / "kyp-db-2026-12-01.kydb", "a");
  writeFile(outside / "kyp-db-2026-12-02.kydb", "b");
  std::filesystem::create_directory_symlink(outside.path(), dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir.path(), dir / "again");
  EXPECT_EQ(make(dir.path()), make(alone.path()));
}

}  // namespace
}  // namespace kyp::index

// File backups, temporary names, the program's base name and bounded formatting.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Common/clib/clib_sys.h"
#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a text
// mismatch and not as an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the helper returns.
void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test its own new directory under /tmp, removed afterwards with whatever the test or
// the library left in it.
class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClibTestReset();
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array.
    char pattern[] = "/tmp/clib-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    ClibTestReset();
  }
  fs::path dir_;
};

TEST_F(FileHelpersTest, BackupReplacesAnOlderBackup) {
  fs::path file = dir_ / "data.s";
  WriteAll(file, "new");
  WriteAll(dir_ / "data.s.bak", "old");
  EXPECT_EQ(FileBackup(file.c_str(), 0), 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ReadAll(dir_ / "data.s.bak"), "new");
}

TEST_F(FileHelpersTest, BackupUsesTheGivenLength) {
  fs::path file = dir_ / "data.s";
  WriteAll(file, "x");
  // Nothing separates the real name from the tail except the length argument; if it were ignored,
  // data.s would not be found and no data.s.bak would appear.
  std::string name = file.string() + "-ignored tail";
  EXPECT_EQ(FileBackup(name.c_str(), int(file.string().size())), 1);
  EXPECT_TRUE(fs::exists(dir_ / "data.s.bak"));
}

TEST_F(FileHelpersTest, BackupOfAMissingFileFailsAfterDeletingTheOldBackup) {
  WriteAll(dir_ / "gone.s.bak", "old");
  // The old backup goes first, so a result of 0 does not mean that it survived.
  EXPECT_EQ(FileBackup((dir_ / "gone.s").c_str(), 0), 0);
  EXPECT_FALSE(fs::exists(dir_ / "gone.s.bak"));
}

TEST_F(FileHelpersTest, OverlongNamesAreNotBackedUp) {
  std::string name(300, 'n');
  // The result 1 does not prove that a backup exists: no file has this name, yet the call reports
  // success, while a missing file with a short name gives 0.
  EXPECT_EQ(FileBackup(name.c_str(), 0), 1);
  EXPECT_EQ(FileBackup(nullptr, 0), 0);
}

TEST_F(FileHelpersTest, TempFileBesideTheTargetTakesItsPrefix) {
  std::string target = (dir_ / "script.s").string();
  char name[kClibPathMax];
  // The buffer is both input and output: its base name supplies the prefix ("script" gives "scr",
  // so "zzz" goes unused), then the path of the new file replaces it.
  strcpy(name, target.c_str());
  ASSERT_EQ(MakeTempFileName(name, target.c_str(), "zzz"), 1);
  fs::path made = name;
  EXPECT_EQ(made.parent_path(), dir_);
  EXPECT_EQ(made.filename().string().rfind("scr", 0), 0u) << made;
  EXPECT_EQ(made.extension(), ".tmp");
  // The call creates the file, empty, and does not merely propose a name.
  EXPECT_TRUE(fs::is_regular_file(made));
  EXPECT_EQ(fs::file_size(made), 0u);

  char second[kClibPathMax];
  strcpy(second, target.c_str());
  ASSERT_EQ(MakeTempFileName(second, target.c_str(), "zzz"), 1);
  EXPECT_STRNE(second, name) << "every call makes a new file";
}

TEST_F(FileHelpersTest, TempFileInTheSystemDirectoryWithTheDefaultPrefix) {
  const char* saved = getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv; after that, saved serves
  // only as a null test.
  std::string savedValue = saved ? saved : "";
  // Stands in for the system directory, so the result can be checked and TearDown removes the
  // files.
  setenv("TMPDIR", dir_.c_str(), 1);
  struct Case {
    const char* name;
    const char* hint;
    const char* prefix;
  };
  const Case cases[] = {
      {"", nullptr, "torvik"},          // no name: the given prefix, cut to 3 characters
      {"/some/dir/.s", "nodir", "lo"},  // empty base name; a hint without a directory
  };
  for (const Case& c : cases) {
    char name[kClibPathMax];
    strcpy(name, c.name);
    ASSERT_EQ(MakeTempFileName(name, c.hint, c.prefix), 1) << c.name;
    fs::path made = name;
    EXPECT_EQ(made.parent_path(), dir_);
    // "torvik" is expected as "tor", while "lo" is shorter than 3 and stays whole.
    std::string expected = std::string(c.prefix).substr(0, 3);
    EXPECT_EQ(made.filename().string().rfind(expected, 0), 0u) << made;
  }
  if (saved) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST_F(FileHelpersTest, TempFileFailsInAMissingDirectory) {
  std::string hint = (dir_ / "missing" / "x.s").string();
  char name[kClibPathMax] = "x.s";
  // A missing directory in the hint is neither created nor replaced by the system directory.
  EXPECT_EQ(MakeTempFileName(name, hint.c_str(), "tmp"), 0);
}

TEST_F(FileHelpersTest, FileExists) {
  WriteAll(dir_ / "here", "x");
  EXPECT_EQ(FileExists((dir_ / "here").c_str()), 1);
  EXPECT_EQ(FileExists((dir_ / "absent").c_str()), 0);
  EXPECT_EQ(FileExists(dir_.c_str()), 0) << "a directory is not a file";
  EXPECT_EQ(FileExists(""), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
}

// ---- Module base name ------------------------------------------------------------------------

const char* gModulePath;

// Follows the hook's contract as the tests need it: the length without the terminator, or 0 when
// the path is unknown or does not fit. A path of 10 characters needs a size of at least 11.
size_t FakeModuleFileName(const void*, char* buffer, size_t size) {
  if (!gModulePath || strlen(gModulePath) >= size) return 0;
  strcpy(buffer, gModulePath);
  return strlen(gModulePath);
}

TEST_F(FileHelpersTest, ModuleBaseNameByTable) {
  struct Case {
    const char* path;
    int count;
    const char* base;  // null: no result
  };
  // Counts of 0 and 1 add no number, larger ones are appended, and 250 is capped at 100. Only the
  // last extension is dropped, so my.prog.bin becomes my.prog.
  const Case cases[] = {
      {"/opt/tools/monitor.exe", 1, "monitor"},
      {"/opt/tools/monitor.exe", 3, "monitor3"},
      {"/opt/tools/monitor.exe", 0, "monitor"},
      {"/opt/tools/monitor.exe", 250, "monitor100"},
      {"/usr/bin/torvik", 2, "torvik2"},
      {"/usr/lib/my.prog.bin", 1, "my.prog"},
      {"/torvik", 1, "torvik"},
      {"torvik", 1, nullptr},  // no directory part
      {nullptr, 1, nullptr},   // the name is unknown
  };
  // The test does not put the hook back itself; ModuleBaseNameOfThisProgram relies on
  // ClibTestReset having done so.
  clibSys.moduleFileName = FakeModuleFileName;
  for (const Case& c : cases) {
    gModulePath = c.path;
    char buffer[kClibPathMax];
    char* base = ModuleBaseName(buffer, nullptr, c.count);
    if (!c.base) {
      EXPECT_EQ(base, nullptr) << (c.path ? c.path : "(null)");
      continue;
    }
    ASSERT_NE(base, nullptr) << c.path;
    EXPECT_STREQ(base, c.base) << c.path;
    // The result points into buffer, behind the directory, so it is valid only as long as buffer
    // is.
    EXPECT_GT(base, buffer) << "the directory stays in front";
  }
}

TEST_F(FileHelpersTest, ModuleBaseNameOfThisProgram) {
  char buffer[kClibPathMax];
  char* base = ModuleBaseName(buffer, nullptr, 1);
  ASSERT_NE(base, nullptr);
  // This is the name of the test executable; renaming that target breaks the expectation.
  EXPECT_STREQ(base, "clib_tests");
}

// ---- Bounded formatting ----------------------------------------------------------------------

TEST(FormatBoundedTest, CutsAndTerminates) {
  struct Case {
    size_t size;
    int result;
    const char* text;
  };
  // The full text is "0123456789", 10 characters. Size 4 leaves room for 3 and the terminator, and
  // the result is the 3 written, not the 10 that snprintf would return.
  const Case cases[] = {
      {4, 3, "012"},          {10, 9, "012345678"}, {11, 10, "0123456789"},
      {64, 10, "0123456789"}, {1, 0, ""},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // With no zero bytes left in the buffer, a missing terminator cannot go unnoticed.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatBounded(buffer, c.size, "%s%d", "01234", 56789), c.result) << c.size;
    EXPECT_STREQ(buffer, c.text) << c.size;
  }
  char buffer[4] = "abc";
  // Size 0 has no room even for a terminator, so the buffer must stay untouched.
  EXPECT_EQ(FormatBounded(buffer, 0, "%d", 1), 0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(FormatBounded(nullptr, 4, "%d", 1), 0);
}

}  // namespace

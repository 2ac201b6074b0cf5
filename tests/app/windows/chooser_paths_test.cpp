// The file chooser's listing and name resolution on a small folder tree of the test's own.
#include "app/windows/chooser_paths.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// tmp/: b.s  A.S  c.txt  noext  .hidden.s  dangling.s -> nowhere  "\xff\xfe.s"  zdir/  Adir/  .hdir/
struct ChooserTree : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char pattern[] = "/tmp/torvik_chooser_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // The last name is not valid UTF-8; Linux takes file names as plain bytes, so it can be
    // created all the same.
    for (const char* file : {"b.s", "A.S", "c.txt", "noext", ".hidden.s", "\xff\xfe.s"}) {
      FILE* f = fopen((dir + "/" + file).c_str(), "w");
      ASSERT_NE(f, nullptr);
      fclose(f);
    }
    for (const char* folder : {"zdir", "Adir", ".hdir"}) ASSERT_EQ(mkdir((dir + "/" + folder).c_str(), 0755), 0);
    // symlink does not check its target, so this link leads nowhere. The listing still has to show
    // it, as a file.
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/dangling.s").c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

  // Runs the listing and marks each entry "D " for a folder or "F " for a file, so one comparison
  // covers order, kind and name. EXPECT_TRUE and not ASSERT_TRUE, because a function that returns
  // a value cannot use the latter.
  std::vector<std::string> Names(int filter) {
    std::vector<ChooserEntry> entries;
    std::string error;
    EXPECT_TRUE(ChooserList(dir, filter, &entries, &error)) << error;
    std::vector<std::string> names;
    for (const ChooserEntry& e : entries) names.push_back((e.folder ? "D " : "F ") + e.name);
    return names;
  }
};

// Letter case does not count in the order: Adir stands before zdir and A.S before b.s. The byte
// 0xFF sorts last, so bytes compare as unsigned. The filter applies to files; the folders are the
// same in both lists.
TEST_F(ChooserTree, ListsParentThenFoldersThenFilteredFilesByNameWithoutHiddenOnes) {
  const std::vector<std::string> script = {"D ..",  "D Adir",       "D zdir", "F A.S",
                                           "F b.s", "F dangling.s", "F \xff\xfe.s"};
  EXPECT_EQ(Names(CHOOSER_FILTER_SCRIPT), script);
  const std::vector<std::string> all = {"D ..",  "D Adir",       "D zdir",  "F A.S",        "F b.s",
                                        "F c.txt", "F dangling.s", "F noext", "F \xff\xfe.s"};
  EXPECT_EQ(Names(CHOOSER_FILTER_ALL), all);
}

// Each byte that cannot be decoded is shown as one "?", so different names may look alike.
// Choosing therefore has to go by name, which still opens the file, and not by shown.
TEST_F(ChooserTree, EntriesKeepTheirBytesBesideTheShownText) {
  std::vector<ChooserEntry> entries;
  std::string error;
  ASSERT_TRUE(ChooserList(dir, CHOOSER_FILTER_SCRIPT, &entries, &error));
  ASSERT_EQ(entries.back().name, "\xff\xfe.s");
  EXPECT_EQ(entries.back().shown, "??.s");
  const ChooserTarget t = ChooserResolve(dir, entries.back().name);
  EXPECT_EQ(t.kind, CHOOSE_FILE);
  EXPECT_EQ(t.path, dir + "/\xff\xfe.s");
}

// One path does not exist and the other is a file. The entry put in beforehand has to survive both
// failures. rfind with position 0 tests the start of the text, which leaves the system's reason
// after it unchecked.
TEST_F(ChooserTree, UnreadableFolderIsReportedAndTheListKept) {
  std::vector<ChooserEntry> entries = {{"kept.s", "kept.s", false}};
  for (const std::string& bad : {dir + "/missing", dir + "/b.s"}) {
    std::string error;
    EXPECT_FALSE(ChooserList(bad, CHOOSER_FILTER_ALL, &entries, &error)) << bad;
    EXPECT_EQ(error.rfind("Can`t read folder " + bad + ": ", 0), 0u) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "kept.s");
  }
}

// Numbers in names count by value (a number longer than any integer type too); names that are
// equal that way keep a fixed order by their bytes.
TEST(ChooserList, NumbersInNamesSortByValue) {
  // f02.s and f2.s have the same value, so their bytes decide and "0" comes before "2". F1.s
  // stands before f1a.s because "." is below "a". Folders follow the same rule: d9 before d10.
  char pattern[] = "/tmp/torvik_chooser_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  for (const char* file : {"f10.s", "f2.s", "F1.s", "f02.s", "f1a.s", "a.s", "f99999999999999999999999.s", "f100.s"}) {
    FILE* f = fopen((dir + "/" + file).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  for (const char* folder : {"d10", "d9"}) ASSERT_EQ(mkdir((dir + "/" + folder).c_str(), 0755), 0);
  std::vector<ChooserEntry> entries;
  std::string error;
  ASSERT_TRUE(ChooserList(dir, CHOOSER_FILTER_SCRIPT, &entries, &error)) << error;
  std::vector<std::string> names;
  for (const ChooserEntry& e : entries) names.push_back(e.name);
  const std::vector<std::string> want = {"..",    "d9",    "d10",    "a.s",    "F1.s",
                                         "f1a.s", "f02.s", "f2.s",   "f10.s",  "f100.s",
                                         "f99999999999999999999999.s"};
  EXPECT_EQ(names, want);
  ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(ChooserList, RootHasNoParentEntry) {
  std::vector<ChooserEntry> entries;
  std::string error;
  ASSERT_TRUE(ChooserList("/", CHOOSER_FILTER_ALL, &entries, &error)) << error;
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries[0].name, "..");
}

TEST_F(ChooserTree, TypedNamesResolveAgainstTheListedFolder) {
  const std::string parent = dir.substr(0, dir.rfind('/'));
  // Together with dir and the slash this name makes exactly kChooserPathMax bytes. Two characters
  // shorter, the added ".s" fills the limit and passes; one shorter, it is a byte over. With a
  // final "." nothing is added, yet the dot itself is the byte too many.
  const std::string longName(kChooserPathMax - dir.size() - 1, 'n');  // dir + "/" + name: the longest
  // ".s" is added to a name without a dot unless it exists as typed: "new" becomes new.s, "noext"
  // stays, and "name." has its dot. An absolute path ignores the listed folder. For
  // CHOOSE_NO_FOLDER the path is the part that is no folder, so b.s/x.s gives b.s.
  struct Case {
    std::string typed;
    int kind;
    std::string path;
  } cases[] = {
      {"", CHOOSE_EMPTY, ""},
      {"new", CHOOSE_FILE, dir + "/new.s"},
      {"noext", CHOOSE_FILE, dir + "/noext"},
      {"new.txt", CHOOSE_FILE, dir + "/new.txt"},
      {"name.", CHOOSE_FILE, dir + "/name."},
      {".hidden.s", CHOOSE_FILE, dir + "/.hidden.s"},
      {"zdir//./../b.s", CHOOSE_FILE, dir + "/b.s"},
      {dir + "/zdir/x", CHOOSE_FILE, dir + "/zdir/x.s"},
      {"zdir", CHOOSE_FOLDER, dir + "/zdir"},
      {"zdir/", CHOOSE_FOLDER, dir + "/zdir"},
      {"..", CHOOSE_FOLDER, parent},
      {"/", CHOOSE_FOLDER, "/"},
      {"missing/x.s", CHOOSE_NO_FOLDER, dir + "/missing"},
      {"b.s/", CHOOSE_NO_FOLDER, dir + "/b.s"},
      {"b.s/x.s", CHOOSE_NO_FOLDER, dir + "/b.s"},
      {longName.substr(0, longName.size() - 2), CHOOSE_FILE,
       dir + "/" + longName.substr(0, longName.size() - 2) + ".s"},
      {longName.substr(0, longName.size() - 1), CHOOSE_TOO_LONG,
       dir + "/" + longName.substr(0, longName.size() - 1) + ".s"},
      {longName + ".", CHOOSE_TOO_LONG, dir + "/" + longName + "."},
  };
  for (const Case& c : cases) {
    const ChooserTarget t = ChooserResolve(dir, c.typed);
    EXPECT_EQ(t.kind, c.kind) << '"' << c.typed << '"';
    EXPECT_EQ(t.path, c.path) << '"' << c.typed << '"';
  }
}

TEST(ChooserShown, NamesBecomeCodePageTextWithReplacements) {
  // Two UTF-8 bytes become one code page byte here, and a character of three bytes without a
  // counterpart becomes a single "?". Broken input gives one "?" per byte: 0xC3 would start a
  // pair, but the "." after it must not be swallowed.
  const struct {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"plain.s", "plain.s"},
      {"\xd0\x9f\xd1\x80\xd0\xb8.s", "\xcf\xf0\xe8.s"},  // Cyrillic in UTF-8: its code page bytes
      {"\xe6\x97\xa5.s", "?.s"},                          // no code page byte for it
      {"\xff\xc3.s", "??.s"},                             // no UTF-8 at all
  };
  for (const auto& c : cases) EXPECT_EQ(ChooserShown(c.bytes), c.shown) << c.bytes;
}

TEST(ChooserFilter, ScriptFilterTakesTheSuffixWithAnyCase) {
  // The last suffix counts, so a.s.bak fails, and something has to stand before it, so ".s" alone
  // fails too.
  const struct {
    const char* name;
    bool script;
  } cases[] = {{"a.s", true}, {"A.S", true}, {".s", false}, {"a.sx", false}, {"as", false}, {"a.s.bak", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ChooserFilterPasses(c.name, CHOOSER_FILTER_SCRIPT), c.script) << c.name;
    EXPECT_TRUE(ChooserFilterPasses(c.name, CHOOSER_FILTER_ALL)) << c.name;
  }
}

}  // namespace

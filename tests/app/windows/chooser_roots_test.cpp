// The file chooser at the roots of the file system and with the system's own spelling of
// paths: on Windows drive letters, '\\' and '/', the other drives reached from a drive's root;
// elsewhere one root and '\\' a character of a name. Portable: also run under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/windows/chooser_paths.h"
#include "plat/path_rules.h"

namespace {

bool Windows() { return platPathSeparator() == '\\'; }
// A root and a folder below it that every system of its kind has.
std::string Root() { return Windows() ? "C:\\" : "/"; }
std::string Below() { return Windows() ? "C:\\windows" : "/tmp"; }

std::vector<ChooserEntry> List(const std::string& folder) {
  std::vector<ChooserEntry> entries;
  std::string error;
  EXPECT_TRUE(ChooserList(folder, CHOOSER_FILTER_ALL, &entries, &error)) << error;
  return entries;
}

TEST(ChooserRoots, ARootListsTheOtherRootsInsteadOfAParent) {
  const std::vector<ChooserEntry> atRoot = List(Root());
  ASSERT_FALSE(atRoot.empty());
  EXPECT_EQ(std::count_if(atRoot.begin(), atRoot.end(), [](const ChooserEntry& e) { return e.name == ".."; }), 0);
  size_t at = 0;
  for (const std::string& r : platFileRoots()) {
    if (r == Root()) continue;
    ASSERT_LT(at, atRoot.size());
    EXPECT_EQ(atRoot[at].name, r);
    EXPECT_TRUE(atRoot[at].folder);
    // An entry leads to its drive's root.
    const ChooserTarget t = ChooserResolve(Root(), atRoot[at].name);
    EXPECT_EQ(t.kind, CHOOSE_FOLDER) << r;
    EXPECT_EQ(t.path, r);
    ++at;
  }
  const std::vector<ChooserEntry> below = List(Below());
  ASSERT_FALSE(below.empty());
  EXPECT_EQ(below[0].name, "..");
}

TEST(ChooserRoots, TypedPathsInTheSystemsSpelling) {
  struct Case {
    std::string folder, typed;
    int kind;
    std::string path;
  };
  const std::string w = Below();
  // Filled by assignment, not a conditional between two lists: GCC takes the latter for a read
  // of an uninitialised temporary under ThreadSanitizer.
  std::vector<Case> cases;
  if (Windows())
    cases = {
        {w, "..\\..\\..", CHOOSE_FOLDER, "C:\\"},  // the parent of a root is the root
        {"C:\\", "..", CHOOSE_FOLDER, "C:\\"},
        {w, "C:/windows//./", CHOOSE_FOLDER, w},
        {w, "c:\\WINDOWS\\new", CHOOSE_FILE, "c:\\WINDOWS\\new.s"},
        {w, "\\windows\\new.txt", CHOOSE_FILE, "C:\\windows\\new.txt"},
        {w, "/", CHOOSE_FOLDER, "C:\\"},
        {w, "new", CHOOSE_FILE, w + "\\new.s"},
        {w, "nowhere\\new", CHOOSE_NO_FOLDER, w + "\\nowhere"},
        {w, "nowhere/", CHOOSE_NO_FOLDER, w + "\\nowhere"},
    };
  else
    cases = {
        {w, "../../..", CHOOSE_FOLDER, "/"},
        {"/", "..", CHOOSE_FOLDER, "/"},
        {w, "a\\b", CHOOSE_FILE, w + "/a\\b.s"},  // one name
        {w, "C:/x", CHOOSE_NO_FOLDER, w + "/C:"},
    };
  for (const Case& c : cases) {
    const ChooserTarget t = ChooserResolve(c.folder, c.typed);
    EXPECT_EQ(t.kind, c.kind) << c.folder << " + " << c.typed;
    EXPECT_EQ(t.path, c.path) << c.folder << " + " << c.typed;
  }
  const std::string r = Root(), s(1, platPathSeparator());
  EXPECT_EQ(ChooserFolderOf(r + "x.s"), r);
  EXPECT_EQ(ChooserFolderOf(r + "a" + s + "x.s"), r + "a");
  EXPECT_EQ(ChooserFolderOf(r), r);
}

}  // namespace

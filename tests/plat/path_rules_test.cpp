// The spelling of paths: roots, separators and a typed path taken from a folder, on the system
// the test runs on (POSIX here, Windows when cross-built and run under Wine).
#include "plat/path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Windows() { return platPathSeparator() == '\\'; }

struct Case {
  const char* path;
  size_t posixRoot, windowsRoot;
};

TEST(PathRules, RootLengthAndSeparators) {
  const Case cases[] = {
      {"/", 1, 0},      {"/tmp/x", 1, 0}, {"C:/", 0, 3}, {"c:\\x", 0, 3}, {"C:", 0, 0},
      {"C:x", 0, 0},    {"\\x", 0, 0},    {"x/y", 0, 0}, {"", 0, 0},     {"1:\\", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platPathRootLength(c.path), Windows() ? c.windowsRoot : c.posixRoot) << c.path;
  EXPECT_TRUE(platIsPathSeparator('/'));
  EXPECT_EQ(platIsPathSeparator('\\'), Windows());  // elsewhere a character of a name
}

TEST(PathRules, TypedPathsTakenFromAFolder) {
  struct Join {
    const char* folder;
    const char* typed;
    const char* posix;
    const char* windows;
  } cases[] = {
      {"/a", "b", "/a/b", "/a\\b"},  // a folder without a drive only on POSIX
      {"C:\\a", "b\\c", "C:\\a/b\\c", "C:\\a\\b\\c"},
      {"C:\\a", "\\b", "C:\\a/\\b", "C:\\b"},
      {"C:\\a", "/b", "/b", "C:/b"},
      {"C:\\a", "D:/b", "C:\\a/D:/b", "D:/b"},
      {"C:\\a", "d:b", "C:\\a/d:b", "d:\\b"},
  };
  for (const Join& c : cases)
    EXPECT_EQ(platPathJoin(c.folder, c.typed), Windows() ? c.windows : c.posix) << c.folder << " + " << c.typed;
}

TEST(PathRules, EveryRootIsAnAbsolutePathOfItsOwn) {
  const std::vector<std::string> roots = platFileRoots();
  ASSERT_FALSE(roots.empty());
  for (const std::string& r : roots) EXPECT_EQ(platPathRootLength(r), r.size()) << r;
  if (Windows()) EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
  else EXPECT_EQ(roots, std::vector<std::string>{"/"});
}

}  // namespace

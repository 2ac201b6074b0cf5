// chooser_paths.cpp - the file chooser's listing and name resolution.
#include "app/windows/chooser_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "plat/cp1251.h"
#include "plat/dir_list.h"
#include "plat/path_rules.h"

namespace {


bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Names in the order people count: runs of digits by their value ("f2" before "f10", "f02"
// beside "f2"), everything else byte by byte with case ignored. Negative, zero or positive.
int CompareNames(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      size_t endA = i, endB = j;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      // Without leading zeros the longer run is the larger number; equal lengths compare digitwise.
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      const int c = a.compare(i, endA - i, b, j, endB - j);
      if (c != 0) return c;
      i = endA, j = endB;
      continue;
    }
    const int ca = AsciiLower(static_cast<unsigned char>(a[i])), cb = AsciiLower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca - cb;
    ++i, ++j;
  }
  return (i < a.size()) - (j < b.size());
}

// Folders first, then by name as people count, then by bytes.
bool ShownBefore(const ChooserEntry& a, const ChooserEntry& b) {
  if (a.folder != b.folder) return a.folder;
  const int c = CompareNames(a.name, b.name);
  return c != 0 ? c < 0 : a.name < b.name;
}

// Folds "." and "..", doubled and trailing separators of an absolute path; the separators
// become the system's own, and ".." at the root stays there.
std::string Fold(const std::string& path) {
  const char sep = platPathSeparator();
  std::string root = path.substr(0, platPathRootLength(path));
  for (char& ch : root)
    if (platIsPathSeparator(ch)) ch = sep;
  std::vector<std::string> parts;
  size_t at = root.size();
  while (at <= path.size()) {
    size_t end = at;
    while (end < path.size() && !platIsPathSeparator(path[end])) ++end;
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, sep) : "") + parts[i];
  return out;
}

// Where the last part of a folded path begins.
size_t LastPartAt(const std::string& path) {
  size_t at = path.size();
  while (at > platPathRootLength(path) && !platIsPathSeparator(path[at - 1])) --at;
  return at;
}

bool IsRoot(const std::string& path) { return !path.empty() && path.size() == platPathRootLength(path); }

}  // namespace

const ChooserFilterInfo kChooserFilters[kChooserFilterCount] = {
    {"Script (*.s)", ".s"}, {"All (*.*)", nullptr}, {"Log (*.log)", ".log"}, {"ASC (*.asc)", ".asc"},
    {"DBC (*.dbc)", ".dbc"}, {"CSV (*.csv)", ".csv"}};

bool ChooserFilterPasses(std::string_view name, int filter) {
  const char* suffix = filter >= 0 && filter < kChooserFilterCount ? kChooserFilters[filter].suffix : nullptr;
  if (!suffix) return true;
  const size_t n = strlen(suffix);
  return name.size() > n && strncasecmp(name.data() + name.size() - n, suffix, n) == 0;
}

std::string ChooserShown(std::string_view bytes) { return Cp1251FromUtf8(bytes); }

bool ChooserList(const std::string& directory, int filter, std::vector<ChooserEntry>* entries, std::string* error) {
  std::vector<PlatDirEntry> listed;
  int readError = 0;
  if (!platListDirectory(directory, &listed, &readError)) {
    *error = "Can`t read folder " + ChooserShown(directory) + ": " + strerror(readError);
    return false;
  }
  std::vector<ChooserEntry> found;
  for (const PlatDirEntry& d : listed) {
    if (d.name[0] == '.') continue;
    if (d.folder || ChooserFilterPasses(d.name, filter)) found.push_back(ChooserEntry{d.name, ChooserShown(d.name), d.folder});
  }
  std::sort(found.begin(), found.end(), ShownBefore);
  if (!IsRoot(directory)) {
    found.insert(found.begin(), ChooserEntry{"..", "..", true});
  } else {
    // At a root the other roots (drives) are listed before its folders: the way to them.
    std::vector<ChooserEntry> roots;
    for (const std::string& r : platFileRoots())
      if (r != directory) roots.push_back(ChooserEntry{r, ChooserShown(r), true});
    found.insert(found.begin(), roots.begin(), roots.end());
  }
  *entries = std::move(found);
  return true;
}

std::string ChooserFolderOf(const std::string& path) { return platPathFolder(path); }

ChooserTarget ChooserResolve(const std::string& directory, const std::string& typed, const char* defaultExtension) {
  if (typed.empty()) return {CHOOSE_EMPTY, {}};
  std::string path = Fold(platPathJoin(directory, typed));
  if (IsFolder(path)) return {CHOOSE_FOLDER, path};
  const std::string folder = ChooserFolderOf(path);
  if (platIsPathSeparator(typed.back()) || !IsFolder(folder))
    return {CHOOSE_NO_FOLDER, platIsPathSeparator(typed.back()) ? path : folder};
  const std::string base = path.substr(LastPartAt(path));
  struct stat st;
  // Any entry of that name, also a link that leads nowhere or to itself, is taken as it is.
  if (base.find('.') == std::string::npos && lstat(path.c_str(), &st) != 0) path += defaultExtension;
  if (path.size() > kChooserPathMax) return {CHOOSE_TOO_LONG, path};
  return {CHOOSE_FILE, path};
}

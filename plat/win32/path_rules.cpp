// path_rules.cpp - Windows paths: a drive letter and a separator make the root, '\\' and '/'
// both separate; "\x" is x at the root of the folder's drive, "C:x" x in drive C's root (the
// per-drive current folders of the system are not kept here).
#include "plat/path_rules.h"

#include <windows.h>

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool HasDrive(std::string_view path) { return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':'; }

}  // namespace

char platPathSeparator() { return '\\'; }
bool platIsPathSeparator(char c) { return c == '\\' || c == '/'; }

size_t platPathRootLength(std::string_view path) {
  return HasDrive(path) && path.size() >= 3 && platIsPathSeparator(path[2]) ? 3 : 0;
}

std::string platPathJoin(const std::string& folder, const std::string& typed) {
  if (platPathRootLength(typed)) return typed;
  if (HasDrive(typed)) return typed.substr(0, 2) + "\\" + typed.substr(2);
  const std::string drive = HasDrive(folder) ? folder.substr(0, 2) : "C:";
  if (!typed.empty() && platIsPathSeparator(typed[0])) return drive + typed;
  return folder + "\\" + typed;
}

std::vector<std::string> platFileRoots() {
  std::vector<std::string> roots;
  const DWORD drives = GetLogicalDrives();
  for (int d = 0; d < 26; ++d)
    if (drives & (DWORD(1) << d)) roots.push_back(std::string(1, char('A' + d)) + ":\\");
  return roots;
}

// path_folder.cpp - the folder part of a path, by the system's separators and roots.
#include "plat/path_rules.h"

std::string platPathFolder(const std::string& path) {
  const size_t root = platPathRootLength(path);
  size_t at = path.size();
  while (at > root && !platIsPathSeparator(path[at - 1])) --at;
  if (at == 0) return ".";
  return path.substr(0, at > root ? at - 1 : root);
}

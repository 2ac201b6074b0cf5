// path_rules.cpp - POSIX paths: one root, "/" the only separator ("\\" is a character of a name).
#include "plat/path_rules.h"

char platPathSeparator() { return '/'; }
bool platIsPathSeparator(char c) { return c == '/'; }
size_t platPathRootLength(std::string_view path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

std::string platPathJoin(const std::string& folder, const std::string& typed) {
  return platPathRootLength(typed) ? typed : folder + "/" + typed;
}

std::vector<std::string> platFileRoots() { return {"/"}; }

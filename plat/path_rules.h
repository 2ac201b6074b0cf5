// path_rules.h - how the file system writes a path: its separators, the root an absolute path
// begins with, a typed path taken from a folder, and the roots there are (the drives on
// Windows, "/" elsewhere). Only the spelling: nothing here looks at the disk but platFileRoots.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

// The separator the system writes ('/'; '\\' on Windows, which also reads '/').
char platPathSeparator();
bool platIsPathSeparator(char c);
// The length of the root an absolute path begins with: 1 for "/"; 3 for "C:\" or "C:/" on
// Windows. 0 for a relative path (on Windows also "\x" and "C:x", which name no whole path
// by themselves: platPathJoin completes them).
size_t platPathRootLength(std::string_view path);
// typed as an absolute path, taken from folder (an absolute path) where it is relative;
// unfolded: "." and ".." parts and doubled separators stay.
std::string platPathJoin(const std::string& folder, const std::string& typed);
// The roots of the file system, each written as platPathRootLength reads it ("/"; on Windows
// "C:\", "D:\", ... for the drives there are).
std::vector<std::string> platFileRoots();
// The folder part of path: the root itself for a name at a root ("/", "C:\"), "." for a
// bare name (plat/path_folder.cpp, the same on every system).
std::string platPathFolder(const std::string& path);

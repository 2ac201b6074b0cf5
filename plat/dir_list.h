// dir_list.h - the entries of a directory, for the file chooser.
#pragma once

#include <string>
#include <vector>

struct PlatDirEntry {
  std::string name;  // as the file system spells it: UTF-8 (on Windows converted to it)
  bool folder;       // a directory; a link that leads nowhere counts as a file
};

// Every entry of directory but "." and ".." (hidden ones included), in the system's order.
// false with *error = the system's errno when it cannot be read.
bool platListDirectory(const std::string& directory, std::vector<PlatDirEntry>* entries, int* error);

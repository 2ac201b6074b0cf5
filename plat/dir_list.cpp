// dir_list.cpp - directory entries over readdir and fstatat.
#include "plat/dir_list.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

// Lists a directory unsorted, with a folder flag per entry; a failed open leaves the caller's list
// untouched, a failed read leaves it partial.
bool platListDirectory(const std::string& directory, std::vector<PlatDirEntry>* entries, int* error) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    *error = errno;
    return false;
  }
  entries->clear();
  int readError = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* d = readdir(dir);
    if (!d) {
      readError = errno;
      break;
    }
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Flags 0 follow symbolic links, so a link to a folder counts as a folder; an entry whose stat
    // fails is listed as a non-folder.
    const bool folder = fstatat(dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    entries->push_back(PlatDirEntry{name, folder});
  }
  closedir(dir);
  *error = readError;
  return readError == 0;
}

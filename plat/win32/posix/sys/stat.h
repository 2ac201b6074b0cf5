// sys/stat.h - MinGW's <sys/stat.h> with lstat: the program's files have no links to leave
// unfollowed on Windows, so it is stat.
#pragma once

#include_next <sys/stat.h>

inline int lstat(const char* path, struct stat* info) { return stat(path, info); }

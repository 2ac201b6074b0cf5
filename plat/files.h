// files.h - the file system steps of a safe save: durable writes, replacing a file in one step,
// new files under unique names beside their target, the permissions a new file gets, and the
// file a path names through links; and the local time of a moment.
//
// Every call returns what its POSIX counterpart returns (0 or a descriptor, -1 with errno).
#pragma once

#include <stddef.h>
#include <time.h>

#include <string>

// Writes what the system holds of the open file to its disk (fsync).
int platFileSync(int fd);
// Makes the directory's entries durable, so that a renamed file stays renamed after a crash.
// 0 on systems where the rename itself is durable.
int platDirectorySync(const char* directory);
// Renames from to to, replacing a file that to names, in one step: to always names the old or
// the new file.
int platFileReplace(const char* from, const char* to);
// Creates a new file from pattern, whose last suffixLength characters follow six 'X' that are
// replaced to make the name unique (mkstemps). The descriptor, opened for reading and writing.
int platTempFile(char* pattern, int suffixLength);
// Sets the permission bits of an open file (fchmod); 0 where files have no such bits.
int platFileSetMode(int fd, unsigned mode);
// The permission bits a newly created file gets: 0666 less the process's umask.
unsigned platNewFileMode();
// The file path finally names, through any symbolic links (also one that points nowhere yet:
// a save creates the file it names). False on a loop of links or an unreadable link.
bool platResolveLinks(const char* path, std::string* out);
// The local time of seconds since the epoch (localtime_r); false when it cannot be had.
bool platLocalTime(time_t seconds, struct tm* out);

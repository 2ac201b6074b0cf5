// files.cpp - the save steps on Windows: _commit for durable writes, MoveFileEx for the
// replacing rename (write-through: durable when it returns, so directories need no sync of
// their own), mkstemps of the Windows build (clib_sys.cpp), and no permission bits or links.
#include "plat/files.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include "plat/win32/wide.h"

namespace {


// errno for a failed Win32 call, for the callers' strerror.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    default: return EIO;
  }
}

}  // namespace

int platFileSync(int fd) { return _commit(fd); }

int platDirectorySync(const char*) { return 0; }

int platFileReplace(const char* from, const char* to) {
  if (MoveFileExW(WideFromCp1251(from).c_str(), WideFromCp1251(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  errno = ErrnoOf(GetLastError());
  return -1;
}

int platTempFile(char* pattern, int suffixLength) { return mkstemps(pattern, suffixLength); }

int platFileSetMode(int, unsigned) { return 0; }

unsigned platNewFileMode() { return 0666; }

bool platResolveLinks(const char* path, std::string* out) {
  *out = path;
  return true;
}

bool platLocalTime(time_t seconds, struct tm* out) { return localtime_s(out, &seconds) == 0; }

// file_helpers.cpp - files the user names, file backups, temporary files, the program's base
// name, bounded formatting.

#include "Common/clib/file_helpers.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "Common/clib/clib_sys.h"

namespace {

constexpr int kBackupNameMax = 255;
constexpr char kBackupSuffix[] = ".bak";
constexpr size_t kTempPrefixLength = 3;
constexpr char kTempSuffix[] = ".tmp";
constexpr char kTempUnique[] = "XXXXXX";
constexpr char kDefaultTempDir[] = "/tmp";
constexpr int kMaxCountSuffix = 100;

// The file name part after the last '/'.
const char* FilePart(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Length of the base name: the file part without its extension (from its last '.').
size_t BaseLength(const char* filePart) {
  const char* dot = strrchr(filePart, '.');
  return dot ? size_t(dot - filePart) : strlen(filePart);
}

// A refused name: errno and the reason say so.
int NotRegular(const char** why) {
  errno = EINVAL;
  *why = kNotRegularFile;
  return -1;
}

}  // namespace

int UserFileCheck(const char* path, struct stat* info, const char** why) {
  if (stat(path, info) != 0) {
    info->st_mode = 0;
    return 0;
  }
  return S_ISREG(info->st_mode) ? 1 : NotRegular(why);
}

int UserFileOpen(const char* path, int flags, mode_t mode, const char** why) {
  const char* ignored;
  if (!why) why = &ignored;
  // Looked at before the open: opening a device may already act on it (a terminal, a tape).
  struct stat info;
  if (UserFileCheck(path, &info, why) < 0) return -1;
  // Not blocking in the open either: the name may have been replaced meanwhile, and the fstat
  // then refuses what it now names.
  const int fd = open(path, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    *why = strerror(errno);
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return NotRegular(why);
  }
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ((flags & O_TRUNC) && ftruncate(fd, 0) != 0)) {
    const int error = errno;
    close(fd);
    errno = error;
    *why = strerror(error);
    return -1;
  }
  return fd;
}

int FileBackup(const char* name, int length) {
  if (!name) return 0;
  size_t size = length > 0 ? size_t(length) : strlen(name);
  if (size > size_t(kBackupNameMax)) return 1;
  std::string original(name, strnlen(name, size));
  std::string backup = original + kBackupSuffix;
  if (FileExists(backup.c_str())) unlink(backup.c_str());
  return rename(original.c_str(), backup.c_str()) == 0 ? 1 : 0;
}

int MakeTempFileName(char* name, const char* directoryHint, const char* prefix) {
  if (!name) return 0;
  std::string directory;
  if (directoryHint && strchr(directoryHint, '/')) {
    directory.assign(directoryHint, FilePart(directoryHint) - directoryHint);
  } else {
    const char* temp = getenv("TMPDIR");
    directory = temp && *temp ? temp : kDefaultTempDir;
    if (directory.size() >= kClibPathMax) return 0;
    if (directory.back() != '/') directory += '/';
  }

  const char* filePart = FilePart(name);
  std::string stem(filePart, BaseLength(filePart));
  if (stem.empty()) stem = prefix ? prefix : "";
  stem.resize(std::min(stem.size(), kTempPrefixLength));

  std::string pattern = directory + stem + kTempUnique + kTempSuffix;
  if (pattern.size() >= kClibPathMax) return 0;
  int fd = mkstemps(pattern.data(), int(sizeof kTempSuffix - 1));
  if (fd < 0) return 0;
  close(fd);
  memcpy(name, pattern.c_str(), pattern.size() + 1);
  return 1;
}

int FileExists(const char* name) {
  if (!name || !*name) return 0;
  // Not blocking: a FIFO's open would wait for a writer.
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info;
  bool isFile = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  return isFile ? 1 : 0;
}

char* ModuleBaseName(char* buffer, const void* module, int count) {
  if (!buffer) return nullptr;
  if (clibSys.moduleFileName(module, buffer, kClibPathMax) == 0) return nullptr;
  char* base = const_cast<char*>(FilePart(buffer));
  if (base == buffer) return nullptr;
  base[BaseLength(base)] = '\0';
  if (count > 1) {
    size_t used = size_t(base - buffer) + strlen(base);
    // At most 3 digits: the count stops at 100.
    snprintf(buffer + used, kClibPathMax - used, "%d", std::min(count, kMaxCountSuffix));
  }
  return base;
}

int FormatBounded(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0 || !format) return 0;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer, size, format, args);
  va_end(args);
  if (written < 0 || size_t(written) >= size) {
    buffer[size - 1] = '\0';
    return int(size - 1);
  }
  return written;
}

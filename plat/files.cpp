// files.cpp - the save steps over POSIX: fsync, rename(2), mkstemps, fchmod, readlink.
#include "plat/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40;  // as the system's own limit for a path
constexpr unsigned kNewFileMode = 0666;

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result is never empty.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int platFileSync(int fd) { return fsync(fd); }

int platDirectorySync(const char* directory) {
  // fsync needs a descriptor, and a directory can be opened only for reading; O_DIRECTORY makes
  // any other path fail.
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = fsync(fd);
  close(fd);
  return rc;
}

int platFileReplace(const char* from, const char* to) { return rename(from, to); }

int platTempFile(char* pattern, int suffixLength) { return mkstemps(pattern, suffixLength); }

int platFileSetMode(int fd, unsigned mode) { return fchmod(fd, mode_t(mode)); }

// Read without changing the umask (umask() would change it for every thread for a moment).
unsigned platNewFileMode() {
  // Stays in force when /proc cannot be read or has no Umask line, giving 0644.
  unsigned mask = 022;
  if (FILE* status = fopen("/proc/self/status", "re")) {
    char line[128];
    while (fgets(line, sizeof line, status))
      if (sscanf(line, "Umask: %o", &mask) == 1) break;
    fclose(status);
  }
  return kNewFileMode & ~mask;
}

bool platResolveLinks(const char* path, std::string* out) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    // A failed lstat also ends the walk with success, so a name that does not exist yet is
    // returned as the target.
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *out = current;
      return true;
    }
    char link[PATH_MAX];
    // readlink adds no terminator, so one byte is kept for it.
    ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
    if (n <= 0) return false;
    link[n] = 0;
    // A relative target counts from the link's own directory: /etc/a pointing to ../b becomes
    // /etc/../b, left unnormalised.
    current = link[0] == '/' ? std::string(link) : DirectoryOf(current) + "/" + link;
  }
  // No system call failed here, so errno is set by hand.
  errno = ELOOP;
  return false;
}

bool platLocalTime(time_t seconds, struct tm* out) { return localtime_r(&seconds, out) != nullptr; }

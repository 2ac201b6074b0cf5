// instance_lock.cpp - the single-instance lock file.
#include "plat/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "plat/plat_state.h"
#include "plat/plat_sys.h"

namespace {

const char kRuntimeDirEnv[] = "XDG_RUNTIME_DIR";
const char kFallbackDir[] = "/tmp";
const char kLockPrefix[] = "torvik-";

// FNV-1a of the program's real path: a short file name for any path length.
uint64_t PathHash(const char* path) {
  uint64_t h = 1469598103934665603ull;
  for (const char* p = path; *p; ++p) {
    h ^= static_cast<uint8_t>(*p);
    h *= 1099511628211ull;
  }
  return h;
}

// The lock file: <dir>/torvik-<uid>-<program name>-<hash of its real path>.lock. The user id
// keeps users apart in the shared /tmp.
std::string LockFilePath() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return std::string();
  exe[n] = '\0';
  const char* base = strrchr(exe, '/');
  base = base ? base + 1 : exe;
  const char* env = getenv(kRuntimeDirEnv);
  char name[PATH_MAX + 64];
  snprintf(name, sizeof(name), "%s/%s%u-%.64s-%016llx.lock", env && *env ? env : kFallbackDir,
           kLockPrefix, static_cast<unsigned>(getuid()), base,
           static_cast<unsigned long long>(PathHash(exe)));
  return name;
}

// Notes why the take failed: the lock file and the system's reason.
int Failed(const std::string& path, int error) {
  Plat().instance.error = (path.empty() ? std::string("/proc/self/exe") : path) + ": " + strerror(error);
  return PLAT_INSTANCE_ERROR;
}

}  // namespace

int platInstanceLockTake() {
  std::lock_guard<std::mutex> guard(Plat().instance.lock);
  if (Plat().instance.fd >= 0 && Plat().instance.owner == getpid()) return PLAT_INSTANCE_FIRST;
  Plat().instance.error.clear();
  std::string path = LockFilePath();
  if (path.empty()) return Failed(path, errno);
  // O_NOFOLLOW: a link planted under the lock's name in /tmp is refused, never followed.
  // O_CLOEXEC: processes the program starts (the log viewer) must not inherit the lock.
  int fd = platSys.open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Failed(path, errno);
  if (platSys.flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Only a lock held elsewhere means another instance; anything else is an error to show.
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? PLAT_INSTANCE_OTHER : Failed(path, error);
  }
  if (Plat().instance.fd >= 0) close(Plat().instance.fd);  // inherited from the parent, never ours
  Plat().instance.fd = fd;
  Plat().instance.owner = getpid();
  return PLAT_INSTANCE_FIRST;
}

const char* platInstanceLockError() { return Plat().instance.error.c_str(); }

void platInstanceLockRelease() {
  std::lock_guard<std::mutex> guard(Plat().instance.lock);
  if (Plat().instance.fd < 0) return;
  if (Plat().instance.owner == getpid()) flock(Plat().instance.fd, LOCK_UN);
  close(Plat().instance.fd);
  Plat().instance.fd = -1;
}

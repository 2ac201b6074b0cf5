// card_files.cpp - the card directory, its private files and byte locks.
#include "ads841/card_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kDirEnv[] = "TORVIK_CARD_DIR";
const char kRuntimeDirEnv[] = "XDG_RUNTIME_DIR";
const char kSharedMemoryDir[] = "/dev/shm";
const char kTempDir[] = "/tmp";
const mode_t kDirMode = 0700;
const mode_t kFileMode = 0600;

std::string Reason(const std::string& what, int error) { return what + ": " + strerror(error); }

// The directory's path, before it is checked.
std::string DirPath() {
  if (const char* dir = getenv(kDirEnv); dir && *dir) return dir;
  if (const char* run = getenv(kRuntimeDirEnv); run && *run) return std::string(run) + "/torvik-card";
  struct stat st;
  const char* base = stat(kSharedMemoryDir, &st) == 0 && S_ISDIR(st.st_mode) ? kSharedMemoryDir : kTempDir;
  return std::string(base) + "/torvik-card-" + std::to_string(getuid());
}

// A file or directory of ours that nobody else may use.
bool Private(const struct stat& st) { return st.st_uid == geteuid() && (st.st_mode & 077) == 0; }

bool DirReady(const std::string& dir, std::string* why) {
  if (mkdir(dir.c_str(), kDirMode) != 0 && errno != EEXIST) {
    *why = Reason("card directory " + dir, errno);
    return false;
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    *why = Reason("card directory " + dir, errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || !Private(st)) {
    *why = "card directory " + dir + ": not a directory of this user closed to others";
    return false;
  }
  return true;
}

struct flock ByteRange(short type, off_t at) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  return lock;
}

int Lock(int fd, short type, off_t at, int command) {
  struct flock lock = ByteRange(type, at);
  return fcntl(fd, command, &lock);
}

}  // namespace

std::string CardDirectory(std::string* why) {
  std::string dir = DirPath();
  return DirReady(dir, why) ? dir : std::string();
}

int CardFileOpen(const char* name, std::string* path, std::string* why) {
  std::string dir = CardDirectory(why);
  if (dir.empty()) return -1;
  *path = dir + "/" + name;
  int fd = open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) {
    *why = Reason(*path, errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !Private(st)) {
    close(fd);
    *why = *path + ": not a file of this user closed to others";
    return -1;
  }
  return fd;
}

int CardByteLock(int fd, off_t at, bool wait) {
  while (Lock(fd, F_WRLCK, at, wait ? F_OFD_SETLKW : F_OFD_SETLK) != 0) {
    if (errno == EINTR) continue;
    return errno == EACCES ? EAGAIN : errno;
  }
  return 0;
}

void CardByteUnlock(int fd, off_t at) { Lock(fd, F_UNLCK, at, F_OFD_SETLK); }

bool CardByteHeld(int fd, off_t at) {
  struct flock lock = ByteRange(F_WRLCK, at);
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// device_lock.cpp - byte locks of "devices.lock": byte N for device N, byte 0x10000 + P for card
// port P.
//
// The process keeps one open of the file while it holds any lock and closes it with the last,
// so that a later open follows a changed card directory (tests change it).
#include "ads841/device_lock.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

#include "ads841/card_errors.h"
#include "ads841/card_files.h"

namespace {

const char kLockFile[] = "devices.lock";
const off_t kPortBytes = 0x10000;

struct LockFile {
  std::mutex lock;
  int fd = -1;
  int held = 0;  // devices held through fd
};

LockFile& Locks() {
  static LockFile file;
  return file;
}

void ReleaseBytes(LockFile& f, uint16_t device, uint16_t port) {
  CardByteUnlock(f.fd, device);
  CardByteUnlock(f.fd, kPortBytes + port);
  if (--f.held == 0) {
    close(f.fd);
    f.fd = -1;
  }
}

}  // namespace

int DeviceLockTake(uint16_t device, uint16_t port, std::string* why) {
  LockFile& f = Locks();
  std::lock_guard<std::mutex> guard(f.lock);
  if (f.fd < 0) {
    std::string path;
    f.fd = CardFileOpen(kLockFile, &path, why);
    if (f.fd < 0) return ADS841_ERR_IO;
  }
  ++f.held;
  struct Step {
    off_t at;
    const char* held;
  } steps[] = {{device, "device open in another process"},
               {kPortBytes + port, "card port open in another process"}};
  for (const Step& s : steps) {
    int rc = CardByteLock(f.fd, s.at, false);
    if (rc == 0) continue;
    *why = rc == EAGAIN ? s.held : std::string("device lock: ") + strerror(rc);
    // The bytes not yet taken are not ours; unlocking them is harmless.
    ReleaseBytes(f, device, port);
    return rc == EAGAIN ? ADS841_ERR_BUSY : ADS841_ERR_IO;
  }
  return 0;
}

void DeviceLockRelease(uint16_t device, uint16_t port) {
  LockFile& f = Locks();
  std::lock_guard<std::mutex> guard(f.lock);
  if (f.fd >= 0) ReleaseBytes(f, device, port);
}

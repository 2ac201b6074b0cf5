// shared_bus.cpp - the shared segment of a simulated bus: joining and leaving, the liveness of
// the processes on it, and its robust mutex.
//
//   1. Byte locks of the segment file
//   2. Setting a segment up
//   3. Joining and leaving
//   4. Liveness and the mutex
#include "ads841/shared_bus.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ads841/card_errors.h"
#include "ads841/card_files.h"

namespace {

// ---- 1. Byte locks of the segment file -----------------------------------------------------

const off_t kJoinByte = 0;
// Tells a bus segment from other files; changed with every change of the layout, beside the
// size check, so that a build of another layout is refused.
const uint64_t kSegmentMagic = 0x3253554246524d32ull;

off_t ProcByte(int32_t proc) { return 1 + proc; }

// True when some other open holds a process slot of the file.
bool OthersJoined(int fd, int32_t self) {
  for (int32_t p = 0; p < static_cast<int32_t>(kBusProcs); ++p) {
    if (p != self && CardByteHeld(fd, ProcByte(p))) return true;
  }
  return false;
}

// ---- 2. Setting a segment up ---------------------------------------------------------------

// Empties the file to its full size (a sparse file: pages come as they are first written) and
// sets up the header and the robust process-shared mutex. Nobody else is joined.
bool SetUp(int fd, BusSegment** seg, std::string* why, const std::string& path) {
  if (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(BusSegment)) != 0) {
    *why = path + ": " + strerror(errno);
    return false;
  }
  BusSegment* s = *seg;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  int rc = pthread_mutex_init(&s->lock, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    *why = path + ": bus lock: " + strerror(rc);
    return false;
  }
  s->generatorProc = kNoProc;
  s->size = sizeof(BusSegment);
  s->magic = kSegmentMagic;
  return true;
}

// Maps the file; when nobody else is joined it is set up afresh, otherwise it must be a segment
// of this layout.
bool Map(SharedBus* bus, std::string* why) {
  void* map = mmap(nullptr, sizeof(BusSegment), PROT_READ | PROT_WRITE, MAP_SHARED, bus->fd, 0);
  if (map == MAP_FAILED) {
    *why = bus->path + ": " + strerror(errno);
    return false;
  }
  bus->seg = static_cast<BusSegment*>(map);
  if (!OthersJoined(bus->fd, kNoProc)) {
    if (SetUp(bus->fd, &bus->seg, why, bus->path)) return true;
  } else {
    struct stat st;
    if (fstat(bus->fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == sizeof(BusSegment) &&
        bus->seg->magic == kSegmentMagic && bus->seg->size == sizeof(BusSegment))
      return true;
    *why = bus->path + ": in use by a card library of another layout";
  }
  munmap(bus->seg, sizeof(BusSegment));
  bus->seg = nullptr;
  return false;
}

// ---- 3. Joining and leaving ----------------------------------------------------------------

// Opens the segment file with the join lock taken. The file may have been removed by the last
// process leaving it between our open and our lock: then open it again.
bool OpenLocked(const std::string& name, SharedBus* bus, std::string* why) {
  for (;;) {
    bus->fd = CardFileOpen(name.c_str(), &bus->path, why);
    if (bus->fd < 0) return false;
    if (int rc = CardByteLock(bus->fd, kJoinByte, true)) {
      *why = bus->path + ": " + strerror(rc);
      close(bus->fd);
      return false;
    }
    struct stat opened, named;
    if (fstat(bus->fd, &opened) == 0 && stat(bus->path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
      return true;
    close(bus->fd);
  }
}

}  // namespace

int SharedBusJoin(const std::string& name, SharedBus* bus, std::string* why) {
  *bus = SharedBus{};
  if (!OpenLocked(SharedBusFileName(name), bus, why)) return ADS841_ERR_IO;
  int rc = ADS841_ERR_IO;
  if (Map(bus, why)) {
    rc = ADS841_ERR_BUSY;
    *why = "bus \"" + name + "\": " + std::to_string(kBusProcs) + " processes use it already";
    for (int32_t p = 0; p < static_cast<int32_t>(kBusProcs); ++p) {
      if (CardByteLock(bus->fd, ProcByte(p), false) == 0) {
        bus->proc = p;
        rc = 0;
        break;
      }
    }
  }
  if (rc == 0) {
    SharedBusLock lock(*bus);
    SharedBusReap(*bus);
  }
  CardByteUnlock(bus->fd, kJoinByte);
  if (rc != 0) {
    if (bus->seg) munmap(bus->seg, sizeof(BusSegment));
    close(bus->fd);
    *bus = SharedBus{};
  }
  return rc;
}

void SharedBusLeave(SharedBus* bus) {
  if (bus->fd < 0) return;
  CardByteLock(bus->fd, kJoinByte, true);
  {
    SharedBusLock lock(*bus);
    for (BusPort& p : bus->seg->ports) {
      if (p.used && p.proc == bus->proc) p.used = 0;
    }
    if (bus->seg->generatorProc == bus->proc) bus->seg->generatorProc = kNoProc;
  }
  CardByteUnlock(bus->fd, ProcByte(bus->proc));
  if (!OthersJoined(bus->fd, bus->proc)) unlink(bus->path.c_str());
  CardByteUnlock(bus->fd, kJoinByte);
  munmap(bus->seg, sizeof(BusSegment));
  close(bus->fd);
  *bus = SharedBus{};
}

// ---- 4. Liveness and the mutex -------------------------------------------------------------

bool SharedBusProcAlive(const SharedBus& bus, int32_t proc) {
  return proc == bus.proc || CardByteHeld(bus.fd, ProcByte(proc));
}

bool SharedBusHoldLock(SharedBus& bus) { return pthread_mutex_lock(&bus.seg->lock) == 0; }

SharedBusLock::SharedBusLock(SharedBus& b) : bus(b) {
  int rc = pthread_mutex_lock(&bus.seg->lock);
  if (rc == EOWNERDEAD) {
    SharedBusRepair(bus);
    pthread_mutex_consistent(&bus.seg->lock);
  }
}

SharedBusLock::~SharedBusLock() { pthread_mutex_unlock(&bus.seg->lock); }

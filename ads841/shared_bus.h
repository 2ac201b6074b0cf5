// shared_bus.h - one simulated bus as a shared-memory segment that every process of the user
// maps: the port table, each port's receive queue, registers and counters, and the bus's own
// counters, under one process-shared robust mutex.
//
// A port's receive queue holds frame records (Ads841Frame) of every kind: the frames of the bus
// and the error frames of the port's own controller.
//
// The segment is the file "bus-<name>" of the card directory (card_files.h, mode 0600), mapped
// shared. A process joins a bus by taking one of its process slots: a byte lock on the file
// (byte 1 + slot) that lives exactly as long as the process's open of the file, so a process
// that dies, even by SIGKILL, leaves its slot free. Ports and the generator mark name the slot
// of their process; a port whose process is gone is removed the next time the bus looks at it.
// Byte 0 serialises joining and leaving: the first process to join a bus that no live process
// uses sets the segment up afresh, the last to leave removes the file.
//
// A process that dies holding the mutex leaves it "owner dead": the next locker repairs the
// queues' indices and takes the dead process's ports off the bus, so the bus is never wedged.
// A process that forks without exec shares its slot with the child; the child must not use the
// parent's ports.
//
// On Windows the segment is a named file mapping of the session ("Local\torvik-card-..."),
// which the system removes with the last process that maps it; a named mutex serialises joining
// and leaving, another is the bus lock, whose WAIT_ABANDONED is the "owner dead" case. A process
// slot records the process's id and start time, and the slot is free again once that process
// is gone.
#pragma once

#ifndef _WIN32
#include <pthread.h>
#endif
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "ads841/ads841.h"
#include "ads841/ads841_test.h"
#include "ads841/backend.h"
#include "ads841/fault_confinement.h"

// Delivery time stamps kept per port for the test interface (about 3 s at the full rate).
constexpr uint32_t kTimeLogDepth = 65536;
// Ports on one bus and processes joined to it at a time.
constexpr uint32_t kBusPorts = 16;
constexpr uint32_t kBusProcs = 32;
constexpr int32_t kNoProc = -1;

// A fixed-capacity FIFO of the segment: head and count index slots of an array beside it.
struct RingIndex {
  uint32_t head;
  uint32_t count;
};

struct BusPort {
  uint32_t used;    // 1 while a process has the port open
  int32_t proc;     // that process's slot
  uint64_t openId;  // tells successive opens of the slot apart
  ControllerRegs regs;
  ControllerErrors errors;  // the port's fault confinement
  RingIndex queue;
  RingIndex times;
  Ads841PortCounters counters;
  Ads841Frame frames[kQueueDepth];  // timeUs: delivery, wall-clock microseconds since the epoch
  uint64_t timeLog[kTimeLogDepth];
};

#ifdef _WIN32
// A process joined to the bus, told apart from a later one with the same id by its start.
struct BusProcess {
  uint32_t pid;  // 0: the slot is free
  uint64_t started;
};
#endif

struct BusSegment {
  uint64_t magic;
  uint64_t size;  // sizeof(BusSegment): a build with another layout is refused
#ifdef _WIN32
  BusProcess procs[kBusProcs];
#else
  pthread_mutex_t lock;
#endif
  uint64_t nextOpenId;
  int32_t generatorProc;  // slot of the process that runs the bus's generator, or kNoProc
  Ads841BusCounters counters;
  BusPort ports[kBusPorts];
};

// This process's membership of one bus.
struct SharedBus {
#ifdef _WIN32
  void* mapping = nullptr;  // the named file mapping of the segment
  void* lock = nullptr;     // the named mutex of the segment
  void* join = nullptr;     // the named mutex that serialises joining and leaving
  void* peers[kBusProcs] = {};  // processes of the other slots, opened once to ask if alive
  uint32_t peerPid[kBusProcs] = {};
#else
  int fd = -1;
#endif
  BusSegment* seg = nullptr;
  int32_t proc = kNoProc;  // our process slot
  std::string path;
};

// A bus name as a file name: letters, digits, '-' and '_' as they are, any other byte as %XX.
std::string SharedBusFileName(const std::string& bus);

// Joins bus name (creating the segment when needed). 0, or ADS841_ERR_BUSY (no free process
// slot) / ADS841_ERR_IO with *why.
int SharedBusJoin(const std::string& name, SharedBus* bus, std::string* why);
// Leaves: frees our ports and generator mark, our slot, and the file when nobody else is left.
void SharedBusLeave(SharedBus* bus);

// False when the process of slot proc is gone (our own slot is always alive).
bool SharedBusProcAlive(const SharedBus& bus, int32_t proc);
// Takes the ports and the generator mark of processes that are gone off the bus. Under the lock.
void SharedBusReap(SharedBus& bus);
// After the last holder of the lock died inside it: puts the queues' indices back in range and
// reaps. Under the lock.
void SharedBusRepair(SharedBus& bus);

// Test interface: takes the segment's mutex and keeps it (until the process ends). False when
// it could not be taken.
bool SharedBusHoldLock(SharedBus& bus);

// The segment's mutex, repairing the bus when its last holder died.
struct SharedBusLock {
  SharedBus& bus;
  explicit SharedBusLock(SharedBus& b);
  ~SharedBusLock();
  SharedBusLock(const SharedBusLock&) = delete;
  SharedBusLock& operator=(const SharedBusLock&) = delete;
};

// Ring operations on a segment's arrays. A push writes the slot at RingTail first and counts it
// afterwards, so a process killed in between leaves no half-written entry in the ring.
inline uint32_t RingTail(const RingIndex& r, uint32_t capacity) {
  return (r.head + r.count) % capacity;
}
inline uint32_t RingPop(RingIndex& r, uint32_t capacity) {
  uint32_t at = r.head;
  r.head = (r.head + 1) % capacity;
  --r.count;
  return at;
}

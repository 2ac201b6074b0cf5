// shared_bus_win32.cpp - the shared segment of a simulated bus on Windows: a named file mapping
// of the session, joining and leaving under a named mutex, process slots by process id and
// start time, and the bus lock as a named mutex whose WAIT_ABANDONED is the dead holder.
//
//   1. Names and processes
//   2. Joining and leaving
//   3. Liveness and the mutex
#include "ads841/shared_bus.h"

#include <windows.h>

#include "ads841/card_errors.h"
#include "ads841/card_names.h"

namespace {

// ---- 1. Names and processes ----------------------------------------------------------------

// Tells a bus segment from other mappings; changed with every change of the layout, beside the
// size check.
const uint64_t kSegmentMagic = 0x3253554246524d57ull;

std::wstring ObjectName(const std::string& base, const char* part) {
  std::wstring wide = L"Local\\";
  for (unsigned char c : base + part) wide += c == '\\' ? L'/' : static_cast<wchar_t>(c);
  return wide;
}

std::string SystemError(const std::string& what) { return what + ": system error " + std::to_string(GetLastError()); }

// The start time of an open process, which tells it from a later one with the same id.
uint64_t StartTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Waits for a mutex; a holder that died leaves it abandoned, and the waiter owns it then.
bool Take(HANDLE mutex) {
  const DWORD rc = WaitForSingleObject(mutex, INFINITE);
  return rc == WAIT_ABANDONED;
}

void CloseIf(void*& handle) {
  if (handle) CloseHandle(static_cast<HANDLE>(handle));
  handle = nullptr;
}

void Close(SharedBus* bus) {
  if (bus->seg) UnmapViewOfFile(bus->seg);
  bus->seg = nullptr;
  CloseIf(bus->mapping);
  CloseIf(bus->lock);
  for (void*& peer : bus->peers) CloseIf(peer);
  void* join = bus->join;
  *bus = SharedBus{};
  bus->join = join;
}

// Maps the segment; a mapping made just now is set up (it comes zeroed), one found must be a
// segment of this layout. Under the join mutex.
bool Map(SharedBus* bus, const std::string& base, std::string* why) {
  bus->lock = CreateMutexW(nullptr, FALSE, ObjectName(base, "/lock").c_str());
  if (!bus->lock) {
    *why = SystemError(bus->path);
    return false;
  }
  bus->mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BusSegment),
                                    ObjectName(base, "/segment").c_str());
  if (!bus->mapping) {
    *why = SystemError(bus->path);
    return false;
  }
  const bool found = GetLastError() == ERROR_ALREADY_EXISTS;
  bus->seg = static_cast<BusSegment*>(MapViewOfFile(bus->mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BusSegment)));
  if (!bus->seg) {
    *why = found ? bus->path + ": in use by a card library of another layout" : SystemError(bus->path);
    return false;
  }
  if (!found) {
    bus->seg->generatorProc = kNoProc;
    bus->seg->size = sizeof(BusSegment);
    bus->seg->magic = kSegmentMagic;
    return true;
  }
  if (bus->seg->magic == kSegmentMagic && bus->seg->size == sizeof(BusSegment)) return true;
  *why = bus->path + ": in use by a card library of another layout";
  return false;
}

}  // namespace

// ---- 2. Joining and leaving ----------------------------------------------------------------

int SharedBusJoin(const std::string& name, SharedBus* bus, std::string* why) {
  *bus = SharedBus{};
  const std::string prefix = CardNamePrefix(why);
  if (prefix.empty()) return ADS841_ERR_IO;
  const std::string base = prefix + SharedBusFileName(name);
  bus->path = "bus \"" + name + "\"";
  bus->join = CreateMutexW(nullptr, FALSE, ObjectName(base, "/join").c_str());
  if (!bus->join) {
    *why = SystemError(bus->path);
    return ADS841_ERR_IO;
  }
  Take(static_cast<HANDLE>(bus->join));
  int rc = ADS841_ERR_IO;
  if (Map(bus, base, why)) {
    SharedBusLock lock(*bus);
    SharedBusReap(*bus);
    rc = ADS841_ERR_BUSY;
    *why = "bus \"" + name + "\": " + std::to_string(kBusProcs) + " processes use it already";
    for (int32_t p = 0; p < static_cast<int32_t>(kBusProcs); ++p) {
      if (bus->seg->procs[p].pid != 0 && SharedBusProcAlive(*bus, p)) continue;
      bus->seg->procs[p].pid = GetCurrentProcessId();
      bus->seg->procs[p].started = StartTime(GetCurrentProcess());
      bus->proc = p;
      rc = 0;
      break;
    }
  }
  HANDLE join = static_cast<HANDLE>(bus->join);
  if (rc != 0) Close(bus);
  ReleaseMutex(join);
  if (rc != 0) {
    CloseHandle(join);
    bus->join = nullptr;
  }
  return rc;
}

void SharedBusLeave(SharedBus* bus) {
  if (!bus->seg) return;
  HANDLE join = static_cast<HANDLE>(bus->join);
  Take(join);
  {
    SharedBusLock lock(*bus);
    for (BusPort& p : bus->seg->ports) {
      if (p.used && p.proc == bus->proc) p.used = 0;
    }
    if (bus->seg->generatorProc == bus->proc) bus->seg->generatorProc = kNoProc;
    bus->seg->procs[bus->proc] = BusProcess{};
  }
  Close(bus);
  ReleaseMutex(join);
  CloseHandle(join);
  bus->join = nullptr;
}

// ---- 3. Liveness and the mutex -------------------------------------------------------------

// The other slot's process is asked through a handle opened once per process id: a process
// that ended signals it, and the start time tells a new process that reused the id.
bool SharedBusProcAlive(const SharedBus& bus, int32_t proc) {
  if (proc == bus.proc) return true;
  if (proc < 0 || proc >= static_cast<int32_t>(kBusProcs)) return false;
  const BusProcess owner = bus.seg->procs[proc];
  if (owner.pid == 0) return false;
  SharedBus& b = const_cast<SharedBus&>(bus);
  if (b.peerPid[proc] != owner.pid || !b.peers[proc]) {
    CloseIf(b.peers[proc]);
    b.peers[proc] = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner.pid);
    b.peerPid[proc] = owner.pid;
    if (!b.peers[proc]) return GetLastError() == ERROR_ACCESS_DENIED;  // exists, but not ours to ask
  }
  const HANDLE process = static_cast<HANDLE>(b.peers[proc]);
  return WaitForSingleObject(process, 0) == WAIT_TIMEOUT && StartTime(process) == owner.started;
}

bool SharedBusHoldLock(SharedBus& bus) {
  const DWORD rc = WaitForSingleObject(static_cast<HANDLE>(bus.lock), INFINITE);
  return rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
}

SharedBusLock::SharedBusLock(SharedBus& b) : bus(b) {
  if (Take(static_cast<HANDLE>(bus.lock))) SharedBusRepair(bus);
}

SharedBusLock::~SharedBusLock() { ReleaseMutex(static_cast<HANDLE>(bus.lock)); }

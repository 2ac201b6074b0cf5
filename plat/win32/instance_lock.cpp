// instance_lock.cpp - the single-instance rule over a named mutex of the user's session, named
// after the program's full path: the name lives while a process holds a handle to it, so the
// system drops it with a process that ends in any way. The mutex is never waited for; only its
// name counts, so the thread that took it does not matter.
#include "plat/instance_lock.h"

#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <mutex>
#include <string>

#include "plat/plat_state.h"

namespace {

// FNV-1a of the program's path, folded to lower case (the file system ignores case).
uint64_t PathHash(const wchar_t* path) {
  uint64_t h = 1469598103934665603ull;
  for (const wchar_t* p = path; *p; ++p) {
    h ^= static_cast<uint16_t>(towlower(*p));
    h *= 1099511628211ull;
  }
  return h;
}

int Failed(const char* what, DWORD error) {
  char text[128];
  snprintf(text, sizeof text, "%s: system error %lu", what, static_cast<unsigned long>(error));
  Plat().instance.error = text;
  return PLAT_INSTANCE_ERROR;
}

}  // namespace

int platInstanceLockTake() {
  std::lock_guard<std::mutex> guard(Plat().instance.lock);
  if (Plat().instance.handle) return PLAT_INSTANCE_FIRST;
  Plat().instance.error.clear();
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return Failed("program path", GetLastError());
  wchar_t name[64];
  swprintf(name, 64, L"Local\\torvik-instance-%016llx", static_cast<unsigned long long>(PathHash(exe)));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (!mutex) return Failed("instance mutex", GetLastError());
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return PLAT_INSTANCE_OTHER;
  }
  Plat().instance.handle = mutex;
  return PLAT_INSTANCE_FIRST;
}

const char* platInstanceLockError() { return Plat().instance.error.c_str(); }

void platInstanceLockRelease() {
  std::lock_guard<std::mutex> guard(Plat().instance.lock);
  if (!Plat().instance.handle) return;
  CloseHandle(static_cast<HANDLE>(Plat().instance.handle));
  Plat().instance.handle = nullptr;
}

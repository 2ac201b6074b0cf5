// symbol.cpp - the run-time lookup over every module of the process: Windows has no global
// scope of symbols, so each loaded module's export table is asked in turn (the program first).
#include "plat/symbol.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

void* platGlobalSymbol(const char* name) {
  const HANDLE self = GetCurrentProcess();
  std::vector<HMODULE> modules(64);
  DWORD needed = 0;
  for (;;) {
    const DWORD size = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
    if (!EnumProcessModules(self, modules.data(), size, &needed)) return nullptr;
    if (needed <= size) break;
    modules.resize(needed / sizeof(HMODULE));
  }
  modules.resize(needed / sizeof(HMODULE));
  for (HMODULE module : modules) {
    if (FARPROC found = GetProcAddress(module, name)) return reinterpret_cast<void*>(found);
  }
  return nullptr;
}

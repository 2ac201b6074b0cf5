// clib_sys.cpp - the common library's system calls on Windows (Common/clib/clib_sys.h), built
// into the common library in place of its POSIX file.
//
// The processor's extensions are the system's answer (IsProcessorFeaturePresent): it knows
// whether their instructions run, and a probe that faults cannot be caught without structured
// exception handling. Every 32-bit Windows processor has CPUID.
#include "Common/clib/clib_sys.h"

#include <cpuid.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>
#include <windows.h>

#include "Common/clib/cpu.h"

namespace {

constexpr UINT kPathCodePage = 1251;  // the program's text, whatever the system's ANSI page

size_t SysModuleFileName(const void* module, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  HMODULE handle = nullptr;
  if (module && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    static_cast<LPCWSTR>(module), &handle))
    return 0;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(handle, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 0;
  const int bytes = WideCharToMultiByte(kPathCodePage, 0, path, static_cast<int>(length), buffer,
                                        static_cast<int>(size) - 1, nullptr, nullptr);
  if (bytes <= 0) return 0;
  buffer[bytes] = '\0';
  // The program's paths use '/', which Windows takes as well.
  for (char* p = buffer; *p; ++p)
    if (*p == '\\') *p = '/';
  return static_cast<size_t>(bytes);
}

int SysCpuid(uint32_t leaf, uint32_t regs[4]) {
  __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
  return 1;
}

int SysTestInstruction(int feature) {
  switch (feature) {
    case CPU_FEATURE_MMX: return IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
    case CPU_FEATURE_SSE: return IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
    case CPU_FEATURE_SSE2: return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
    case CPU_FEATURE_3DNOW: return IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE) ? 1 : 0;
    default: return 1;
  }
}

const char* SysMachine() { return "x86"; }

}  // namespace

// ---- Files in binary mode ----

// Every file opens in binary mode, as on POSIX, unless its mode asks for text ("t"): the
// program's formats fix their own line ends (the script files' CR LF, the traces' LF). Set
// before main, before any file is opened; the C runtime's setting serves the whole process.
[[maybe_unused]] const int gBinaryFiles = (_fmode = _O_BINARY, 0);

// ---- mkstemps, which MinGW's C runtime lacks (plat/win32/posix/stdlib.h) ----

namespace {

constexpr char kUniqueMark[] = "XXXXXX";
constexpr size_t kUniqueLength = sizeof kUniqueMark - 1;
constexpr int kTempAttempts = 100;
constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

extern "C" int mkstemps(char* pattern, int suffixLength) {
  const size_t length = strlen(pattern);
  if (suffixLength < 0 || length < kUniqueLength + size_t(suffixLength) ||
      memcmp(pattern + length - suffixLength - kUniqueLength, kUniqueMark, kUniqueLength) != 0) {
    errno = EINVAL;
    return -1;
  }
  char* unique = pattern + length - suffixLength - kUniqueLength;
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  uint64_t state = uint64_t(seed.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    for (size_t i = 0; i < kUniqueLength; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      unique[i] = kNameChars[(state >> 33) % (sizeof kNameChars - 1)];
    }
    const int fd = _open(pattern, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

const ClibSysCalls kClibSysDefault = {
    .moduleFileName = SysModuleFileName,
    .cpuid = SysCpuid,
    .testInstruction = SysTestInstruction,
    .machine = SysMachine,
};
ClibSysCalls clibSys = kClibSysDefault;

void ClibSysRestore() { clibSys = kClibSysDefault; }

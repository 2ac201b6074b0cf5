// clib_sys.cpp - the real system calls behind the clib_sys table.
//
// Processor probes run under a guard for SIGILL, so a processor without an extension answers
// "no" instead of ending the process. Not provided: probes for anything but x86.

#include "Common/clib/clib_sys.h"

#include <dlfcn.h>
#include <limits.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define CLIB_X86 1
#endif

#include "Common/clib/cpu.h"

namespace {

// ---- Module file name -----------------------------------------------------------------------

size_t CopyName(const char* name, char* buffer, size_t size) {
  size_t length = strlen(name);
  if (length == 0 || length >= size) return 0;
  memcpy(buffer, name, length + 1);
  return length;
}

size_t SysModuleFileName(const void* module, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  char path[PATH_MAX];
  if (!module) {
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return 0;
    path[length] = '\0';
    return CopyName(path, buffer, size);
  }
  Dl_info info;
  if (!dladdr(module, &info) || !info.dli_fname) return 0;
  if (!realpath(info.dli_fname, path)) return 0;
  return CopyName(path, buffer, size);
}

#ifdef CLIB_X86

// ---- Guarded processor probes -----------------------------------------------------------------

// One probe at a time: the SIGILL handler is process-wide while it is installed.
std::mutex gProbeLock;
sigjmp_buf gProbeJump;

void ProbeFault(int) { siglongjmp(gProbeJump, 1); }

// Runs probe with SIGILL turned into a failed result.
template <typename Probe>
int Guarded(Probe probe) {
  std::lock_guard guard(gProbeLock);
  struct sigaction fault = {}, previous = {};
  fault.sa_handler = ProbeFault;
  sigemptyset(&fault.sa_mask);
  if (sigaction(SIGILL, &fault, &previous) != 0) return 0;
  int result = 0;
  if (sigsetjmp(gProbeJump, 1) == 0) {
    probe();
    result = 1;
  }
  sigaction(SIGILL, &previous, nullptr);
  return result;
}

int SysCpuid(uint32_t leaf, uint32_t regs[4]) {
  return Guarded([&] { __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]); });
}

// Each test instruction is followed by EMMS where it used the MMX registers, so that the
// floating-point unit is usable again afterwards.
int SysTestInstruction(int feature) {
  switch (feature) {
    case CPU_FEATURE_MMX:
      return Guarded([] { asm volatile("pxor %%mm0, %%mm0\n\temms" ::: "mm0"); });
    case CPU_FEATURE_SSE:
      return Guarded([] { asm volatile("xorps %%xmm0, %%xmm0" ::: "xmm0"); });
    case CPU_FEATURE_SSE2:
      return Guarded([] { asm volatile("xorpd %%xmm0, %%xmm0" ::: "xmm0"); });
    case CPU_FEATURE_3DNOW:
      return Guarded([] { asm volatile("pfrcp %%mm0, %%mm0\n\temms" ::: "mm0"); });
    default:
      return 1;
  }
}

constexpr auto kSysCpuid = SysCpuid;

#else

int SysTestInstruction(int) { return 1; }

constexpr int (*kSysCpuid)(uint32_t, uint32_t[4]) = nullptr;

#endif

const char* SysMachine() {
  static struct utsname system;
  return uname(&system) == 0 ? system.machine : "unknown";
}

}  // namespace

const ClibSysCalls kClibSysDefault = {
    .moduleFileName = SysModuleFileName,
    .cpuid = kSysCpuid,
    .testInstruction = SysTestInstruction,
    .machine = SysMachine,
};
ClibSysCalls clibSys = kClibSysDefault;

void ClibSysRestore() { clibSys = kClibSysDefault; }

// clib_sys.h - the system calls of the common library, routed through a table.
//
// Tests replace entries to make the module path, the processor's CPUID readings and its test
// instructions whatever a case needs (a given program path, a synthetic processor, a faulting
// instruction); ClibSysRestore puts the real calls back. The program never changes the table.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ClibSysCalls {
  // Full file name of the module that contains the address module (null = the program) into
  // buffer, terminated; its length, or 0 when it is unknown or does not fit.
  size_t (*moduleFileName)(const void* module, char* buffer, size_t size);
  // Executes CPUID for leaf into regs (EAX, EBX, ECX, EDX); 1, or 0 when the instruction
  // faulted. Null on processors that have no CPUID at all (not x86).
  int (*cpuid)(uint32_t leaf, uint32_t regs[4]);
  // Runs the test instruction of one CPU_FEATURE_ bit; 1 unless it faulted.
  int (*testInstruction)(int feature);
  // The processor's architecture as the system names it ("x86_64", "aarch64"), or "unknown".
  const char* (*machine)();
};

extern ClibSysCalls clibSys;
extern const ClibSysCalls kClibSysDefault;  // the real calls

void ClibSysRestore();  // clibSys = kClibSysDefault

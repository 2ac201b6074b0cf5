// cpu.h - processor identification, the MMX gate and the platform family.
//
// Readings come from CPUID through the clib_sys table. On processors without CPUID at all
// (not x86) the gate passes and CpuLogInfo says why; there is nothing to identify there.
#pragma once

enum : int {
  CPU_FEATURE_MMX = 1,
  CPU_FEATURE_SSE = 2,
  CPU_FEATURE_SSE2 = 4,
  CPU_FEATURE_3DNOW = 8,
};

enum : int { OS_PLATFORM_UNKNOWN = 0, OS_PLATFORM_9X = 1, OS_PLATFORM_NT = 2 };

struct CpuInfo {
  char vendor[13];     // CPUID leaf 0: EBX, EDX, ECX
  char modelName[31];  // from the model table, or empty
  int family;          // leaf 1 EAX bits 11..8
  int model;           // leaf 1 EAX bits 7..4
  int stepping;        // leaf 1 EAX bits 3..0
  int reportedFeatures;
  int testedFeatures;  // reported features whose test instruction ran without fault
};

// 1 if CPUID leaf 0 executes.
int CpuHasCpuid();

// 1 unless the test instruction of one CPU_FEATURE_ bit faults; other numbers give 1.
int CpuTestInstruction(int feature);

// The processor gate: 1 if the program may run on this processor.
int CpuCheckMmx();

// Fills info (when not null) and returns the reported features; 0 without CPUID.
int CpuIdentify(CpuInfo* info);

// Writes the vendor, model and feature lines to the log.
void CpuLogInfo();

// The platform family: OS_PLATFORM_NT here, where left and right modifier keys are told apart.
int OsPlatform();

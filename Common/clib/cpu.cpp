// cpu.cpp - processor identification from CPUID, the model table and the MMX gate.
//
// Index: CPUID readings / model table / public operations.

#include "Common/clib/cpu.h"

#include <string.h>

#include "Common/clib/clib_sys.h"
#include "Common/clib/common_lib.h"

namespace {

// ---- CPUID readings ---------------------------------------------------------------------------

constexpr uint32_t kLeafVendor = 0;
constexpr uint32_t kLeafFeatures = 1;
constexpr uint32_t kLeafExtendedMax = 0x80000000u;
constexpr uint32_t kLeafExtendedFeatures = 0x80000001u;

constexpr uint32_t kEdxMmx = 1u << 23;
constexpr uint32_t kEdxSse = 1u << 25;
constexpr uint32_t kEdxSse2 = 1u << 26;
constexpr uint32_t kExtEdx3dnow = 1u << 31;

enum { EAX, EBX, ECX, EDX };

constexpr char kVendorAmd[] = "AuthenticAMD";
constexpr char kVendorIntel[] = "GenuineIntel";

bool Cpuid(uint32_t leaf, uint32_t regs[4]) {
  regs[EAX] = regs[EBX] = regs[ECX] = regs[EDX] = 0;
  return clibSys.cpuid && clibSys.cpuid(leaf, regs) != 0;
}

// The 12 vendor characters and a terminator; false when CPUID faulted.
bool ReadVendor(char vendor[13]) {
  uint32_t regs[4];
  if (!Cpuid(kLeafVendor, regs)) return false;
  memcpy(vendor, &regs[EBX], 4);
  memcpy(vendor + 4, &regs[EDX], 4);
  memcpy(vendor + 8, &regs[ECX], 4);
  vendor[12] = '\0';
  return true;
}

struct Signature {
  int family;
  int model;
  int stepping;
};

Signature SignatureOf(uint32_t eax) {
  return {int((eax >> 8) & 0xF), int((eax >> 4) & 0xF), int(eax & 0xF)};
}

// ---- Model table ------------------------------------------------------------------------------

constexpr int kAnyModel = -1;

struct ModelName {
  const char* vendor;
  int family;
  int modelFirst;  // kAnyModel: every model
  int modelLast;
  const char* name;
};

// Combinations not listed have no name.
constexpr ModelName kModelNames[] = {
    {kVendorAmd, 4, kAnyModel, kAnyModel, "AMD Am486"},
    {kVendorAmd, 5, 0, 3, "AMD K5"},
    {kVendorAmd, 5, 6, 7, "AMD K6"},
    {kVendorAmd, 5, 8, 8, "AMD K6-2"},
    {kVendorAmd, 5, 9, 15, "AMD K6-3"},
    {kVendorAmd, 6, kAnyModel, kAnyModel, "AMD ATHLON"},
    {kVendorIntel, 4, 0, 1, "INTEL 486DX"},
    {kVendorIntel, 4, 2, 2, "INTEL 486SX"},
    {kVendorIntel, 4, 3, 3, "INTEL 486DX2"},
    {kVendorIntel, 4, 4, 4, "INTEL 486SL"},
    {kVendorIntel, 4, 5, 5, "INTEL 486SX2"},
    {kVendorIntel, 4, 7, 7, "INTEL 486DX2E"},
    {kVendorIntel, 4, 8, 8, "INTEL 486DX4"},
    {kVendorIntel, 5, 1, 3, "INTEL Pentium"},
    {kVendorIntel, 5, 4, 4, "INTEL Pentium-MMX"},
    {kVendorIntel, 6, 1, 1, "INTEL Pentium-Pro"},
    {kVendorIntel, 6, 3, 3, "INTEL Pentium-II"},
    {kVendorIntel, 6, 5, 5, "INTEL Pentium-II"},
    {kVendorIntel, 6, 6, 6, "INTEL Celeron"},
    {kVendorIntel, 6, 7, 7, "INTEL Pentium-III"},
    {kVendorIntel, 15, 1, 2, "INTEL Pentium-4"},
    {kVendorIntel, 15, kAnyModel, kAnyModel, "INTEL Pentium-4-G"},
};

const char* ModelNameOf(const char* vendor, int family, int model) {
  for (const ModelName& entry : kModelNames) {
    if (strcmp(vendor, entry.vendor) != 0 || family != entry.family) continue;
    if (entry.modelFirst == kAnyModel || (model >= entry.modelFirst && model <= entry.modelLast)) {
      return entry.name;
    }
  }
  return "";
}

// The vendor rule of the gate. Early AMD parts (the K6 before the K6-2) fail it. Every family
// from 6 on passes: the base family field stays 15 on all later AMD processors, which all have
// MMX, so stopping at family 6 would refuse every AMD processor made since 2003.
bool VendorAllowed(const char* vendor, Signature signature) {
  if (!*vendor) return false;
  if (strcmp(vendor, kVendorAmd) != 0) return true;
  if (signature.family == 5) return signature.model >= 8;
  return signature.family >= 6;
}

struct FeatureLine {
  int feature;
  const char* format;
};
// Identification order, then the order of the log lines.
constexpr int kIdentifyOrder[] = {CPU_FEATURE_MMX, CPU_FEATURE_3DNOW, CPU_FEATURE_SSE,
                                  CPU_FEATURE_SSE2};
constexpr FeatureLine kFeatureLines[] = {{CPU_FEATURE_MMX, "%sMMX: %c"},
                                         {CPU_FEATURE_SSE, "%sSSE: %c"},
                                         {CPU_FEATURE_SSE2, "%sSSE2: %c"},
                                         {CPU_FEATURE_3DNOW, "%s3DNOW: %c"}};
constexpr const char* kSupportFor = "Support for ";

int ReportedFeatures(uint32_t leaf1Edx, uint32_t extEdx) {
  int features = 0;
  if (leaf1Edx & kEdxMmx) features |= CPU_FEATURE_MMX;
  if (leaf1Edx & kEdxSse) features |= CPU_FEATURE_SSE;
  if (leaf1Edx & kEdxSse2) features |= CPU_FEATURE_SSE2;
  if (extEdx & kExtEdx3dnow) features |= CPU_FEATURE_3DNOW;
  return features;
}

}  // namespace

// ---- Public operations --------------------------------------------------------------------------

int CpuHasCpuid() {
  uint32_t regs[4];
  return Cpuid(kLeafVendor, regs) ? 1 : 0;
}

int CpuTestInstruction(int feature) { return clibSys.testInstruction(feature) ? 1 : 0; }

int CpuCheckMmx() {
  if (!clibSys.cpuid) return 1;  // not an x86 processor: there is no MMX to ask for
  if (!CpuHasCpuid()) return 0;
  uint32_t leaf1[4];
  if (!Cpuid(kLeafFeatures, leaf1) || !(leaf1[EDX] & kEdxMmx)) return 0;
  if (!CpuTestInstruction(CPU_FEATURE_MMX)) return 0;
  char vendor[13];
  if (!ReadVendor(vendor)) return 0;
  return VendorAllowed(vendor, SignatureOf(leaf1[EAX])) ? 1 : 0;
}

int CpuIdentify(CpuInfo* info) {
  char vendor[13];
  if (!ReadVendor(vendor)) return 0;
  uint32_t leaf1[4], ext[4];
  Cpuid(kLeafFeatures, leaf1);
  uint32_t extEdx = 0;
  if (Cpuid(kLeafExtendedMax, ext) && ext[EAX] >= kLeafExtendedMax &&
      Cpuid(kLeafExtendedFeatures, ext)) {
    extEdx = ext[EDX];
  }
  int available = ReportedFeatures(leaf1[EDX], extEdx);
  int reported = 0, tested = 0;
  for (int feature : kIdentifyOrder) {
    if (!(available & feature)) continue;
    reported |= feature;
    if (CpuTestInstruction(feature)) tested |= feature;
  }
  if (info) {
    memset(info, 0, sizeof *info);
    Signature signature = SignatureOf(leaf1[EAX]);
    info->family = signature.family;
    info->model = signature.model;
    info->stepping = signature.stepping;
    info->reportedFeatures = reported;
    info->testedFeatures = tested;
    memcpy(info->vendor, vendor, sizeof info->vendor);
    const char* name = ModelNameOf(vendor, signature.family, signature.model);
    strncpy(info->modelName, name, sizeof info->modelName - 1);
  }
  return reported;
}

void CpuLogInfo() {
  if (!clibSys.cpuid) {
    LogMessage("CPU: no CPUID on this processor (%s), the MMX check does not apply", clibSys.machine());
    return;
  }
  if (!CpuHasCpuid()) return;
  CpuInfo info;
  CpuIdentify(&info);
  LogMessage("Vendor Name: %s", info.vendor);
  LogMessage("CPU Model: %s, Model %d, Stepping %d", info.modelName, info.model, info.stepping);
  for (const FeatureLine& line : kFeatureLines) {
    LogMessage(line.format, kSupportFor, (info.reportedFeatures & line.feature) ? 'Y' : 'N');
  }
}

int OsPlatform() { return OS_PLATFORM_NT; }

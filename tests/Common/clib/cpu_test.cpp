// Processor identification and the MMX gate, on synthetic processors.

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Common/clib/clib_sys.h"
#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"
#include "tests/Common/clib/log_capture.h"

namespace {

// Checks how a processor is named, which features it reports, what is logged about it and whether
// the MMX gate lets it through. Most tests describe a processor in one global, and the fake CPUID
// and fake test instruction answer from it once they are placed in clibSys. The library reset puts
// the real probes back, so the fakes must be set after each reset. The last test does without them
// and asks the machine it runs on.
constexpr uint32_t kMmxBit = 1u << 23, kSseBit = 1u << 25, kSse2Bit = 1u << 26;
// This bit belongs to EDX of leaf 0x80000001, while the three above belong to EDX of leaf 1. The
// shift has to be unsigned, since bit 31 is the sign bit of an int.
constexpr uint32_t k3dnowBit = 1u << 31;

// The processor the fake CPUID describes.
struct FakeCpu {
  const char* vendor = "GenuineIntel";
  int family = 6;
  int model = 8;
  int stepping = 3;
  uint32_t edx = kMmxBit | kSseBit | kSse2Bit;
  // The answer to leaf 0x80000000, the highest extended leaf. Below 0x80000001 the leaf with the
  // 3DNow! bit does not exist and extendedEdx must not be used.
  uint32_t extendedMax = 0x80000008u;
  uint32_t extendedEdx = 0;
  bool hasCpuid = true;
  // Made of CPU_FEATURE_ values, not of the CPUID bit positions used in edx.
  int faultingFeatures = 0;  // test instructions that fault
};
FakeCpu gCpu;

// The registers are stored in the order EAX, EBX, ECX, EDX. A return of 0 means that there is no
// CPUID and leaves regs untouched; a leaf without a case answers with zeros.
int FakeCpuid(uint32_t leaf, uint32_t regs[4]) {
  if (!gCpu.hasCpuid) return 0;
  memset(regs, 0, 4 * sizeof regs[0]);
  switch (leaf) {
    case 0: {
      // The zero padding lets a short or empty vendor fill all twelve bytes, which the gate's row
      // with an empty vendor relies on.
      char vendor[12] = {};
      memcpy(vendor, gCpu.vendor, strnlen(gCpu.vendor, 12));
      regs[0] = 1;
      // CPUID spreads the vendor over EBX, EDX and ECX in that order, so "GenuineIntel" is split
      // into "Genu", "ineI" and "ntel", and the index goes 1, 3, 2.
      memcpy(&regs[1], vendor, 4);      // EBX
      memcpy(&regs[3], vendor + 4, 4);  // EDX
      memcpy(&regs[2], vendor + 8, 4);  // ECX
      break;
    }
    case 1:
      // Family 6, model 8, stepping 3 becomes 0x683. Each field has four bits, so a table row must
      // not use a family or model above 15, or it would spill into the next field.
      regs[0] = uint32_t(gCpu.family) << 8 | uint32_t(gCpu.model) << 4 | uint32_t(gCpu.stepping);
      regs[3] = gCpu.edx;
      break;
    case 0x80000000u:
      regs[0] = gCpu.extendedMax;
      break;
    case 0x80000001u:
      regs[3] = gCpu.extendedEdx;
      break;
  }
  return 1;
}

// An instruction runs unless it is listed as faulting, even if the fake CPUID does not report its
// feature.
int FakeTestInstruction(int feature) { return (gCpu.faultingFeatures & feature) ? 0 : 1; }

class CpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClibTestReset();
    log_capture::Clear();
    gCpu = FakeCpu();
    clibSys.cpuid = FakeCpuid;
    clibSys.testInstruction = FakeTestInstruction;
  }
  void TearDown() override {
    ClibTestReset();
    log_capture::Clear();
  }
};

TEST_F(CpuTest, ModelTable) {
  struct Case {
    const char* vendor;
    int family;
    int model;
    const char* name;
  };
  // An empty name is the expected answer for a model the library does not name; vendor, family,
  // model and stepping must be filled in all the same.
  const Case cases[] = {
      {"AuthenticAMD", 4, 9, "AMD Am486"},
      {"AuthenticAMD", 5, 0, "AMD K5"},
      {"AuthenticAMD", 5, 3, "AMD K5"},
      {"AuthenticAMD", 5, 4, ""},
      {"AuthenticAMD", 5, 5, ""},
      {"AuthenticAMD", 5, 6, "AMD K6"},
      {"AuthenticAMD", 5, 7, "AMD K6"},
      {"AuthenticAMD", 5, 8, "AMD K6-2"},
      {"AuthenticAMD", 5, 9, "AMD K6-3"},
      {"AuthenticAMD", 5, 15, "AMD K6-3"},
      {"AuthenticAMD", 6, 0, "AMD ATHLON"},
      {"AuthenticAMD", 15, 1, ""},
      {"AuthenticAMD", 3, 0, ""},
      {"GenuineIntel", 4, 0, "INTEL 486DX"},
      {"GenuineIntel", 4, 1, "INTEL 486DX"},
      {"GenuineIntel", 4, 2, "INTEL 486SX"},
      {"GenuineIntel", 4, 3, "INTEL 486DX2"},
      {"GenuineIntel", 4, 4, "INTEL 486SL"},
      {"GenuineIntel", 4, 5, "INTEL 486SX2"},
      {"GenuineIntel", 4, 6, ""},
      {"GenuineIntel", 4, 7, "INTEL 486DX2E"},
      {"GenuineIntel", 4, 8, "INTEL 486DX4"},
      {"GenuineIntel", 4, 9, ""},
      {"GenuineIntel", 5, 0, ""},
      {"GenuineIntel", 5, 1, "INTEL Pentium"},
      {"GenuineIntel", 5, 3, "INTEL Pentium"},
      {"GenuineIntel", 5, 4, "INTEL Pentium-MMX"},
      {"GenuineIntel", 5, 5, ""},
      {"GenuineIntel", 6, 0, ""},
      {"GenuineIntel", 6, 1, "INTEL Pentium-Pro"},
      {"GenuineIntel", 6, 2, ""},
      {"GenuineIntel", 6, 3, "INTEL Pentium-II"},
      {"GenuineIntel", 6, 4, ""},
      {"GenuineIntel", 6, 5, "INTEL Pentium-II"},
      {"GenuineIntel", 6, 6, "INTEL Celeron"},
      {"GenuineIntel", 6, 7, "INTEL Pentium-III"},
      {"GenuineIntel", 6, 8, ""},
      {"GenuineIntel", 6, 15, ""},
      {"GenuineIntel", 7, 1, ""},
      {"GenuineIntel", 14, 1, ""},
      {"GenuineIntel", 3, 1, ""},
      {"GenuineIntel", 15, 0, "INTEL Pentium-4-G"},
      {"GenuineIntel", 15, 1, "INTEL Pentium-4"},
      {"GenuineIntel", 15, 2, "INTEL Pentium-4"},
      {"GenuineIntel", 15, 3, "INTEL Pentium-4-G"},
      {"CyrixInstead", 6, 1, ""},
  };
  for (const Case& c : cases) {
    gCpu.vendor = c.vendor;
    gCpu.family = c.family;
    gCpu.model = c.model;
    CpuInfo info;
    // The pattern exposes a field that CpuIdentify forgets to set, and an empty model name that is
    // not terminated.
    memset(&info, 0x55, sizeof info);
    CpuIdentify(&info);
    std::string label =
        std::string(c.vendor) + " " + std::to_string(c.family) + "/" + std::to_string(c.model);
    EXPECT_STREQ(info.modelName, c.name) << label;
    EXPECT_STREQ(info.vendor, c.vendor) << label;
    EXPECT_EQ(info.family, c.family) << label;
    EXPECT_EQ(info.model, c.model) << label;
    EXPECT_EQ(info.stepping, 3) << label;
  }
}

TEST_F(CpuTest, FeaturesReportedAndTested) {
  struct Case {
    uint32_t edx;
    uint32_t extendedMax;
    uint32_t extendedEdx;
    int faulting;
    int reported;
    int tested;
  };
  // The sums are made of MMX 1, SSE 2, SSE2 4 and 3DNow! 8, so 9 is MMX with 3DNow!. A tested
  // feature must be reported and must also run: with SSE faulting, 3 shrinks to 1, and with only
  // MMX reported the result stays 1 although the fake would run the others.
  const Case cases[] = {
      {kMmxBit | kSseBit | kSse2Bit, 0x80000008u, 0, 0, 7, 7},
      {kMmxBit, 0x80000001u, k3dnowBit, 0, 9, 9},
      {kMmxBit, 0x7FFFFFFFu, k3dnowBit, 0, 1, 1},  // no extended leaves: 3DNow! unread
      {kMmxBit | kSseBit, 0, 0, CPU_FEATURE_SSE, 3, 1},
      {0, 0x80000001u, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    gCpu.edx = c.edx;
    gCpu.extendedMax = c.extendedMax;
    gCpu.extendedEdx = c.extendedEdx;
    gCpu.faultingFeatures = c.faulting;
    CpuInfo info;
    EXPECT_EQ(CpuIdentify(&info), c.reported);
    EXPECT_EQ(info.reportedFeatures, c.reported);
    EXPECT_EQ(info.testedFeatures, c.tested);
    // The struct is optional; with null the call still returns the reported features.
    EXPECT_EQ(CpuIdentify(nullptr), c.reported);
  }
}

TEST_F(CpuTest, GateByTable) {
  struct Case {
    const char* vendor;
    int family;
    int model;
    uint32_t edx;
    int faulting;
    bool hasCpuid;
    int pass;
  };
  // The last four rows take the passing Intel 6/8 from the first row and break one condition each:
  // vendor, MMX bit, MMX instruction, CPUID. For AMD the border lies between family 5 model 7 and
  // model 8.
  const Case cases[] = {
      {"GenuineIntel", 6, 8, kMmxBit, 0, true, 1},
      {"GenuineIntel", 5, 4, kMmxBit, 0, true, 1},
      {"CentaurHauls", 6, 0, kMmxBit, 0, true, 1},  // vendors other than AMD pass
      {"AuthenticAMD", 5, 6, kMmxBit, 0, true, 0},  // K6
      {"AuthenticAMD", 5, 7, kMmxBit, 0, true, 0},
      {"AuthenticAMD", 5, 8, kMmxBit, 0, true, 1},  // K6-2
      {"AuthenticAMD", 5, 15, kMmxBit, 0, true, 1},
      {"AuthenticAMD", 6, 2, kMmxBit, 0, true, 1},   // Athlon
      {"AuthenticAMD", 15, 1, kMmxBit, 0, true, 1},  // every later AMD processor
      {"AuthenticAMD", 4, 0, kMmxBit, 0, true, 0},
      {"", 6, 8, kMmxBit, 0, true, 0},                            // empty vendor
      {"GenuineIntel", 6, 8, 0, 0, true, 0},                      // no MMX reported
      {"GenuineIntel", 6, 8, kMmxBit, CPU_FEATURE_MMX, true, 0},  // MMX faults
      {"GenuineIntel", 6, 8, kMmxBit, 0, false, 0},               // no CPUID
  };
  for (const Case& c : cases) {
    gCpu.vendor = c.vendor;
    gCpu.family = c.family;
    gCpu.model = c.model;
    gCpu.edx = c.edx;
    gCpu.faultingFeatures = c.faulting;
    gCpu.hasCpuid = c.hasCpuid;
    EXPECT_EQ(CpuCheckMmx(), c.pass) << c.vendor << " " << c.family << "/" << c.model;
  }
}

TEST_F(CpuTest, NoCpuidIdentifiesNothing) {
  gCpu.hasCpuid = false;
  EXPECT_EQ(CpuHasCpuid(), 0);
  CpuInfo info;
  memset(&info, 0x55, sizeof info);
  EXPECT_EQ(CpuIdentify(&info), 0);
  // The struct is left as it was, not cleared, so its fields mean nothing when there is no CPUID.
  EXPECT_EQ(info.family, 0x55555555) << "nothing filled";
  // With an opener in place, an empty capture proves that CpuLogInfo wrote nothing, and not just
  // that its lines had nowhere to go.
  ASSERT_EQ(ClibInit(log_capture::Open), 0);
  CpuLogInfo();
  EXPECT_TRUE(log_capture::Lines().empty());
}

TEST_F(CpuTest, LogLines) {
  struct Case {
    const char* vendor;
    int family;
    int model;
    uint32_t edx;
    uint32_t extendedEdx;
    std::vector<std::string> lines;
  };
  // Whole lists are compared, so a missing, extra or reordered line fails. A processor without a
  // model name still gets its line, with nothing before the comma.
  const Case cases[] = {
      {"GenuineIntel",
       6,
       9,
       kMmxBit | kSseBit | kSse2Bit,
       0,
       {"Vendor Name: GenuineIntel", "CPU Model: , Model 9, Stepping 3", "Support for MMX: Y",
        "Support for SSE: Y", "Support for SSE2: Y", "Support for 3DNOW: N"}},
      {"AuthenticAMD",
       5,
       8,
       kMmxBit,
       k3dnowBit,
       {"Vendor Name: AuthenticAMD", "CPU Model: AMD K6-2, Model 8, Stepping 3",
        "Support for MMX: Y", "Support for SSE: N", "Support for SSE2: N", "Support for 3DNOW: Y"}},
      {"HygonGenuine",
       15,
       0,
       kMmxBit | kSseBit | kSse2Bit,
       0,
       {"Vendor Name: HygonGenuine", "CPU Model: , Model 0, Stepping 3", "Support for MMX: Y",
        "Support for SSE: Y", "Support for SSE2: Y", "Support for 3DNOW: N"}},
  };
  for (const Case& c : cases) {
    // Every row needs a fresh log, but the reset also removes the fakes, so both are set again
    // before CpuLogInfo runs.
    ClibTestReset();
    log_capture::Clear();
    clibSys.cpuid = FakeCpuid;
    clibSys.testInstruction = FakeTestInstruction;
    gCpu.vendor = c.vendor;
    gCpu.family = c.family;
    gCpu.model = c.model;
    gCpu.edx = c.edx;
    gCpu.extendedEdx = c.extendedEdx;
    ASSERT_EQ(ClibInit(log_capture::Open), 0);
    CpuLogInfo();
    EXPECT_EQ(log_capture::Lines(), c.lines) << c.vendor;
  }
}

TEST_F(CpuTest, WithoutCpuidAtAllTheGatePassesAndTheLogSaysSo) {
  // A null probe differs from a probe that returns 0: here the gate passes and one line is logged,
  // while with hasCpuid false the gate refuses and the log stays empty.
  clibSys.cpuid = nullptr;  // a processor family without CPUID
  EXPECT_EQ(CpuCheckMmx(), 1);
  EXPECT_EQ(CpuIdentify(nullptr), 0);
  ASSERT_EQ(ClibInit(log_capture::Open), 0);
  CpuLogInfo();
  std::vector<std::string> lines = log_capture::Lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // text in the brackets open.
  EXPECT_EQ(lines[0].rfind("CPU: no CPUID on this processor (", 0), 0u) << lines[0];
}

TEST_F(CpuTest, OsPlatformIsTheNtFamily) { EXPECT_EQ(OsPlatform(), OS_PLATFORM_NT); }

// The real probes of this machine: what CPUID reports must also run.
TEST(CpuRealTest, ReportedFeaturesRunAndMissingOnesFaultSafely) {
  // No fixture is used here, so the reset makes sure that the real probes are in place.
  ClibTestReset();
  if (!clibSys.cpuid) GTEST_SKIP() << "not an x86 processor";
  EXPECT_EQ(CpuHasCpuid(), 1);
  EXPECT_EQ(CpuCheckMmx(), 1);
  CpuInfo info;
  int reported = CpuIdentify(&info);
  // Equality means that the instruction of each reported feature was run and did not fault.
  EXPECT_EQ(info.testedFeatures, reported);
  // The vendor is twelve characters plus a terminator, so the field needs at least 13 bytes.
  EXPECT_EQ(info.vendor[12], '\0');
  EXPECT_EQ(strlen(info.vendor), 12u);
  // 3DNow! is gone from current processors: without it, its instruction must fault, guarded.
  EXPECT_EQ(CpuTestInstruction(CPU_FEATURE_3DNOW), (reported & CPU_FEATURE_3DNOW) ? 1 : 0);
  EXPECT_EQ(CpuTestInstruction(16), 1) << "an unknown feature tests nothing";
}

}  // namespace

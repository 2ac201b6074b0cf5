// The platform layer's Windows implementations: the system registry read through the layer,
// the instance lock against another process, the save steps, pacing, the symbol lookup.
#include <gtest/gtest.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "plat/clock.h"
#include "plat/files.h"
#include "plat/instance_lock.h"
#include "plat/pacing.h"
#include "plat/plat_state.h"
#include "plat/registry.h"
#include "plat/symbol.h"
#include "tests/win32/win32_child.h"

namespace {

// ---- The system registry -------------------------------------------------------------------

// A key of the system registry written by the test (the layer itself only reads), removed at
// the end.
class SystemRegistry : public ::testing::Test {
 protected:
  std::string path = "SYSTEM\\CurrentControlSet\\Services\\TorvikTest" + std::to_string(GetCurrentProcessId());
  HKEY key = nullptr;

  void SetUp() override {
    _putenv_s("TORVIK_REGISTRY", "");
    platStateReset();
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(key);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    platStateReset();
  }
  void SetString(HKEY where, const wchar_t* name, const wchar_t* text) {
    RegSetValueExW(where, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   DWORD((wcslen(text) + 1) * sizeof(wchar_t)));
  }
  HKEY Sub(const char* name) {
    HKEY sub;
    RegCreateKeyExA(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
    return sub;
  }
};

TEST_F(SystemRegistry, KeysAndValuesReadAsFromTheFile) {
  HKEY device = Sub("Device000");
  SetString(device, L"DeviceName", L"\x041F\x043E\x0440\x0442 1");  // "Порт 1"
  const DWORD port = 7;
  RegSetValueExW(device, L"Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
  const BYTE blob[3] = {1, 2, 3};
  RegSetValueExW(device, L"Blob", 0, REG_BINARY, blob, sizeof blob);
  RegCloseKey(device);
  RegCloseKey(Sub("Device001"));

  PlatRegKey* root = nullptr;
  ASSERT_EQ(platRegOpenKey(nullptr, path.c_str(), &root), PLAT_REG_OK);
  char name[32];
  EXPECT_EQ(platRegEnumKey(root, 0, name, sizeof name), PLAT_REG_OK);
  EXPECT_STREQ(name, "Device000");
  EXPECT_EQ(platRegEnumKey(root, 1, name, sizeof name), PLAT_REG_OK);
  EXPECT_EQ(platRegEnumKey(root, 2, name, sizeof name), PLAT_REG_NO_MORE_ITEMS);

  PlatRegKey* dev = nullptr;
  ASSERT_EQ(platRegOpenKey(root, "device000", &dev), PLAT_REG_OK);  // names without regard to case
  char text[32];
  size_t needed = 0;
  ASSERT_EQ(platRegQueryString(dev, "DeviceName", text, sizeof text, &needed), PLAT_REG_OK);
  EXPECT_STREQ(text, "\xCF\xEE\xF0\xF2 1");  // code page 1251
  EXPECT_EQ(needed, 7u);
  EXPECT_EQ(platRegQueryString(dev, "DeviceName", text, 3, nullptr), PLAT_REG_MORE_DATA);
  uint32_t value = 0;
  EXPECT_EQ(platRegQueryDword(dev, "Port", &value), PLAT_REG_OK);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(platRegQueryDword(dev, "DeviceName", &value), PLAT_REG_WRONG_TYPE);
  EXPECT_EQ(platRegQueryDword(dev, "Blob", &value), PLAT_REG_NOT_FOUND);  // binary: not read

  // An open key keeps what was read at its opening; a new opening sees the change.
  RegDeleteTreeA(key, "Device000");
  EXPECT_EQ(platRegQueryDword(dev, "Port", &value), PLAT_REG_OK);
  platRegCloseKey(dev);
  platRegCloseKey(root);
  PlatRegKey* gone = nullptr;
  EXPECT_EQ(platRegOpenKey(nullptr, (path + "\\Device000").c_str(), &gone), PLAT_REG_NOT_FOUND);
  EXPECT_EQ(gone, nullptr);
}

TEST_F(SystemRegistry, ANamedFileTakesThePlaceOfTheSystemRegistry) {
  ASSERT_EQ(platRegistryLoad((std::string(TORVIK_FIXTURES) + "/registry_ads841.reg").c_str()), 1);
  PlatRegKey* k = nullptr;
  EXPECT_EQ(platRegOpenKey(nullptr, path.c_str(), &k), PLAT_REG_NOT_FOUND);
  ASSERT_EQ(platRegOpenKey(nullptr, "SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device003", &k), PLAT_REG_OK);
  char bus[16];
  EXPECT_EQ(platRegQueryString(k, "Bus", bus, sizeof bus, nullptr), PLAT_REG_OK);
  EXPECT_STREQ(bus, "other");
  platRegCloseKey(k);
}

// ---- Instance lock -------------------------------------------------------------------------

TEST(InstanceLockWin32, AnotherProcessOfTheProgramIsRefusedWhileTheLockIsHeld) {
  platStateReset();
  ASSERT_EQ(platInstanceLockTake(), PLAT_INSTANCE_FIRST);
  EXPECT_EQ(platInstanceLockTake(), PLAT_INSTANCE_FIRST);  // taking it again while held
  EXPECT_EQ(ChildExit(StartChild("lock")), 10 + PLAT_INSTANCE_OTHER);
  platInstanceLockRelease();
  EXPECT_EQ(ChildExit(StartChild("lock")), 10 + PLAT_INSTANCE_FIRST);
}

// ---- Save steps ----------------------------------------------------------------------------

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  fputs(text, f);
  fclose(f);
}

TEST(FilesWin32, TempFilesAreNewAndTheReplaceTakesAnExistingName) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string base = std::string(dir) + "torvik-files-" + std::to_string(GetCurrentProcessId());
  std::string a = base + "-XXXXXX.tmp", b = a;
  const int fa = platTempFile(a.data(), 4);
  const int fb = platTempFile(b.data(), 4);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  // Binary, as on POSIX: a line end stays as written.
  ASSERT_EQ(_write(fa, "new\r\n", 5), 5);
  EXPECT_EQ(platFileSync(fa), 0);
  _close(fa);
  _close(fb);
  std::string bad = base + "-XXXX.tmp";
  EXPECT_EQ(platTempFile(bad.data(), 4), -1);

  const std::string target = base + ".s";
  Write(target, "old");
  ASSERT_EQ(platFileReplace(a.c_str(), target.c_str()), 0);
  EXPECT_EQ(Read(target), "new\r\n");
  EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(platFileReplace(a.c_str(), target.c_str()), -1);  // the source is gone
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(platDirectorySync(dir), 0);
  std::string resolved;
  EXPECT_TRUE(platResolveLinks(target.c_str(), &resolved));
  EXPECT_EQ(resolved, target);
  DeleteFileA(target.c_str());
  DeleteFileA(b.c_str());
}

// ---- Pacing, clocks and symbols ------------------------------------------------------------

TEST(PacingWin32, ASleepEndsAtItsDeadlineNeverBefore) {
  platPacingBegin(true);
  for (int i = 0; i < 20; ++i) {
    const uint64_t deadline = platNanoseconds() + 2000000u;
    platSleepUntilNs(deadline);
    EXPECT_GE(platNanoseconds(), deadline);
  }
  const uint64_t past = platNanoseconds();
  platSleepUntilNs(past - 1000000u);  // a deadline gone by returns at once
  EXPECT_LT(platNanoseconds() - past, 1000000000u);
  platPacingEnd();
  EXPECT_NEAR(double(platMicroseconds()), double(platNanoseconds() / 1000u), 1e5);
}

TEST(SymbolWin32, TheCardLibrarysCallsAreFoundByName) {
  EXPECT_NE(platGlobalSymbol("CANPortOpen"), nullptr);
  EXPECT_NE(platGlobalSymbol("ads841QueryFrame"), nullptr);
  EXPECT_EQ(platGlobalSymbol("ads841NoSuchCall"), nullptr);
}

}  // namespace

// The child process's part of the Windows tests (win32_child.h). Skipped in an ordinary run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "ads841/ads841.h"
#include "ads841/ads841_test.h"
#include "plat/instance_lock.h"
#include "tests/win32/win32_child.h"

namespace {

// Exit codes of the modes besides their own results.
constexpr int kChildFailed = 99;
constexpr int kInstanceBase = 10;  // "lock": 10 + platInstanceLockTake()

int RunMode(const std::string& mode) {
  if (mode == "lock") return kInstanceBase + platInstanceLockTake();
  const std::string registry = std::string(TORVIK_FIXTURES) + "/registry_ads841.reg";
  if (mode.rfind("hold:", 0) == 0) {
    // Dies holding the bus lock: the mutex is left abandoned.
    ads841TestReset(registry.c_str());
    return ads841TestHoldBusLock(mode.c_str() + 5) == 0 ? 0 : kChildFailed;
  }
  if (mode.rfind("open:", 0) == 0) {
    // Holds the device until it is ended from outside.
    ads841TestReset(registry.c_str());
    uint16_t port = 0, host = 0, baud = 0;
    if (CANPortOpen(uint16_t(atoi(mode.c_str() + 5)), &port, &host, &baud) != 0) return kChildFailed;
    if (CANInit(port, 0x01, 0x1C, 0xFF) != 0) return kChildFailed;
    Sleep(INFINITE);
  }
  return kChildFailed;
}

}  // namespace

TEST(Win32Child, Run) {
  const char* mode = getenv(kChildEnv);
  if (!mode) GTEST_SKIP() << "only in a child process of the Windows tests";
  fflush(stdout);
  ExitProcess(static_cast<UINT>(RunMode(mode)));
}

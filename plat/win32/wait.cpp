// wait.cpp - the wait loop on Windows: done() checked after every wake-up, the time limit and
// the recheck interval. The window layer's part (serving the GUI thread) comes with the Win32
// window layer; until one is installed the wait sleeps between its checks.
#include "plat/wait.h"

#include <windows.h>

#include <atomic>

#include "plat/clock.h"

// Nothing to wake on at all: look again this often.
constexpr int kIdleRecheckMs = 10;

static std::atomic<const PlatWaitGui*> gWaitGui{nullptr};

void platSetWaitGui(const PlatWaitGui* gui) { gWaitGui.store(gui); }

bool platWait(const PlatWait& wait) {
  const uint32_t start = platTimeGetTime();
  const PlatWaitGui* windows = gWaitGui.load();
  for (;;) {
    if (windows) windows->serve();
    if (wait.done(wait.context)) return true;
    int left = -1;
    if (wait.timeoutMs >= 0) {
      left = wait.timeoutMs - static_cast<int32_t>(platTimeGetTime() - start);
      if (left <= 0) return false;
    }
    if (wait.recheckMs >= 0 && (left < 0 || wait.recheckMs < left)) left = wait.recheckMs;
    if (left < 0 || left > kIdleRecheckMs) left = kIdleRecheckMs;
    Sleep(static_cast<DWORD>(left));
  }
}

// wait.cpp - the wait loop: done() checked after every wake-up, the time limit, the recheck
// interval, and the window layer's part on its GUI thread. Each system blocks in its own way
// (wait_block.h).
#include "plat/wait.h"

#include <atomic>

#include "plat/clock.h"
#include "plat/wait_block.h"

static std::atomic<const PlatWaitGui*> gWaitGui{nullptr};

void platSetWaitGui(const PlatWaitGui* gui) { gWaitGui.store(gui); }

bool platWait(const PlatWait& wait) {
  const uint32_t start = platTimeGetTime();
  const PlatWaitGui* windows = gWaitGui.load();
  for (;;) {
    const bool gui = windows && windows->serve();
    if (wait.done(wait.context)) return true;
    int left = -1;
    if (wait.timeoutMs >= 0) {
      left = wait.timeoutMs - static_cast<int32_t>(platTimeGetTime() - start);
      if (left <= 0) return false;
    }
    if (wait.recheckMs >= 0 && (left < 0 || wait.recheckMs < left)) left = wait.recheckMs;
    platWaitBlock(wait, gui ? windows : nullptr, left);
  }
}

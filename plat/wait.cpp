// wait.cpp - the wait loop: done() checked after every wake-up, the time limit, the recheck
// interval, and the window layer's part on its GUI thread.
#include "plat/wait.h"

#include <poll.h>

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
    const bool gui = windows && windows->serve();
    if (wait.done(wait.context)) return true;
    int left = -1;
    if (wait.timeoutMs >= 0) {
      left = wait.timeoutMs - static_cast<int32_t>(platTimeGetTime() - start);
      if (left <= 0) return false;
    }
    if (wait.recheckMs >= 0 && (left < 0 || wait.recheckMs < left)) left = wait.recheckMs;
    pollfd fds[1 + kPlatWaitGuiFds];
    nfds_t count = 0;
    if (wait.fd >= 0) fds[count++] = pollfd{wait.fd, POLLIN, 0};
    int guiFds = 0;
    if (gui) {
      guiFds = windows->prepare(fds + count);
      if (guiFds < 0) continue;
      count += static_cast<nfds_t>(guiFds);
    }
    if (count == 0 && left < 0) left = kIdleRecheckMs;
    poll(fds, count, left);
    if (guiFds > 0) windows->woken(fds + count - guiFds, guiFds);
  }
}

// wait_block.cpp - the wait's block over poll(): the wait's descriptor and the window layer's.
#include "plat/wait_block.h"

#include <poll.h>

// Nothing to wake on at all: look again this often.
constexpr int kIdleRecheckMs = 10;

void platWaitBlock(const PlatWait& wait, const PlatWaitGui* gui, int leftMs) {
  pollfd fds[1 + kPlatWaitGuiFds];
  nfds_t count = 0;
  if (wait.fd >= 0) fds[count++] = pollfd{wait.fd, POLLIN, 0};
  int guiFds = 0;
  if (gui) {
    guiFds = gui->prepare(fds + count);
    if (guiFds < 0) return;  // something came in meanwhile: serve again at once
    count += static_cast<nfds_t>(guiFds);
  }
  if (count == 0 && leftMs < 0) leftMs = kIdleRecheckMs;
  poll(fds, count, leftMs);
  if (guiFds > 0) gui->woken(fds + count - guiFds, guiFds);
}

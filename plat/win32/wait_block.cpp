// wait_block.cpp - the wait's block on Windows: a sleep to the next check. Without a window
// layer on Windows yet, nothing else wakes a wait, and the wait's descriptor (an X display's)
// does not occur here.
#include "plat/wait_block.h"

#include <windows.h>

// Look again at least this often.
constexpr int kIdleRecheckMs = 10;

void platWaitBlock(const PlatWait&, const PlatWaitGui*, int leftMs) {
  Sleep(static_cast<DWORD>(leftMs < 0 || leftMs > kIdleRecheckMs ? kIdleRecheckMs : leftMs));
}

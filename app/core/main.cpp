// main.cpp - the monitor program: the processor gate, then the entry.
#include <stdlib.h>

#include "Common/clib/common_lib.h"
#include "Common/clib/cpu.h"
#include "app/core/startup.h"
#include "app/windows/close_signals.h"
#include "app/windows/gui_phase.h"
#include "plat/stop_signals.h"

// Runs before main: without MMX the program says so and ends before anything else happened.
[[maybe_unused]] static const int gProcessorGate = [] {
  if (!CpuCheckMmx()) {
    ClibSystemMessageBox(nullptr, "This application requires an Intel(R) Pentium(R) 2 processor MMX intrinsics.",
                         nullptr, MB_OK);
    exit(0);
  }
  return 1;
}();

// Before any thread exists, so that every thread leaves the close signals to their waiter.
[[maybe_unused]] static const int gCloseSignalsBlocked = (CloseSignalsBlock(), 1);

int main() {
  // A write to a pipe or socket whose reader has gone (a closed standard error, say) then fails
  // with EPIPE like any failed write instead of ending the program with nothing logged or saved.
  platIgnoreBrokenPipe();
  return MonitorMain(MonitorGuiPhase);
}

// close_signals.cpp - the waiter that turns SIGTERM, SIGINT and SIGHUP into a close request
// of the main window.
#include "app/windows/close_signals.h"

#include <string.h>

#include <atomic>
#include <iterator>

#include "Common/clib/common_lib.h"
#include "plat/signal_waiter.h"
#include "plat/gui/window.h"

namespace {

constexpr int kCloseSignals[] = {kPlatSignalTerminate, kPlatSignalInterrupt, kPlatSignalHangup};

PlatSignalWaiter gWaiter;
std::atomic<PlatWnd> gTarget{nullptr};
std::atomic<bool> gPending{false};  // a close asked for while there was no target

// Hands a pending request to the target, if there is one; the request stays pending otherwise.
void Deliver() {
  PlatWnd hwnd = gTarget.load();
  if (hwnd && gPending.exchange(false) && !platPostMessage(hwnd, WM_CLOSE, 0, 0)) gPending.store(true);
}

void OnSignal(int signal) {
  LogMessage("Signal SIG%s (%s): the main window is closed as by EXIT", platSignalAbbrev(signal), platSignalDescription(signal));
  gPending.store(true);
  Deliver();
}

}  // namespace

void CloseSignalsBlock() { platSignalsBlock(kCloseSignals, int(std::size(kCloseSignals))); }

void CloseSignalsStart() {
  if (platSignalWaiterRunning(&gWaiter) || !platSignalsBlocked(kCloseSignals, int(std::size(kCloseSignals)))) return;
  platSignalWaiterStart(&gWaiter, kCloseSignals, int(std::size(kCloseSignals)), OnSignal);
}

void CloseSignalsTarget(PlatWnd hwnd) {
  gTarget.store(hwnd);
  Deliver();
}

void CloseSignalsStop() {
  gTarget.store(nullptr);
  platSignalWaiterStop(&gWaiter);
}

// close_signals.cpp - the waiter that turns SIGTERM, SIGINT and SIGHUP into a close request
// of the main window.
#include "app/windows/close_signals.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <iterator>

#include "Common/clib/common_lib.h"
#include "plat/signal_waiter.h"
#include "plat/gui/window.h"

namespace {

constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

PlatSignalWaiter gWaiter;
std::atomic<PlatWnd> gTarget{nullptr};
std::atomic<bool> gPending{false};  // a close asked for while there was no target

sigset_t CloseSet() { return platSignalSet(kCloseSignals, int(std::size(kCloseSignals))); }

// Hands a pending request to the target, if there is one; the request stays pending otherwise.
void Deliver() {
  PlatWnd hwnd = gTarget.load();
  if (hwnd && gPending.exchange(false) && !platPostMessage(hwnd, WM_CLOSE, 0, 0)) gPending.store(true);
}

void OnSignal(int signal) {
  LogMessage("Signal SIG%s (%s): the main window is closed as by EXIT", sigabbrev_np(signal), sigdescr_np(signal));
  gPending.store(true);
  Deliver();
}

}  // namespace

void CloseSignalsBlock() {
  const sigset_t set = CloseSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CloseSignalsStart() {
  sigset_t blocked;
  if (platSignalWaiterRunning(&gWaiter) || pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0) return;
  for (int signal : kCloseSignals)
    if (!sigismember(&blocked, signal)) return;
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

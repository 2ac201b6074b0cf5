// probe_signal.exe TITLE [SIGNAL]: for the Windows end-to-end tests, as kill -USR1 is on
// Linux: sets the named event by which the process owning the window with that exact title
// takes the signal (plat/signal_waiter.h; default: the widget-tree probe's). Exit code 0 when
// the event was set, 1 when there is no such window or the process takes no such signal.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "plat/signal_waiter.h"
#include "plat/win32/wide.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: probe_signal TITLE [SIGNAL]\n");
    return 2;
  }
  const int signal = argc > 2 ? atoi(argv[2]) : kPlatSignalProbe;
  HWND window = FindWindowW(nullptr, WideFromCp1251(argv[1]).c_str());
  if (!window) return 1;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[64];
  swprintf(name, 64, L"Local\\torvik-signal-%lu-%d", pid, signal);
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (!event) return 1;
  const BOOL set = SetEvent(event);
  CloseHandle(event);
  return set ? 0 : 1;
}

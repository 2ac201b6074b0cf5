// Linked into every test program of the Windows build, as tests/test_env.cpp is on Linux: a
// message box writes to standard error and returns its default answer, and each test process
// has a card directory of its own (TORVIK_CARD_DIR, which on Windows only scopes the names of
// the simulated card's buses and device locks), inherited by the programs it starts, so that
// tests run side by side never meet on a bus.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

namespace {

const int kMessageBoxToStderr = _putenv_s("TORVIK_MSGBOX", "stderr");

const int kCardDir = [] {
  if (getenv("TORVIK_CARD_DIR")) return 0;
  char dir[96];
  snprintf(dir, sizeof dir, "torvik-card-test-%lu-%llu", GetCurrentProcessId(),
           static_cast<unsigned long long>(GetTickCount64()));
  return _putenv_s("TORVIK_CARD_DIR", dir);
}();

}  // namespace

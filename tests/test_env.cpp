// Linked into every test program:
// - a message box in a test writes to standard error and returns its default answer instead of
//   waiting for a click (a test that wants the dialog sets TORVIK_MSGBOX itself before the box
//   opens);
// - each test process has a runtime directory (XDG_RUNTIME_DIR: the instance lock, the log
//   viewer's files) and a card directory (TORVIK_CARD_DIR: the simulated card's shared buses and
//   device locks) of its own, inherited by the programs it starts, so that tests run side by side
//   (ctest -j) never meet on a lock or a bus; both are removed when the test program ends.
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

const int kMessageBoxToStderr = setenv("TORVIK_MSGBOX", "stderr", 0);

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

struct PrivateDir {
  std::string dir;
  pid_t maker = 0;
  // A directory a parent test program made is kept (its children share it); any other value,
  // such as the session's own runtime directory, is replaced.
  PrivateDir(const char* variable, const char* pattern) {
    std::string tmpl = pattern;
    const char* have = getenv(variable);
    if (have && strncmp(have, pattern, tmpl.size() - 6) == 0) return;
    if (!mkdtemp(tmpl.data())) return;
    dir = tmpl;
    maker = getpid();
    setenv(variable, dir.c_str(), 1);
  }
  // Only the process that made the directory removes it (a forked child exits with _exit, but
  // one that returns from main must not take its parent's directory away).
  ~PrivateDir() {
    if (dir.empty() || getpid() != maker) return;
    nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

PrivateDir gRuntimeDir("XDG_RUNTIME_DIR", "/tmp/torvik-run-test-XXXXXX");
PrivateDir gCardDir("TORVIK_CARD_DIR", "/tmp/torvik-card-test-XXXXXX");

}  // namespace

// Linked into every test program:
// - a message box in a test writes to standard error and returns its default answer instead of
//   waiting for a click (a test that wants the dialog sets TORVIK_MSGBOX itself before the box
//   opens);
// - the simulated card keeps its shared buses and device locks in a directory of the test
//   process's own (TORVIK_CARD_DIR, inherited by the programs it starts), so that tests run side
//   by side never meet on a bus; it is removed when the test program ends.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

const int kMessageBoxToStderr = setenv("TORVIK_MSGBOX", "stderr", 0);

struct PrivateCardDir {
  std::string dir;
  PrivateCardDir() {
    if (getenv("TORVIK_CARD_DIR")) return;
    char tmpl[] = "/tmp/torvik-card-test-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    setenv("TORVIK_CARD_DIR", tmpl, 1);
  }
  // Only the process that made the directory removes it (a forked child exits with _exit).
  ~PrivateCardDir() {
    if (dir.empty()) return;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    rmdir(dir.c_str());
  }
};

PrivateCardDir gCardDir;

}  // namespace

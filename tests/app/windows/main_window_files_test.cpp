// The files the real monitor reads and writes under Xvfb (Open..., Save As..., REC and the
// identifiers window's Load... and Save...): a file that cannot be read or saved is reported at
// once in the status line, naming the file and the reason, the files stay as they were, and no
// name (a FIFO, a long path, a closed standard error) hangs, kills or corrupts the program.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/app/windows/monitor_session.h"

namespace {

const char kMainTitle[] = "Torvik PCL841  utility (Test only, v. 0.86a) ";

std::string Registry() {
  const std::string bus = "files-" + std::to_string(getpid());
  return "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ]\n\n"
         "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device000]\n"
         "\"DeviceName\"=\"left\"\n\"Backend\"=\"sim\"\n\"Bus\"=\"" + bus + "\"\n\"Port\"=dword:00000001\n";
}

const DumpWidget* ByCaption(const DumpWindow& w, const std::string& caption) {
  for (const DumpWidget& g : w.widgets)
    if (g.caption == caption) return &g;
  return nullptr;
}

const char kIdsTitle[] = "IDENTIFIERS";

// Clicks the button of the window and answers its chooser with the name (in the monitor's
// directory unless it is a full one).
void Choose(MonitorSession& monitor, const char* window, const char* button, const char* title, const std::string& name,
            int keyDelayMs = 12) {
  ASSERT_TRUE(monitor.Choose(window, button, title, name, keyDelayMs)) << button << " or the name field of " << title;
}

void Choose(MonitorSession& monitor, const char* button, const char* title, const std::string& name) {
  Choose(monitor, kMainTitle, button, title, name);
}

// Waits for a status text of the window that fn accepts; the last one seen in *seen.
bool WaitForStatus(MonitorSession& monitor, const char* window, const std::function<bool(const std::string&)>& fn,
                   std::string* seen) {
  return monitor.WaitFor([&](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, window);
    if (!w) return false;
    for (const DumpWidget& g : w->widgets)
      if (fn(g.caption)) {
        *seen = g.caption;
        return true;
      }
    return false;
  });
}

// Once the chooser has gone (its answer was acted on: the window thread serves the probe), the
// window's failure text, or "" when none is shown; "no answer" when the monitor does not answer.
std::string FailureAfterChooser(MonitorSession& monitor, const char* window, const char* chooser) {
  std::string failure = "no answer";
  monitor.WaitFor([&](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, window);
    if (!w || DumpFind(d, chooser)) return false;
    failure.clear();
    for (const DumpWidget& g : w->widgets)
      if (g.caption.rfind("Can`t", 0) == 0) failure = g.caption;
    return true;
  });
  return failure;
}

// The identifiers window of a receiving port, shown.
void ShowIds(MonitorSession& monitor) {
  for (const char* button : {"Receive", "IDS    Ctrl+I"}) {
    DumpWindow main = monitor.Window(kMainTitle);
    const DumpWidget* b = ByCaption(main, button);
    ASSERT_NE(b, nullptr) << button;
    MonitorSession::Click(main, *b);
  }
  ASSERT_TRUE(monitor.Window(kIdsTitle).shown);
}

bool EndedCleanly(const MonitorSession& monitor) {
  return WIFEXITED(monitor.status) && WEXITSTATUS(monitor.status) == 0;
}

// The main window's failure text ("Can`t ..."), or "" when none is shown, once fn accepts it.
bool WaitForFailure(MonitorSession& monitor, const std::function<bool(const std::string&)>& fn, std::string* seen) {
  return monitor.WaitFor([&](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, kMainTitle);
    if (!w) return false;
    seen->clear();
    bool ready = false;
    for (const DumpWidget& g : w->widgets) {
      if (g.caption.rfind("Can`t", 0) == 0) *seen = g.caption;
      ready = ready || g.caption == "Ready...";
    }
    return fn(*seen) && (!seen->empty() || ready);
  });
}

TEST(MainWindowFiles, FailedOpenAndSaveShowTheFileAndTheReason) {
  MonitorSession monitor;
  ASSERT_TRUE(monitor.Start(Registry()));
  // A file with a NUL byte; a script whose backup name is taken by a folder.
  SessionWriteFile(monitor.dir + "/nul.s", "; notes\n");
  if (FILE* f = fopen((monitor.dir + "/nul.s").c_str(), "a")) {
    fputc(0, f);
    fclose(f);
  }
  SessionWriteFile(monitor.dir + "/kept.s", "first");
  ASSERT_EQ(mkdir((monitor.dir + "/kept.s.bak").c_str(), 0700), 0);

  const struct {
    const char* button;
    const char* chooser;
    const char* name;
    std::string status;
  } cases[] = {
      {"Open...", "Open script file", "nul.s", "Can`t open nul.s: no text file (a control or non-ASCII byte in line 2)..."},
      {"Save As...", "Save script file", "kept.s", std::string("Can`t save kept.s: ") + strerror(EISDIR) + "..."},
  };
  for (const auto& c : cases) {
    Choose(monitor, c.button, c.chooser, c.name);
    std::string seen;
    EXPECT_TRUE(WaitForFailure(monitor, [&](const std::string& s) { return s == c.status; }, &seen))
        << c.name << ": \"" << seen << "\"";
  }
  EXPECT_EQ(CtlReadFile(monitor.dir + "/kept.s"), "first");
}

// A failure stays shown until a later Open... or Save As... succeeds; then the line reads
// "Ready..." again.
TEST(MainWindowFiles, ALaterSuccessTakesTheFailureAway) {
  MonitorSession monitor;
  ASSERT_TRUE(monitor.Start(Registry()));
  SessionWriteFile(monitor.dir + "/empty.log", "no frame here\n");
  SessionWriteFile(monitor.dir + "/one.log", "(1.000000) port1 123#11\n");
  SessionWriteFile(monitor.dir + "/kept.s", "first");
  ASSERT_EQ(mkdir((monitor.dir + "/kept.s.bak").c_str(), 0700), 0);
  const struct {
    const char* button;
    const char* chooser;
    const char* failing;
    const char* succeeding;
  } cases[] = {
      {"Open...", "Open script file", "empty.log", "one.log"},
      {"Save As...", "Save script file", "kept.s", "fresh.s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    std::string seen;
    Choose(monitor, c.button, c.chooser, c.failing);
    EXPECT_TRUE(WaitForFailure(
        monitor, [&](const std::string& s) { return s.find(c.failing) != std::string::npos; }, &seen))
        << seen;
    Choose(monitor, c.button, c.chooser, c.succeeding);
    EXPECT_TRUE(WaitForFailure(monitor, [](const std::string& s) { return s.empty(); }, &seen)) << seen;
  }
  EXPECT_FALSE(CtlReadFile(monitor.dir + "/fresh.s").empty());
}

// A folder on a small file system of its own with no room left; gone with the test.
struct FullFolder {
  std::string dir;
  bool mounted = false;
  explicit FullFolder(const std::string& path) : dir(path) {
    if (mkdir(dir.c_str(), 0700) != 0 || mount("torvik-full", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return;
    mounted = true;
    int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    static const char block[4096] = {};
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    while (fd >= 0 && write(fd, block, 1) > 0) {
    }
    if (fd >= 0) close(fd);
  }
  ~FullFolder() {
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
  }
};

// Open... of a trace says on screen why nothing was loaded, or what the loaded list left out;
// REC that meets a full disk says that the recording ended and why.
TEST(MainWindowFiles, TraceReasonsAndRecordingEndOnScreen) {
  MonitorSession monitor;
  ASSERT_TRUE(monitor.Start(Registry()));
  SessionWriteFile(monitor.dir + "/fd.log", "(1.0) can0 123##1112233\n");
  SessionWriteFile(monitor.dir + "/skips.asc",
                   "base hex  timestamps absolute\n1.0 1 100 Rx d 1 01\n1.1 1 1234567x Rx d 0\n1.2 1 ErrorFrame\n");
  const struct {
    const char* button;
    const char* chooser;
    const char* name;
    const char* status;
  } cases[] = {
      {"Open...", "Open script file", "fd.log", "Can`t open fd.log: no frame the card can carry (skipped 1 FD)..."},
      {"Open...", "Open script file", "skips.asc", "Opened skips.asc: 2 of 3 frames skipped (1 extended, 1 error)..."},
  };
  for (const auto& c : cases) {
    Choose(monitor, c.button, c.chooser, c.name);
    std::string seen;
    EXPECT_TRUE(WaitForStatus(monitor, kMainTitle, [&](const std::string& s) { return s == c.status; }, &seen)) << c.name;
  }
  // A full disk: a small file system of its own, filled up (REC takes regular files only, so a
  // device such as /dev/full would be refused before any write).
  FullFolder full(monitor.dir + "/full");
  if (!full.mounted) GTEST_SKIP() << "no file system of its own can be mounted here (needs root)";
  Choose(monitor, "REC    Ctrl+R", "Record trace file", "full/rec.asc");
  std::string seen;
  ASSERT_TRUE(WaitForStatus(monitor, kMainTitle, [](const std::string& s) { return s.rfind("Recording: ", 0) == 0; }, &seen));
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* rec = ByCaption(main, "REC    Ctrl+R");
  ASSERT_NE(rec, nullptr);
  MonitorSession::Click(main, *rec);
  const std::string ended = std::string("Recording ended (") + strerror(ENOSPC) + "): 0 frames in " + monitor.dir + "/full/rec.asc...";
  EXPECT_TRUE(WaitForStatus(monitor, kMainTitle, [&](const std::string& s) { return s == ended; }, &seen)) << seen;
}

// A FIFO as REC's file or as the expected periods to load is refused at once with the reason
// (its open would wait for the other end, in the window thread), and the monitor goes on.
TEST(MainWindowFiles, AFifoIsRefusedWithoutWaiting) {
  MonitorSession monitor;
  ASSERT_TRUE(monitor.Start(Registry()));
  const std::string fifo = monitor.dir + "/pipe.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string seen;
  // Saving onto the FIFO is first confirmed (it exists); the answer comes from standard error.
  Choose(monitor, "REC    Ctrl+R", "Record trace file", "pipe.log");
  EXPECT_TRUE(WaitForStatus(monitor, kMainTitle, [&](const std::string& s) { return s.rfind("Can`t open", 0) == 0; }, &seen));
  EXPECT_EQ(seen, "Can`t open " + fifo + ": not a regular file...");
  ShowIds(monitor);
  Choose(monitor, kIdsTitle, "Load...", "Load expected periods", "pipe.log");
  seen.clear();
  EXPECT_TRUE(WaitForStatus(monitor, kIdsTitle, [&](const std::string& s) { return s.rfind("Can`t", 0) == 0; }, &seen));
  EXPECT_EQ(seen, "Can`t read not a regular file...");
  struct stat st;
  EXPECT_TRUE(stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  monitor.Stop();
  EXPECT_TRUE(EndedCleanly(monitor)) << monitor.status;
}

// Expected periods saved under a path of over a thousand characters and loaded back: the whole
// name reaches the file, and the program ends cleanly (the name is held in a buffer as long as
// the chooser's paths).
TEST(MainWindowFiles, ExpectedPeriodsUnderALongPath) {
  MonitorSession monitor;
  ASSERT_TRUE(monitor.Start(Registry()));
  std::string folder = monitor.dir;
  for (int level = 0; level < 6; ++level) {
    folder += "/" + std::string(200, char('a' + level));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << strerror(errno);
  }
  const std::string file = folder + "/expected.txt";
  ASSERT_GT(file.size(), 1200u);
  ShowIds(monitor);
  Choose(monitor, kIdsTitle, "Save...", "Save expected periods", file, 1);
  EXPECT_EQ(FailureAfterChooser(monitor, kIdsTitle, "Save expected periods"), "");
  EXPECT_EQ(CtlReadFile(file).rfind("# torvik expected periods", 0), 0u);
  SessionWriteFile(file, "100 10\n");
  Choose(monitor, kIdsTitle, "Load...", "Load expected periods", file, 1);
  EXPECT_EQ(FailureAfterChooser(monitor, kIdsTitle, "Load expected periods"), "");
  EXPECT_TRUE(monitor.Running());
  monitor.Stop();
  EXPECT_TRUE(EndedCleanly(monitor)) << monitor.status;
}

// A monitor whose standard error is a pipe nobody reads any more (the terminal's pipeline
// ended) writes its questions there in vain but lives on: Save As... onto an existing script
// asks on standard error first, and the script is saved.
TEST(MainWindowFiles, AClosedStandardErrorDoesNotEndTheMonitor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  MonitorSession monitor;
  monitor.stderrFd = fds[1];
  ASSERT_TRUE(monitor.Start(Registry()));
  close(fds[1]);
  SessionWriteFile(monitor.dir + "/kept.s", "first");
  Choose(monitor, "Save As...", "Save script file", "kept.s");
  EXPECT_TRUE(SessionWait([&] { return CtlReadFile(monitor.dir + "/kept.s").rfind(";script file", 0) == 0; }));
  EXPECT_TRUE(monitor.Running());
  monitor.Stop();
  EXPECT_TRUE(EndedCleanly(monitor)) << monitor.status;
}

}  // namespace

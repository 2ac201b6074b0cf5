// Open... and Save As... of the real monitor under Xvfb: a script that cannot be read or saved
// is reported at once in the main status line, naming the file and the reason, and the files
// stay as they were.
#include <gtest/gtest.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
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

// Clicks the button and answers its chooser with the name (in the monitor's directory).
void Choose(MonitorSession& monitor, const char* button, const char* title, const std::string& name) {
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* b = ByCaption(main, button);
  ASSERT_NE(b, nullptr) << button;
  MonitorSession::Click(main, *b);
  DumpWindow chooser = monitor.Window(title);
  const DumpWidget* field = nullptr;
  for (const DumpWidget& g : chooser.widgets)
    if (g.kind == 6 && (!field || g.y > field->y)) field = &g;
  ASSERT_NE(field, nullptr) << title;
  MonitorSession::Enter(chooser, *field, monitor.dir + "/" + name);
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

// The main status line's caption once fn accepts it.
bool WaitForStatus(MonitorSession& monitor, const std::function<bool(const std::string&)>& fn, std::string* seen) {
  return monitor.WaitFor([&](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, kMainTitle);
    if (!w) return false;
    for (const DumpWidget& g : w->widgets)
      if (g.caption.size() > 3 && g.caption.compare(g.caption.size() - 3, 3, "...") == 0 && g.caption != "Open..." &&
          g.caption != "Save As..." && fn(g.caption)) {
        *seen = g.caption;
        return true;
      }
    return false;
  });
}

// Open... of a trace says on screen why nothing was loaded, or what the loaded list left out;
// REC that meets a full disk says that the recording ended and why.
TEST(MainWindowFiles, TraceReasonsAndRecordingEndOnScreen) {
  MonitorSession monitor;
  ASSERT_TRUE(monitor.Start(Registry()));
  SessionWriteFile(monitor.dir + "/fd.log", "(1.0) can0 123##1112233\n");
  SessionWriteFile(monitor.dir + "/skips.asc",
                   "base hex  timestamps absolute\n1.0 1 100 Rx d 1 01\n1.1 1 1234567x Rx d 0\n1.2 1 ErrorFrame\n");
  ASSERT_EQ(symlink("/dev/full", (monitor.dir + "/full.asc").c_str()), 0);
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
    EXPECT_TRUE(WaitForStatus(monitor, [&](const std::string& s) { return s == c.status; }, &seen)) << c.name;
  }
  Choose(monitor, "REC    Ctrl+R", "Record trace file", "full.asc");
  std::string seen;
  ASSERT_TRUE(WaitForStatus(monitor, [](const std::string& s) { return s.rfind("Recording: ", 0) == 0; }, &seen));
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* rec = ByCaption(main, "REC    Ctrl+R");
  ASSERT_NE(rec, nullptr);
  MonitorSession::Click(main, *rec);
  const std::string ended = std::string("Recording ended (") + strerror(ENOSPC) + "): 0 frames in " + monitor.dir + "/full.asc...";
  EXPECT_TRUE(WaitForStatus(monitor, [&](const std::string& s) { return s == ended; }, &seen)) << seen;
}

}  // namespace

// monitor_session.h - runs the real monitor (bin/torvik beside the test program) in a fresh
// directory with a registry file of its own, drives it with xdotool and reads its windows back
// through the widget-tree probe (TORVIK_WIDGET_DUMP, written on SIGUSR1).
//
// Every wait is for a condition, bounded by a generous deadline that only a broken program
// reaches.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/ctl_capture.h"

struct DumpWidget {
  int serial = 0, kind = 0;
  int x = 0, y = 0, w = 0, h = 0;
  bool visible = false, enabled = false;
  int pressed = 0;
  std::string caption;
};

struct DumpWindow {
  std::string title;
  bool shown = false;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<DumpWidget> widgets;
};

using MonitorDump = std::vector<DumpWindow>;

// A quoted string at *p (backslash escapes), advancing p past it.
inline std::string DumpQuoted(const char*& p) {
  std::string s;
  while (*p && *p != '"') ++p;
  if (*p) ++p;
  for (; *p && *p != '"'; ++p) {
    if (*p == '\\' && p[1]) ++p;
    s += *p;
  }
  if (*p) ++p;
  return s;
}

inline MonitorDump DumpParse(const std::string& text) {
  MonitorDump dump;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const char* p = line.c_str();
    if (line.rfind("window ", 0) == 0) {
      DumpWindow w;
      w.title = DumpQuoted(p);
      char state[16] = {};
      sscanf(p, " %15s %d %d %d %d", state, &w.x, &w.y, &w.w, &w.h);
      w.shown = std::string(state) == "shown";
      dump.push_back(w);
    } else if (line.rfind("  ", 0) == 0 && !dump.empty()) {
      DumpWidget g;
      char vis[16] = {}, en[16] = {};
      if (sscanf(p, " %d kind %d %d %d %d %d %15s %15s %d", &g.serial, &g.kind, &g.x, &g.y, &g.w, &g.h, vis, en,
                 &g.pressed) != 9)
        continue;
      g.visible = std::string(vis) == "visible";
      g.enabled = std::string(en) == "enabled";
      g.caption = DumpQuoted(p);
      dump.back().widgets.push_back(g);
    }
  }
  return dump;
}

inline const DumpWindow* DumpFind(const MonitorDump& dump, const std::string& title) {
  for (const DumpWindow& w : dump)
    if (w.title == title) return &w;
  return nullptr;
}


inline void SessionWriteFile(const std::string& path, const std::string& text) {
  if (FILE* f = fopen(path.c_str(), "w")) {
    fputs(text.c_str(), f);
    fclose(f);
  }
}

// A program that lives in bin/ beside the test program.
inline std::string SessionProgram(const char* name) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string dir = n > 0 ? std::string(self, (size_t)n) : std::string();
  return dir.substr(0, dir.rfind('/') + 1) + name;
}

inline int SessionShell(const std::string& command) { return system(command.c_str()); }

// Polls fn until it returns true or the deadline passes; the result of the last call.
inline bool SessionWait(const std::function<bool()>& fn, int deadlineMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  for (;;) {
    if (fn()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Card ports 1 and 2 of the simulated card on one bus, port 2 with a traffic generator.
inline std::string SessionTwoPortRegistry(const std::string& bus, const std::string& generator) {
  std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ]\n";
  for (int i = 1; i <= 2; ++i) {
    text += "\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device00" + std::to_string(i - 1) + "]\n";
    text += "\"DeviceName\"=\"port " + std::to_string(i) + "\"\n\"Backend\"=\"sim\"\n\"Bus\"=\"" + bus + "\"\n";
    text += "\"Port\"=dword:0000000" + std::to_string(i) + "\n\"HostID\"=dword:00000007\n\"Baud\"=dword:00000003\n";
    if (i == 2) text += "\"Generator\"=\"" + generator + "\"\n";
  }
  return text;
}

inline const DumpWidget* DumpByCaption(const DumpWindow& w, const std::string& caption) {
  for (const DumpWidget& g : w.widgets)
    if (g.caption == caption) return &g;
  return nullptr;
}

// The status line of a window: its widest text widget, the lowest of them (the identifiers
// window's bus line above it is as wide).
inline const DumpWidget* DumpStatusLine(const DumpWindow& w) {
  constexpr int kWidgetKindText = 4;
  const DumpWidget* line = nullptr;
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindText && (!line || g.w > line->w || (g.w == line->w && g.y > line->y))) line = &g;
  return line;
}

// A display of its own with the given screen size, for cases that need another screen than the
// shared test display, on the first free number from one derived from the process id; DISPLAY
// names it while the record lives, so the monitor and xdotool started meanwhile use it.
struct PrivateDisplay {
  pid_t pid = -1;
  std::string saved;

  bool Start(int width, int height) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    for (int n = 7000 + getpid() % 1000, tries = 0; tries < 20; ++n, ++tries) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      const std::string name = ":" + std::to_string(n);
      pid = fork();
      if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", (char*)nullptr);
        _exit(127);
      }
      if (pid < 0) return false;
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      const bool up = SessionWait([&] { return access(socket.c_str(), F_OK) == 0 || waitpid(pid, nullptr, WNOHANG) == pid; }, 10000) &&
                      access(socket.c_str(), F_OK) == 0;
      if (!up) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
        continue;
      }
      if (const char* d = getenv("DISPLAY")) saved = d;
      setenv("DISPLAY", name.c_str(), 1);
      return SessionWait([] { return SessionShell("xdpyinfo >/dev/null 2>&1") == 0; }, 5000);
    }
    return false;
  }

  ~PrivateDisplay() {
    if (pid <= 0) return;
    if (saved.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", saved.c_str(), 1);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

struct MonitorSession {
  std::string dir;
  std::string registry;  // path of the registry file the monitor reads
  pid_t pid = -1;
  bool ended = false;  // the process has ended and was reaped
  int status = 0;      // its wait status, once ended
  int stderrFd = -1;   // the monitor's standard error when set (else err.txt in dir)

  // Starts the monitor on registryText; false when it does not come up with its main window.
  bool Start(const std::string& registryText) {
    char tmpl[] = "/tmp/torvik_sessionXXXXXX";
    dir = mkdtemp(tmpl);
    registry = dir + "/registry.reg";
    SessionWriteFile(registry, registryText);
    const std::string program = SessionProgram("torvik");
    const std::string dump = dir + "/dump.txt";
    pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      freopen("out.txt", "w", stdout);
      if (stderrFd >= 0)
        dup2(stderrFd, STDERR_FILENO);
      else
        freopen("err.txt", "w", stderr);
      setenv("TORVIK_REGISTRY", registry.c_str(), 1);
      setenv("TORVIK_WIDGET_DUMP", dump.c_str(), 1);
      setenv("TORVIK_MSGBOX", "stderr", 1);
      setenv("TORVIK_LOG_VIEWER", "true", 1);
      execl(program.c_str(), program.c_str(), (char*)nullptr);
      _exit(127);
    }
    // The probe takes SIGUSR1 before the first window appears; a signal sent earlier would end
    // the program.
    SessionShell("timeout 20 xdotool search --sync --onlyvisible --name '^Torvik' >/dev/null");
    const bool up = WaitFor([](const MonitorDump& d) {
      for (const DumpWindow& w : d)
        if (w.shown && w.title.rfind("Torvik", 0) == 0) return true;
      return false;
    });
    if (!up) fprintf(stderr, "monitor did not come up:\n%s%s%s", CtlReadFile(registry).c_str(), CtlReadFile(dir + "/out.txt").c_str(),
                     CtlReadFile(dir + "/err.txt").c_str());
    return up;
  }

  bool Running() {
    if (pid > 0 && !ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return pid > 0 && !ended;
  }

  // Asks the monitor for its widget tree and reads it (empty when the monitor does not answer).
  MonitorDump Dump() {
    const std::string path = dir + "/dump.txt";
    unlink(path.c_str());
    if (!Running() || kill(pid, SIGUSR1) != 0) return {};
    SessionWait([&] { return access(path.c_str(), F_OK) == 0; }, 5000);
    return DumpParse(CtlReadFile(path));
  }

  bool WaitFor(const std::function<bool(const MonitorDump&)>& fn, int deadlineMs = 20000) {
    return SessionWait([&] { return Running() && fn(Dump()); }, deadlineMs);
  }

  // The window with that title once it is shown.
  DumpWindow Window(const std::string& title) {
    DumpWindow found;
    WaitFor([&](const MonitorDump& d) {
      const DumpWindow* w = DumpFind(d, title);
      if (!w || !w->shown) return false;
      found = *w;
      return true;
    });
    return found;
  }

  // A click dx pixels right of the widget's centre (two clicks at one place within the
  // double-click time make a double click).
  static void Click(const DumpWindow& w, const DumpWidget& g, int dx = 0) {
    SessionShell("xdotool mousemove --sync " + std::to_string(w.x + g.x + g.w / 2 + dx) + " " +
                 std::to_string(w.y + g.y + g.h / 2) + " click 1 mousemove 0 0");
  }

  // Replaces the text of a field: a click starts the edit, End and BackSpace clear it, Return
  // commits the new text (typed with keyDelayMs between the keys, xdotool's default).
  static void Enter(const DumpWindow& w, const DumpWidget& g, const std::string& text, int keyDelayMs = 12) {
    std::string pattern;  // the title as a regular expression
    for (char c : w.title) {
      if (strchr("()[]{}.*+?^$|\\", c)) pattern += '\\';
      pattern += c;
    }
    SessionShell("xdotool search --name '^" + pattern + "$' windowfocus --sync");
    Click(w, g);
    std::string keys = "xdotool key End";
    for (size_t i = 0; i < g.caption.size() + 1; ++i) keys += " BackSpace";
    SessionShell(keys);
    SessionShell("xdotool type --delay " + std::to_string(keyDelayMs) + " '" + text + "'");
    SessionShell("xdotool key Return");
  }

  // Clicks the button of the window and answers the file chooser it opens (title) with the name
  // (in the session's directory unless it is a full one); false when the button or the
  // chooser's name field is missing.
  bool Choose(const std::string& window, const std::string& button, const std::string& title, const std::string& name,
              int keyDelayMs = 12) {
    DumpWindow owner = Window(window);
    const DumpWidget* b = nullptr;
    for (const DumpWidget& g : owner.widgets)
      if (g.caption == button && !b) b = &g;
    if (!b) return false;
    Click(owner, *b);
    DumpWindow chooser = Window(title);
    const DumpWidget* field = nullptr;
    for (const DumpWidget& g : chooser.widgets)
      if (g.kind == 6 && (!field || g.y > field->y)) field = &g;
    if (!field) return false;
    Enter(chooser, *field, name[0] == '/' ? name : dir + "/" + name, keyDelayMs);
    return true;
  }

  // Ends the monitor with its EXIT button (killed if it does not go) and removes its directory.
  void Stop() {
    if (pid <= 0) return;
    MonitorDump d = Dump();
    for (const DumpWindow& w : d)
      for (const DumpWidget& g : w.widgets)
        if (g.caption.rfind("EXIT", 0) == 0) Click(w, g);
    if (!SessionWait([&] { return !Running(); }, 10000)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    pid = -1;
    SessionShell("rm -rf '" + dir + "'");
  }

  ~MonitorSession() { Stop(); }
};

// bench_startup [--runs N]: start-up of the monitor to its first drawn main window, beside
// start-up of an empty GLX window (the floor: display connection and GL driver loading).
//
// Each run is a fresh process: this program again, with "--monitor" (the monitor's own entry,
// MonitorMain with its GUI phase, on the default registry's simulated card in a start directory
// and card folder of its own) or "--floor" (open the display, one double-buffered GLX window,
// map it, clear it, swap). The marker is the first glXSwapBuffers of the main window (floor:
// of the window) once the X server reports it viewable and, for the monitor, once the main
// window has its receive view: this program's glXSwapBuffers stands in front of the library's,
// calls it, waits for the drawing to finish (glFinish) and writes the monotonic clock to the
// parent's pipe; the child then ends at once. Runs alternate between the two; medians printed,
// with the monitor's time split at two more marks: its main() entered (the program loaded) and
// its GUI phase entered (start-up done: instance lock, log file, device enumeration, ports).
// Needs an X server (DISPLAY). Prints figures; never fails on time.
#include <GL/glx.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/monitor_app.h"
#include "app/core/startup.h"
#include "app/windows/gui_phase.h"
#include "app/windows/monitor_windows.h"
#include "plat/gui/window.h"

namespace {

enum class Mode { Parent, Monitor, Floor };
Mode gMode = Mode::Parent;
int gMarkFd = -1;  // the child's end of the pipe

// The child's marks: main() entered, GUI phase entered (monitor only), first drawn window.
enum { MARK_MAIN, MARK_PHASE, MARK_DRAWN, kMarks };
double gMarks[kMarks];

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// The main window, once it exists with its receive view.
Window MonitorMainWindow() {
  gwWindow* main = gMonitorApp.views[0].window;
  return main && gMonitorWindows.viewPanels[0].widgets ? platWindowId(main->hwnd) : 0;
}

bool Viewable(Display* dpy, GLXDrawable drawable) {
  XWindowAttributes a{};
  return XGetWindowAttributes(dpy, drawable, &a) && a.map_state == IsViewable;
}

// The floor: an empty GLX window, cleared and swapped once it is mapped.
int Floor() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 1;
  int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
  XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), attrs);
  if (!vi) return 1;
  const Window root = RootWindow(dpy, vi->screen);
  XSetWindowAttributes wa{};
  wa.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
  wa.event_mask = ExposureMask | StructureNotifyMask;
  const Window w = XCreateWindow(dpy, root, 0, 0, 880, 658, 0, vi->depth, InputOutput, vi->visual,
                                 CWColormap | CWEventMask, &wa);
  GLXContext ctx = glXCreateContext(dpy, vi, nullptr, True);
  XMapWindow(dpy, w);
  for (XEvent ev;;) {
    XNextEvent(dpy, &ev);
    if (ev.type == Expose) break;
  }
  glXMakeCurrent(dpy, w, ctx);
  glClearColor(0.6f, 0.6f, 0.68f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glXSwapBuffers(dpy, w);
  return 1;  // the swap has ended the process
}

int MarkedGuiPhase() {
  gMarks[MARK_PHASE] = Now();
  return MonitorGuiPhase();
}

// One child: its mode, in a start directory and card folder of its own. Its marks in seconds
// from the fork; false when they did not come.
bool RunChild(const char* mode, double* marks) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  char dir[] = "/tmp/bench_startup_XXXXXX";
  if (!mkdtemp(dir)) return false;
  const double t0 = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (chdir(dir) != 0) _exit(127);
    setenv("TORVIK_CARD_DIR", (std::string(dir) + "/card").c_str(), 1);
    setenv("TORVIK_MSGBOX", "stderr", 1);
    unsetenv("TORVIK_REGISTRY");
    const std::string fd = std::to_string(fds[1]);
    execl("/proc/self/exe", "bench_startup", mode, fd.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  const bool marked = pid > 0 && read(fds[0], marks, kMarks * sizeof(double)) == kMarks * sizeof(double);
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  if (system(("rm -rf '" + std::string(dir) + "'").c_str()) != 0) return false;
  for (int i = 0; i < kMarks; ++i) marks[i] -= t0;
  return marked;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// This program's glXSwapBuffers: the library's, then the marker on the first qualifying swap.
extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  using SwapFn = void (*)(Display*, GLXDrawable);
  static SwapFn library = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  library(dpy, drawable);
  if (gMode == Mode::Parent) return;
  if (gMode == Mode::Monitor && MonitorMainWindow() != drawable) return;
  if (!Viewable(dpy, drawable)) return;
  glFinish();
  gMarks[MARK_DRAWN] = Now();
  if (write(gMarkFd, gMarks, sizeof gMarks) != sizeof gMarks) _exit(1);
  _exit(0);
}

int main(int argc, char** argv) {
  if (argc == 3 && (strcmp(argv[1], "--monitor") == 0 || strcmp(argv[1], "--floor") == 0)) {
    gMarks[MARK_MAIN] = Now();
    gMarkFd = atoi(argv[2]);
    gMode = strcmp(argv[1], "--monitor") == 0 ? Mode::Monitor : Mode::Floor;
    return gMode == Mode::Monitor ? MonitorMain(MarkedGuiPhase) : Floor();
  }
  int runs = 15;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0) {
      runs = atoi(argv[++i]);
    } else {
      fprintf(stderr, "usage: bench_startup [--runs N]\n");
      return 2;
    }
  }
  printf("command:");
  for (int i = 0; i < argc; ++i) printf(" %s", argv[i]);
  printf("\n");
  std::vector<double> monitor, floor, loaded, startedUp, gui, floorLoaded;
  for (int i = 0; i < runs; ++i) {
    double f[kMarks], m[kMarks];
    if (!RunChild("--floor", f) || !RunChild("--monitor", m)) {
      fprintf(stderr, "bench_startup: run %d gave no marker\n", i + 1);
      return 1;
    }
    floor.push_back(f[MARK_DRAWN] * 1000);
    floorLoaded.push_back(f[MARK_MAIN] * 1000);
    monitor.push_back(m[MARK_DRAWN] * 1000);
    loaded.push_back(m[MARK_MAIN] * 1000);
    startedUp.push_back((m[MARK_PHASE] - m[MARK_MAIN]) * 1000);
    gui.push_back((m[MARK_DRAWN] - m[MARK_PHASE]) * 1000);
  }
  printf("runs: %d each, alternating; fork to first drawn window, ms\n", runs);
  printf("%-26s median %7.1f   min %7.1f   max %7.1f\n", "empty GLX window (floor)", Median(floor),
         *std::min_element(floor.begin(), floor.end()), *std::max_element(floor.begin(), floor.end()));
  printf("%-26s median %7.1f   min %7.1f   max %7.1f\n", "monitor main window", Median(monitor),
         *std::min_element(monitor.begin(), monitor.end()), *std::max_element(monitor.begin(), monitor.end()));
  printf("%-26s %7.1f ms (difference of the medians)\n", "monitor above the floor", Median(monitor) - Median(floor));
  printf("medians of the parts: program loaded %.1f (floor %.1f), start-up to the GUI phase %.1f, "
         "GUI phase to the first drawn main window %.1f ms\n",
         Median(loaded), Median(floorLoaded), Median(startedUp), Median(gui));
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    char load[64] = {};
    if (fgets(load, sizeof load, f)) printf("load average: %s", load);
    fclose(f);
  }
  return 0;
}

// widget_dump.cpp - the widget-tree probe: a thread waits for SIGUSR1 and posts the one-shot
// message to the target window, whose GUI thread writes the tree.
#include "gw/widget_dump.h"

#include <stdlib.h>

#include <atomic>
#include <string>

#include "gw/gw.h"
#include "gw/widget.h"
#include "plat/cp1251.h"
#include "plat/signal_waiter.h"

namespace {

constexpr char kDumpEnv[] = "TORVIK_WIDGET_DUMP";

std::string gPath;
constexpr int kDumpSignal = kPlatSignalProbe;
PlatSignalWaiter gWaiter;
std::atomic<PlatWnd> gTarget{nullptr};

std::string Quoted(const char* text) {
  std::string out = "\"";
  for (char c : Cp1251ToUtf8(text ? text : "")) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Client rectangle of a widget: x runs from the right edge and y up from the bottom edge for
// widgets anchored there.
void ClientRect(const gwWgt* w, int* x, int* y) {
  const gwWindow* win = w->window;
  *x = (w->flags & GW_ANCHOR_RIGHT) ? (int)(win->clientWidth - w->x - w->cellWidth) : (int)w->x;
  *y = (w->flags & GW_ANCHOR_BOTTOM) ? (int)(win->clientHeight - w->y - w->cellHeight) : (int)w->y;
}

void WriteWidget(FILE* out, const gwWgt* w) {
  int x, y;
  ClientRect(w, &x, &y);
  fprintf(out, "  %d kind %d %d %d %d %d %s %s %d %s\n", w->serial, w->kind, x, y, (int)w->cellWidth,
          (int)w->cellHeight, w->visible && !w->hidden ? "visible" : "hidden", w->enabled ? "enabled" : "disabled",
          w->pressed ? 1 : 0, Quoted(w->text).c_str());
}

void WriteWindow(FILE* out, const gwWindow* win) {
  PlatRect r{};
  platGetWindowRect(win->hwnd, &r);
  const bool shown = win->hwnd && platIsWindowVisible(win->hwnd);
  fprintf(out, "window %s %s %d %d %d %d\n", Quoted(platGetWindowText(win->hwnd)).c_str(), shown ? "shown" : "hidden",
          r.left, r.top, r.right - r.left, r.bottom - r.top);
  for (const gwWgt* head = win->widgetsHead; head; head = head->nextRow) {
    WriteWidget(out, head);
    for (const gwWgt* m = head->nextInRow; m; m = m->nextInRow) WriteWidget(out, m);
  }
}

void WriteFile(int) {
  const std::string temp = gPath + ".tmp";
  FILE* out = fopen(temp.c_str(), "w");
  if (!out) return;
  gwWidgetDumpWrite(out);
  if (fclose(out) == 0) rename(temp.c_str(), gPath.c_str());
}

void OnSignal(int) {
  if (PlatWnd hwnd = gTarget.load()) {
    gwSetOneShotHook(WriteFile);
    platPostMessage(hwnd, GW_MSG_ONESHOT, 0, 0);
  }
}

// The signal is blocked before main runs, when no thread exists yet, so that every thread the
// program and its libraries start (card simulation, renderer, receive) leaves it to the probe.
[[maybe_unused]] const int gSignalBlocked = [] {
  const char* path = getenv(kDumpEnv);
  if (!path || !*path) return 0;
  platSignalsBlock(&kDumpSignal, 1);
  return 1;
}();

}  // namespace

void gwWidgetDumpWrite(FILE* out) {
  gwWindowEach([](gwWindow* win, void* file) { WriteWindow(static_cast<FILE*>(file), win); }, out);
}

void gwWidgetDumpStart() {
  const char* path = getenv(kDumpEnv);
  if (!path || !*path || platSignalWaiterRunning(&gWaiter)) return;
  gPath = path;
  platSignalWaiterStart(&gWaiter, &kDumpSignal, 1, OnSignal);
}

void gwWidgetDumpTarget(PlatWnd hwnd) { gTarget.store(hwnd); }

void gwWidgetDumpStop() {
  gTarget.store(nullptr);
  platSignalWaiterStop(&gWaiter);
}

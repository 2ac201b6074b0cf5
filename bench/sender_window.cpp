// bench_sender_window - the sender window over a list of 10,000 lines read from a script: the
// cost of one thumb-drag step of the scroll bar (rows refilled, window drawn and swapped), and
// of a cell edit (commit of a typed ID8) on line 1 and on line 9,000.
// Needs an X server (DISPLAY). Prints figures; never fails on time.
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Common/clib/common_lib.h"
#include "app/core/monitor_app.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/sender_window.h"
#include "gw/gw.h"
#include "plat/gui/window.h"

namespace {

SendList gSendList;  // the send list of the port that sends

using Clock = std::chrono::steady_clock;

constexpr int kLines = 10000;
constexpr int kDragSteps = 400;
constexpr int kEdits = 200;
constexpr uint32_t kSenderStyle = 0x12420831;

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

FILE* LogToNowhere() { return fopen("/dev/null", "w"); }

// Writes a script of kLines lines through the script writer and reads it into the send list.
bool LoadScript() {
  SendListInit(&gSendList);
  for (int i = 0; i < kLines; ++i) {
    SendListInsert(&gSendList, -1, 0);
    SendItem* item = gSendList.tail;
    item->frame.id = uint32_t(static_cast<uint8_t>(i)) << 3;
    item->frame.len = 2;
    item->frame.data[0] = static_cast<uint8_t>(i >> 8);
    item->frame.data[1] = static_cast<uint8_t>(i);
    item->delayMs.store(static_cast<uint32_t>(i % 50));
    // Every hundredth line closes a loop block of ten lines.
    if (i % 100 == 99) {
      SendItem* first = item;
      for (int k = 0; k < 9; ++k) first = first->prev;
      item->loopStart.store(first);
      item->loopCount.store(2);
      item->loopRemaining.store(2);
    }
  }
  char path[] = "/tmp/bench_sender_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  const bool ok = ScriptWrite(path, &gSendList) && (SendListInit(&gSendList), ScriptRead(path, &gSendList));
  unlink(path);
  return ok && gSendList.liveCount == kLines;
}

void Pump() {
  PlatMsg m;
  while (platPeekMessage(&m, true))
    if (m.message != WM_QUIT) platDispatchMessage(&m);
}

intptr_t Point(int x, int y) { return PlatMakeLParam(x, y); }

void Key(gwWindow* w, uintptr_t vk) {
  platSendMessage(w->hwnd, WM_KEYDOWN, vk, 1);
  platSendMessage(w->hwnd, WM_KEYUP, vk, 0xC0000001);
}

// One commit of a typed value into a cell: a click begins the edit, the old text is deleted
// and two digits typed; the time is that of the Enter that commits them.
double EditOnce(gwWindow* w, gwWgt* cell, char first, char second) {
  const int x = static_cast<int>(cell->x + cell->cellWidth / 2), y = static_cast<int>(cell->y + cell->cellHeight / 2);
  platSendMessage(w->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
  platSendMessage(w->hwnd, WM_LBUTTONUP, 0, Point(x, y));
  Key(w, VK_END);
  for (int i = 0; i < 3; ++i) Key(w, VK_BACK);
  Key(w, static_cast<uintptr_t>(first));
  Key(w, static_cast<uintptr_t>(second));
  const auto t0 = Clock::now();
  platSendMessage(w->hwnd, WM_KEYDOWN, VK_RETURN, 1);
  glFinish();
  const double us = Us(Clock::now() - t0);
  platSendMessage(w->hwnd, WM_KEYUP, VK_RETURN, 0xC0000001);
  return us;
}

// Drags the thumb to the top, or down until the first row shows line `line` or beyond.
void DragTo(gwWindow* w, gwWgt* bar, int line) {
  const int x = static_cast<int>(bar->x + bar->cellWidth / 2);
  int y = static_cast<int>(bar->y + 3 + SenderViewState().thumbPosition + 1);
  platSendMessage(w->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
  if (line <= 1) platSendMessage(w->hwnd, WM_MOUSEMOVE, MK_LBUTTON, Point(x, y = static_cast<int>(bar->y) - 20));
  for (int guard = 0; guard < 2000 && SenderViewState().scrollOffset + 1 < line; ++guard)
    platSendMessage(w->hwnd, WM_MOUSEMOVE, MK_LBUTTON, Point(x, ++y));
  platSendMessage(w->hwnd, WM_LBUTTONUP, 0, Point(x, y));
}

}  // namespace

int main(int argc, char** argv) {
  printf("command: %s\n", argc > 0 ? argv[0] : "bench_sender_window");
  ClibInit(LogToNowhere);
  static char format[kTextBufferSize], status[kTextBufferSize];
  gMonitorApp.formatBuffer = format;
  gMonitorApp.statusBuffer = status;
  gwApi* api = gwInit();
  if (!api) {
    fprintf(stderr, "no X display\n");
    return 1;
  }
  static CanPort port;
  if (!LoadScript()) {
    fprintf(stderr, "the script of %d lines could not be written and read back\n", kLines);
    return 1;
  }
  gwWindow* w = api->windowCreate(20, 20, 1000, 420, nullptr, &gMonitorApp.views[1], kSenderStyle);
  if (!w) return 1;
  gMonitorApp.views[1] = MonitorView{kMonitorMarker, w, &port, nullptr, &gSendList};
  gwPanelRequest request = {&gMonitorWindows.viewPanels[1], 1, &kSenderPanelDesc, 6, 6};
  if (!gwPanelCreate(w, &request) || !api->windowShow(w, "SENDER", GW_STYLE_SHOWN)) return 1;
  for (int i = 0; i < 20; ++i) Pump();
  gwWgt* bar = SenderStrip(SW_STRIP_SCROLL);

  // Thumb drag: one pointer step at a time over the whole track and back.
  const SenderView start = SenderViewState();
  const int x = static_cast<int>(bar->x + bar->cellWidth / 2);
  int y = static_cast<int>(bar->y + 3 + start.thumbHeight / 2);
  platSendMessage(w->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
  std::vector<double> steps, scrolled;
  const int travel = static_cast<int>(start.trackLength - start.thumbHeight);
  for (int i = 0; i < kDragSteps; ++i) {
    const int dy = (i / travel) % 2 ? -1 : 1;
    const int before = SenderViewState().scrollOffset;
    const auto t0 = Clock::now();
    platSendMessage(w->hwnd, WM_MOUSEMOVE, MK_LBUTTON, Point(x, y += dy));
    glFinish();
    const double us = Us(Clock::now() - t0);
    steps.push_back(us);
    if (SenderViewState().scrollOffset != before) scrolled.push_back(us);
  }
  platSendMessage(w->hwnd, WM_LBUTTONUP, 0, Point(x, y));
  printf("list of %d lines read from a script; track %.0f px, thumb %.0f px, %.2f px per line\n", kLines,
         start.trackLength, start.thumbHeight, start.lineShare);
  printf("thumb-drag step (pointer move to swapped frame): median %.2f ms, p90 %.2f ms, max %.2f ms (%zu steps)\n",
         Percentile(steps, 0.5) / 1000, Percentile(steps, 0.9) / 1000, Percentile(steps, 1.0) / 1000, steps.size());
  if (!scrolled.empty())
    printf("  steps that moved the rows: median %.2f ms, p90 %.2f ms (%zu steps)\n", Percentile(scrolled, 0.5) / 1000,
           Percentile(scrolled, 0.9) / 1000, scrolled.size());

  // Cell edits: ID8 of the first shown row at line 1, then at line 9,000.
  std::vector<double> first, far;
  DragTo(w, bar, 1);
  for (int i = 0; i < kEdits; ++i) first.push_back(EditOnce(w, SenderCell(0, SW_CELL_ID8), '1', static_cast<char>('0' + i % 10)));
  DragTo(w, bar, 9000);
  const int farLine = SenderViewState().scrollOffset + 1;
  for (int i = 0; i < kEdits; ++i) far.push_back(EditOnce(w, SenderCell(0, SW_CELL_ID8), '2', static_cast<char>('0' + i % 10)));
  printf("cell edit (Enter to swapped frame) on line 1: median %.1f us, p90 %.1f us (%d edits)\n",
         Percentile(first, 0.5), Percentile(first, 0.9), kEdits);
  printf("cell edit on line %d: median %.1f us, p90 %.1f us (%d edits)\n", farLine, Percentile(far, 0.5),
         Percentile(far, 0.9), kEdits);
  SenderPanelRelease();
  gwShutdown();
  return 0;
}

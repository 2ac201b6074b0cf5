// bench_gw_widgets - redraw costs of a window holding the receive view: the panel of 228 widget
// slots built from descriptors as the main window builds it (16 rows of 14 value fields, data
// bytes shown in bits, about 1,400 glyphs), in a 1000x700 toolkit window.
//   full redraw: background and every widget, one swap, finished (glFinish);
//   one row: the 14 fields of a row changed, queued (gwWgtInvalidate), flushed with one swap;
// medians over the frames, wall and CPU time (CPU time counts the renderer's threads too).
// Allocations over the measured frames after a warm-up, to show the steady state: every
// malloc, calloc, realloc and operator new of the process, and those called from the program's
// own code (the toolkit is linked in statically; the GL driver lives in shared libraries).
//
// usage: bench_gw_widgets [frames]    (needs DISPLAY; under Xvfb: scripts/xvfb-start N first)
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "gw/font.h"
#include "gw/glcontext.h"
#include "gw/gw.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/text_draw.h"
#include "gw/widget.h"

// ---- Allocation counters -------------------------------------------------------------------

extern "C" char __executable_start, etext;  // the program's own code, from the linker
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace {
std::atomic<long> gAll{0}, gOwn{0};

// Counts one allocation made from the code at caller.
__attribute__((always_inline)) inline void Count(const void* caller) {
  gAll.fetch_add(1, std::memory_order_relaxed);
  if (caller >= &__executable_start && caller < &etext) gOwn.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(size_t n) {
  Count(__builtin_return_address(0));
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  Count(__builtin_return_address(0));
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  Count(__builtin_return_address(0));
  return __libc_realloc(p, n);
}
void* operator new(size_t n) {
  Count(__builtin_return_address(0));
  void* p = __libc_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) {
  Count(__builtin_return_address(0));
  void* p = __libc_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  Count(__builtin_return_address(0));
  return __libc_malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

constexpr int kWidth = 1000, kHeight = 700;
constexpr int kRows = 16, kFields = 14, kSlots = 4 + kRows * kFields;
constexpr int kWarmUp = 20;

// ---- The receive view ----------------------------------------------------------------------

gwWgtDesc Desc(int32_t kind, float width, const char* text, uint32_t color, uint32_t style) {
  gwWgtDesc d{};
  d.type = 1;
  d.kind = kind;
  d.flags = GW_FLAG_ANCHOR_FROM_STATE;
  d.width = width;
  d.height = 16;
  d.color = color;
  d.color2 = kGwRelativeLighter26;
  d.text = text;
  d.style = style;
  return d;
}

gwWgt* Add(gwWindow* w, const gwWgtDesc& d) { return gWgtAdd(w, nullptr, &d, 0); }

void EndRow(gwWindow* w) {
  gwGroup* g = gwGroupGet(w, 0);
  gwLineAlign(g, g->openLine, g->anchor);
  gwLineEnd(g);
}

void BuildReceiveView(gwWindow* w, gwPanel* p) {
  const float cw = 8, cW = 10;  // advances of "0" and "D"
  gwSetGroupFlow(w, 17);
  gwWgtDesc frame = Desc(14, 10, nullptr, kGwNoColor, 0);
  frame.height = 10;
  Add(w, frame);
  EndRow(w);
  Add(w, Desc(3, -1, "Port:", 0x041D2317, 0x440C4));
  p->widgets[0] = Add(w, Desc(6, 2 * (cw + 1), "0", 0x047F7C7E, 0x40040C1));
  p->widgets[1] = Add(w, Desc(4, 60 * cW, " ", 0x047F7C7E, 0x40040C1));
  EndRow(w);
  p->widgets[2] = Add(w, Desc(42, 68, "Receive", 0x0420481E, 0x481C3));
  EndRow(w);
  Add(w, Desc(9, 10, nullptr, 0x04625A5A, 0));
  EndRow(w);
  for (const char* label : {"Line", "Time", "ID", "rtr", "L"}) Add(w, Desc(3, -1, label, 0x041D2317, 0x440C4));
  p->widgets[3] = Add(w, Desc(42, 566, "[BITS]", 0x04625A5A, 0x481C3));
  EndRow(w);
  const float widths[6] = {8 * cw + 2, 10 * cw + 6, 2 * (cW + 1), cW + 2, cw + 2, cw + 2};
  const char* texts[6] = {"0", "00:00:00:000", "00", "0", "0", "0"};
  for (int r = 0; r < kRows; r++) {
    for (int f = 0; f < kFields; f++) {
      const bool data = f >= 6;
      gwWgtDesc d = Desc(6, data ? 8 * cw + 2 : widths[f], data ? "00000000" : texts[f], 0x047F7C7E,
                         data ? 0x50040C1 & ~0x8000u : 0x50040C1);
      p->widgets[4 + r * kFields + f] = Add(w, d);
    }
    EndRow(w);
  }
}

// The row's captions change in place, as a refresh writes new values.
void ChangeRow(gwPanel* p, int row, unsigned frame) {
  for (int f = 0; f < kFields; f++) {
    gwWgt* w = p->widgets[4 + row * kFields + f];
    for (int i = 0; w->text[i]; i++)
      if (w->text[i] >= '0' && w->text[i] <= '1') w->text[i] = static_cast<char>('0' + ((frame >> (i % 8)) & 1));
  }
}

// ---- Timing --------------------------------------------------------------------------------

double NowUs(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Figures {
  std::vector<double> wall, cpu;
  long all = 0, own = 0;
};

template <typename F>
Figures Measure(int frames, F frame) {
  Figures out;
  out.wall.reserve(frames);
  out.cpu.reserve(frames);
  for (int i = -kWarmUp; i < frames; i++) {
    if (i == 0) {
      out.all = gAll.load();
      out.own = gOwn.load();
    }
    const double w0 = NowUs(CLOCK_MONOTONIC), c0 = NowUs(CLOCK_PROCESS_CPUTIME_ID);
    frame(static_cast<unsigned>(i + kWarmUp));
    glFinish();
    if (i >= 0) {
      out.wall.push_back(NowUs(CLOCK_MONOTONIC) - w0);
      out.cpu.push_back(NowUs(CLOCK_PROCESS_CPUTIME_ID) - c0);
    }
  }
  out.all = gAll.load() - out.all;
  out.own = gOwn.load() - out.own;
  std::sort(out.wall.begin(), out.wall.end());
  std::sort(out.cpu.begin(), out.cpu.end());
  return out;
}

void Print(const char* what, const Figures& f, int frames) {
  printf("%-34s wall median %.3f ms (p10 %.3f, p90 %.3f), cpu median %.3f ms; allocations over %d frames: "
         "%ld from the program, %ld in all (GL driver included)\n",
         what, f.wall[f.wall.size() / 2] / 1000, f.wall[f.wall.size() / 10] / 1000,
         f.wall[f.wall.size() * 9 / 10] / 1000, f.cpu[f.cpu.size() / 2] / 1000, frames, f.own, f.all);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 300;
  if (frames < 10) {
    fprintf(stderr, "usage: %s [frames >= 10]\n", argv[0]);
    return 2;
  }
  gwApi* api = gwInit();
  if (!api) {
    fprintf(stderr, "bench_gw_widgets: no display\n");
    return 1;
  }
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwWindow* w = api->windowCreate(0, 0, kWidth, kHeight, nullptr, nullptr, 0);
  if (!w || !w->font) {
    fprintf(stderr, "bench_gw_widgets: no window\n");
    return 1;
  }
  static const gwPanelDesc kView = {BuildReceiveView, nullptr, kSlots, "INPUT"};
  gwPanel panel{};
  gwPanelRequest request{&panel, 0, &kView, 100, 2};
  if (!gwPanelCreate(w, &request) || !api->windowShow(w, "bench", GW_STYLE_SHOWN)) {
    fprintf(stderr, "bench_gw_widgets: no panel\n");
    return 1;
  }
  // Queued redraws need a shown window: wait until it may be drawn.
  PlatMsg msg;
  for (int i = 0; i < 500 && (w->state & (GW_STATE_NO_DRAW | GW_STATE_HIDDEN)); i++) {
    while (platPeekMessage(&msg, true)) platDispatchMessage(&msg);
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, nullptr);
  }
  int widgets = 0, glyphs = 0;
  for (gwWgt* h = w->widgetsHead; h; h = h->nextRow) {
    for (gwWgt* m = h; m; m = m->nextInRow) {
      widgets++;
      glyphs += m->text ? m->visibleLength : 0;
    }
  }
  printf("bench_gw_widgets: %s, window %dx%d, %d widgets (%d panel slots), %d glyphs, %d frames\n",
         reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kWidth, kHeight, widgets, kSlots, glyphs, frames);
  printf("command: %s %d\n", argv[0], frames);
  printf("allocations from the program while building the window: %ld\n", gOwn.load());
  gwGLMakeCurrent(w);
  auto full = [&](unsigned) {
    gwWindowDraw(w);
    gwGLSys.swapBuffers(w->hdc);
  };
  gwTextSetPath(kTextPathLists);
  Print("full redraw, text by display lists", Measure(frames, full), frames);
  gwTextSetPath(kTextPathAuto);
  Print("full redraw", Measure(frames, full), frames);
  Print("one row of 14 fields, queued", Measure(frames, [&](unsigned frame) {
          const int row = static_cast<int>(frame % kRows);
          ChangeRow(&panel, row, frame);
          for (int f = 0; f < kFields; f++) gwWgtInvalidate(panel.widgets[4 + row * kFields + f], GW_OP_REFRESH);
          gwWindowFlush(w);
        }), frames);
  free(panel.widgets);
  api->shutdown();
  return 0;
}

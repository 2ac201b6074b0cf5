// plot_window.cpp - the PLOT window.
//
//   State        the window's record, the span shown, the time under a point
//   Build        controls, the plot, the cursors' line, the legend, the status line
//   Drawing      the plot: grid and time labels, each signal decimated to pixel columns, cursors
//   Refresh      legend, cursors' line and status line texts; what changed is drawn
//   Actions      Pause, All, Y range, Remove, Clear, CSV..., legend clicks, wheel, press and drag
//   Window       create, show and hide, timer, destroy; the entry points
#include "app/windows/plot_window.h"

#include <GL/gl.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "Common/clib/file_helpers.h"
#include "app/core/monitor_app.h"
#include "app/windows/file_chooser.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/owned_window.h"
#include "app/windows/status_line.h"
#include "app/windows/widget_desc.h"
#include "app/windows/window_looks.h"
#include "gw/draw_vertex.h"
#include "gw/glcontext.h"
#include "gw/gw.h"
#include "gw/input.h"
#include "gw/input_calls.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/render.h"
#include "gw/text_draw.h"
#include "gw/text_measure.h"
#include "gw/value_field.h"
#include "plat/clock.h"
#include "plat/gui/window.h"

namespace {

// ==== State =================================================================================

constexpr const char* kPlotTitle = "PLOT";
constexpr int kPlotWindowWidth = 960, kPlotWindowHeight = 640;
constexpr float kPlotWidth = 940, kPlotHeight = 340;
constexpr float kLegendWidth = 466;
constexpr int kLegendColumns = 2;
constexpr float kInset = 4;          // the plot's lines keep this far inside its box
constexpr float kTimeLabels = 16;    // the strip at the plot's bottom that holds the time labels
constexpr float kSwatch = 12;        // a legend entry's colour square
constexpr int kClickSlop = 3;        // a press that moves less than this is a click
constexpr int64_t kSpanMinUs = 1000;               // 1 ms across the plot at the most zoomed in
constexpr int64_t kSpanMaxUs = 86400LL * 1000000;  // a day at the least
constexpr double kWheelZoom = 0.8;                 // a wheel notch forward: the span times this
constexpr uint64_t kStatusHoldUs = 3000000;        // a failure shown stays this long

constexpr uint32_t kPlotBackground = 0x00140F0F;
constexpr uint32_t kGridColor = 0x00302A2A;
constexpr uint32_t kLabelInk = 0x00606060;
constexpr uint32_t kCursorColors[2] = {0x007F7F7F, 0x00585858};  // A, B

PlotState& St() { return gMonitorWindows.plot; }
gwWgt** Slots() { return St().panel.widgets; }
PlotCapture* Capture() { return St().capture.get(); }
bool Paused() { return Slots() && Slots()[PLOT_SLOT_PAUSE] && Slots()[PLOT_SLOT_PAUSE]->pressed; }
bool DbcRange() { return Slots() && Slots()[PLOT_SLOT_RANGE] && Slots()[PLOT_SLOT_RANGE]->pressed; }

// View 0's port, whose frames the window plots.
CanPort* ShownPort() {
  MonitorView* v = &gMonitorApp.views[0];
  return v->marker == kMonitorMarker ? v->port : nullptr;
}

void ShowStatus(int code, const char* detail) {
  StatusSet(code, detail, STATUS_QUEUE, &St().status);
  St().statusHeldUntil = platMicroseconds() + kStatusHoldUs;
}

// The earliest and the latest sample of every signal; false when none has one.
bool Extent(int64_t* first, int64_t* last) {
  PlotCapture* c = Capture();
  bool any = false;
  for (int i = 0; c && i < c->count; ++i) {
    const PlotSeries& s = PlotCaptureTrace(c, i).series;
    const uint64_t n = s.count.load(std::memory_order_acquire);
    if (!n) continue;
    const int64_t a = PlotSeriesTime(s, 0), b = PlotSeriesTime(s, n - 1);
    *first = any ? std::min(*first, a) : a;
    *last = any ? std::max(*last, b) : b;
    any = true;
  }
  return any;
}

uint64_t Samples() {
  PlotCapture* c = Capture();
  uint64_t n = 0;
  for (int i = 0; c && i < c->count; ++i) n += PlotCaptureTrace(c, i).series.count.load(std::memory_order_acquire);
  return n;
}

// The span shown: up to the newest sample while following, else where it was left.
bool Span(int64_t* t0, int64_t* t1) {
  int64_t first = 0, last = 0;
  const bool any = Extent(&first, &last);
  if (!Paused() && !any) return false;
  *t1 = Paused() ? St().endUs : last;
  *t0 = *t1 - St().spanUs;
  return true;
}

// The plot's lines inside the area widget: left, top, width, height (client pixels).
struct Frame {
  float x, y, w, h;
};
Frame Inner(const gwWgt* area) {
  return {area->x + kInset, area->y + kInset, area->width - 2 * kInset, area->height - 2 * kInset - kTimeLabels};
}

int64_t TimeAt(const gwWgt* area, int clientX) {
  int64_t t0 = 0, t1 = 0;
  if (!Span(&t0, &t1)) return INT64_MIN;
  const Frame f = Inner(area);
  const double at = std::clamp((clientX - f.x) / f.w, 0.0f, 1.0f);
  return t0 + int64_t(at * double(t1 - t0));
}

// ==== Build =================================================================================

void OnPause(gwWgt* widget, void* userData);
void OnAll(gwWgt* widget, void* userData);
void OnRange(gwWgt* widget, void* userData);
void OnRemove(gwWgt* widget, void* userData);
void OnClear(gwWgt* widget, void* userData);
void OnCsv(gwWgt* widget, void* userData);
void OnLegend(gwWgt* widget, void* userData);
int OnAreaPress(gwWgt* area, void* userData);
void OnAreaDrag(gwWgt* area, gwPoint* pointer);
void OnAreaRelease(gwWgt* area, void* userData);
void OnAreaWheel(gwWgt* area, int delta, int keyState);
void DrawArea(gwWgt* area);
void DrawLegend(gwWgt* entry);

void Build(gwWindow* window, gwPanel* p) {
  gwGroup* g = p->group;
  gwSetGroupFlow(window, GW_FLOW_ROWS);
  gwWgt** slot = p->widgets;
  St().status = MonitorStatus{STATUS_NONE, nullptr};

  gwWgtDesc frame = WidgetDesc(GW_KIND_FRAME, 10, 10, kGwNoColor, nullptr, 0);
  gWgtAdd(window, nullptr, &frame, 0);
  EndLine(g);

  slot[PLOT_SLOT_PAUSE] = AddControl(window, GW_KIND_BUTTON_2, 60, kSwitchColor, "Pause", kSwitchStyle, OnPause);
  slot[PLOT_SLOT_ALL] = AddControl(window, GW_KIND_BUTTON, 50, kSwitchColor, "All", kSwitchStyle, OnAll);
  slot[PLOT_SLOT_RANGE] = AddControl(window, GW_KIND_BUTTON_2, 80, kSwitchColor, "Y: auto", kSwitchStyle, OnRange);
  slot[PLOT_SLOT_REMOVE] = AddControl(window, GW_KIND_BUTTON, 70, kSwitchColor, "Remove", kSwitchStyle, OnRemove);
  slot[PLOT_SLOT_CLEAR] = AddControl(window, GW_KIND_BUTTON, 60, kSwitchColor, "Clear", kSwitchStyle, OnClear);
  slot[PLOT_SLOT_CSV] = AddControl(window, GW_KIND_BUTTON, 60, kSwitchColor, "CSV...", kSwitchStyle, OnCsv);
  slot[PLOT_SLOT_HIDE] = AddControl(window, GW_KIND_BUTTON, 100, kSwitchColor, "Hide   Ctrl+P", kSwitchStyle, PlotWindowToggle);
  if (slot[PLOT_SLOT_HIDE]) gwWgtAddHotKey(slot[PLOT_SLOT_HIDE], kPlotHotKey, GW_HOTKEY_PRESS);
  EndLine(g);

  gwWgtDesc plot = WidgetDesc(GW_KIND_PANEL, kPlotWidth, kPlotHeight, kFieldColor, nullptr, 0);
  plot.drawFn = DrawArea;
  plot.onAction = OnAreaRelease;
  plot.onDrag = OnAreaDrag;
  plot.flags |= GW_FLAG_ACTION_ON_RELEASE;
  gwWgt* area = slot[PLOT_SLOT_AREA] = gWgtAdd(window, nullptr, &plot, 0);
  if (area) {
    area->pressable = 1;
    area->interactive = 1;
    area->eventMask |= GW_EVENT_MOTION;
    area->filter = OnAreaPress;
    area->onWheel = OnAreaWheel;
  }
  EndLine(g);

  slot[PLOT_SLOT_CURSORS] = AddControl(window, GW_KIND_TEXT, kPlotWidth, kFieldColor, " ", kEntryStyle);
  EndLine(g);
  for (int i = 0; i < kPlotSignalsMax; ++i) {
    gwWgt* e = slot[PLOT_SLOT_LEGEND + i] =
        AddControl(window, GW_KIND_BUTTON_2, kLegendWidth, kFieldColor, " ", kEntryStyle, OnLegend);
    if (e) {
      e->drawFn = DrawLegend;
      e->style &= ~GW_WSTYLE_NO_MARGINS;
      e->textDx = kSwatch + 6;
      gwWgtPlaceText(e);
      e->hidden = 1;
    }
    if (i % kLegendColumns == kLegendColumns - 1) EndLine(g);
  }
  slot[PLOT_SLOT_STATUS] = AddControl(window, GW_KIND_TEXT, kPlotWidth, kFieldColor, "Ready...", kStatusStyle);
  EndLine(g);
  St().status.line = slot[PLOT_SLOT_STATUS];
}

void Update(gwWindow* window, gwPanel* p);

// ==== Drawing ===============================================================================

void Color(uint32_t packed) { gwDrawColorHalfBytes(packed); }

void Line(float x0, float y0, float x1, float y1) {
  gwDrawBegin(GL_LINES);
  gwDrawVertex(x0, y0);
  gwDrawVertex(x1, y1);
  gwDrawEnd();
}

// Text with its left end at x and its baseline at y (client pixels, y down).
void Label(gwWindow* window, const char* text, float x, float y) {
  if (!window->font || !window->font->listBase) return;
  const float h = window->font->fontHeight;
  const gwTextBox box = {x, y - h, 400, h, 0, 0};
  gwTextDraw(window->font, text, (int)strlen(text), 0, box, gwTextAxesFromProjection());
}

// A step of 1, 2 or 5 times a power of ten that cuts span into at most about ten parts.
int64_t TickStep(int64_t spanUs) {
  int64_t step = 1;
  for (;;)
    for (int m : {1, 2, 5})
      if (spanUs / (step * m) <= 10) return step * m;
      else if (m == 5) step *= 10;
}

void DrawGrid(gwWgt* area, const Frame& f, int64_t t0, int64_t t1, int64_t origin) {
  Color(kGridColor);
  for (int k = 1; k < 4; ++k) Line(f.x, f.y + f.h * k / 4 + 0.5f, f.x + f.w, f.y + f.h * k / 4 + 0.5f);
  const int64_t step = TickStep(t1 - t0);
  // Ticks at whole steps from the origin, so that the labels stay put while the plot follows.
  int64_t t = origin + (t0 - origin) / step * step;
  if (t < t0) t += step;
  char text[32];
  for (; t <= t1; t += step) {
    const float x = floorf(f.x + float(double(t - t0) / double(t1 - t0)) * f.w) + 0.5f;
    Color(kGridColor);
    Line(x, f.y, x, f.y + f.h);
    snprintf(text, sizeof text, "%g s", double(t - origin) / 1e6);
    Color(kLabelInk);
    // Right of its tick, or left of it where it would leave the plot.
    const float width = area->window->font ? gwTextWidth(area->window->font, text, 0) : 0;
    Label(area->window, text, x + 2 + width > f.x + f.w ? x - 2 - width : x + 2, f.y + f.h + kTimeLabels - 3);
  }
}

struct YScale {
  double lo, hi;
};

// The signal's scale: the database's range when asked for and given, else the values shown.
YScale ScaleOf(const PlotTrace& t, uint64_t first, uint64_t last) {
  const DbcSignal& s = PlotTraceSignal(t);
  YScale y{0, 0};
  if (DbcRange() && s.minimum < s.maximum) return YScale{s.minimum, s.maximum};
  if (!PlotSeriesMinMax(t.series, first, last, &y.lo, &y.hi)) return YScale{0, 1};
  const double pad = y.hi > y.lo ? (y.hi - y.lo) * 0.05 : std::max(fabs(y.lo) * 0.05, 1.0);
  return YScale{y.lo - pad, y.hi + pad};
}

float YOf(const Frame& f, const YScale& y, double v) {
  const double at = (v - y.lo) / (y.hi - y.lo);
  return f.y + f.h - float(std::clamp(at, 0.0, 1.0)) * f.h;
}

// One signal over [t0, t1]: its samples joined by lines while they are fewer than the columns,
// else each pixel column's first, least, largest and last value, so a lone peak is drawn.
void DrawSignal(const Frame& f, const PlotTrace& t, uint32_t color, int64_t t0, int64_t t1) {
  const PlotSeries& s = t.series;
  const uint64_t count = s.count.load(std::memory_order_acquire);
  const uint64_t first = PlotSeriesLowerBound(s, count, t0), last = PlotSeriesLowerBound(s, count, t1 + 1);
  if (first >= last) return;
  const YScale y = ScaleOf(t, first, last);
  const int columns = std::max(1, (int)f.w);
  Color(color);
  if (last - first <= uint64_t(2 * columns)) {
    const double perUs = f.w / double(t1 - t0);
    if (last - first == 1) {
      const float x = f.x + float(double(PlotSeriesTime(s, first) - t0) * perUs), v = YOf(f, y, PlotSeriesValue(s, first));
      gwDrawRect(x - 1, v - 1, x + 2, v + 2);
      return;
    }
    gwDrawBegin(GL_LINE_STRIP);
    for (uint64_t i = first; i < last; ++i)
      gwDrawVertex(f.x + float(double(PlotSeriesTime(s, i) - t0) * perUs), YOf(f, y, PlotSeriesValue(s, i)));
    gwDrawEnd();
    return;
  }
  PlotState& st = St();
  if (st.columnRoom < columns) {
    st.columns.reset(new PlotColumn[columns]);
    st.columnRoom = columns;
  }
  PlotColumn* col = st.columns.get();
  PlotSeriesColumns(s, count, t0, t1 + 1, columns, col);
  // Each pixel once: a column is one vertical line over its values and the last value of the
  // column before (which joins the two); after empty columns a line from that last value.
  gwDrawBegin(GL_LINES);
  int previous = -1;
  for (int c = 0; c < columns; ++c) {
    if (!col[c].samples) continue;
    const float x = f.x + c + 0.5f;
    double lo = col[c].min, hi = col[c].max;
    if (previous == c - 1 && previous >= 0) {
      lo = std::min(lo, col[previous].last);
      hi = std::max(hi, col[previous].last);
    } else if (previous >= 0) {
      gwDrawVertex(f.x + previous + 0.5f, YOf(f, y, col[previous].last));
      gwDrawVertex(x, YOf(f, y, col[c].first));
    }
    // y runs down: the largest value is the top end; one pixel more so a flat column shows.
    gwDrawVertex(x, YOf(f, y, hi));
    gwDrawVertex(x, YOf(f, y, lo) + 1);
    previous = c;
  }
  gwDrawEnd();
}

void DrawArea(gwWgt* area) {
  if (area->window->picking) return gwWgtDrawPick(area);
  ++St().plotDraws;
  gwDrawBevel(area, kPlotBackground);
  const Frame f = Inner(area);
  int64_t t0 = 0, t1 = 0, origin = 0, newest = 0;
  PlotCapture* c = Capture();
  if (!c || !Span(&t0, &t1) || t1 <= t0) return;
  if (!Extent(&origin, &newest)) origin = t0;
  DrawGrid(area, f, t0, t1, origin);
  // The signals' many lines in one colour each, without the texture lookup, alpha test and
  // colour interpolation of the toolkit's other shapes: the software renderer's pixels cost
  // less that way.
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glShadeModel(GL_FLAT);
  for (int i = 0; i < c->count; ++i) DrawSignal(f, PlotCaptureTrace(c, i), kPlotSignalColors[c->order[i]], t0, t1);
  glPopAttrib();
  for (int k = 0; k < 2; ++k) {
    const int64_t at = St().cursorUs[k];
    if (at < t0 || at > t1) continue;
    const float x = floorf(f.x + float(double(at - t0) / double(t1 - t0)) * f.w) + 0.5f;
    Color(kCursorColors[k]);
    Line(x, f.y, x, f.y + f.h);
    Label(area->window, k ? "B" : "A", x + 2, f.y + 12);
  }
}

// A legend entry: the switch's look with the signal's colour square at its left.
void DrawLegend(gwWgt* e) {
  gwWgtDrawButton(e);
  if (e->window->picking) return;
  PlotCapture* c = Capture();
  const int position = (int)(std::find(Slots() + PLOT_SLOT_LEGEND, Slots() + kPlotSlots, e) - (Slots() + PLOT_SLOT_LEGEND));
  if (!c || position >= c->count) return;
  Color(kPlotSignalColors[c->order[position]]);
  const float top = e->y + (e->height - kSwatch) / 2;
  gwDrawRect(e->x + 4, top, e->x + 4 + kSwatch, top + kSwatch);
}

// ==== Refresh ===============================================================================

// Writes text into the widget when it differs; true when it did.
bool SetText(gwWgt* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool SetText(gwWgt* w, const char* format, ...) {
  if (!w) return false;
  char text[kTextBufferSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (strcmp(w->text ? w->text : "", text) == 0) return false;
  gwWgtSetText(w, text);
  return true;
}

// The signal's value at a time: its last sample at or before it.
bool ValueAt(const PlotSeries& s, int64_t at, double* value) {
  if (at == INT64_MIN) return false;
  const uint64_t count = s.count.load(std::memory_order_acquire);
  const uint64_t next = PlotSeriesLowerBound(s, count, at == INT64_MAX ? at : at + 1);
  if (!next) return false;
  *value = PlotSeriesValue(s, next - 1);
  return true;
}

void CursorText(char* out, size_t room, const PlotSeries& s, int k) {
  double v;
  if (ValueAt(s, St().cursorUs[k], &v))
    snprintf(out, room, "  %s %.7g", k ? "B" : "A", v);
  else
    out[0] = 0;
}

// Fills the texts; collects the widgets whose text changed into changed (n of them).
void Fill(gwWgt** changed, int* n) {
  gwWgt** slot = Slots();
  PlotCapture* c = Capture();
  if (!slot || !c) return;
  for (int i = 0; i < kPlotSignalsMax; ++i) {
    gwWgt* e = slot[PLOT_SLOT_LEGEND + i];
    if (!e) continue;
    const int hidden = i >= c->count;
    if (e->hidden != hidden) {
      e->hidden = hidden;
      St().layoutChanged = true;
    }
    const int pressed = i == St().selected;
    if (e->pressed != pressed) {
      e->pressed = pressed;
      changed[(*n)++] = e;
    }
    if (hidden) continue;
    const PlotTrace& t = PlotCaptureTrace(c, i);
    const DbcSignal& s = PlotTraceSignal(t);
    char a[48], b[48];
    CursorText(a, sizeof a, t.series, 0);
    CursorText(b, sizeof b, t.series, 1);
    const int nameLength = (int)std::min<size_t>(s.name.size(), 60), unitLength = (int)std::min<size_t>(s.unit.size(), 20);
    const bool written = s.unit.empty() ? SetText(e, "%.*s%s%s", nameLength, s.name.data(), a, b)
                                        : SetText(e, "%.*s [%.*s]%s%s", nameLength, s.name.data(), unitLength, s.unit.data(), a, b);
    if (written && (!*n || changed[*n - 1] != e)) changed[(*n)++] = e;
  }
  const int64_t* at = St().cursorUs;
  char a[32] = "A: click", b[32] = "B: right click", dt[32] = "";
  int64_t origin = 0, newest = 0;
  if (!Extent(&origin, &newest)) origin = 0;
  if (at[0] != INT64_MIN) snprintf(a, sizeof a, "A %.6f s", double(at[0] - origin) / 1e6);
  if (at[1] != INT64_MIN) snprintf(b, sizeof b, "B %.6f s", double(at[1] - origin) / 1e6);
  if (at[0] != INT64_MIN && at[1] != INT64_MIN) snprintf(dt, sizeof dt, "  dt %.6f s", double(at[1] - at[0]) / 1e6);
  if (SetText(slot[PLOT_SLOT_CURSORS], "%s  %s%s", a, b, dt)) changed[(*n)++] = slot[PLOT_SLOT_CURSORS];
  if (platMicroseconds() < St().statusHeldUntil) return;
  uint64_t dropped = 0;
  for (int i = 0; i < c->count; ++i) dropped += PlotCaptureTrace(c, i).series.dropped.load(std::memory_order_relaxed);
  const double mb = c->pool.used.load() * double(sizeof(PlotChunk)) / 1e6;
  const double capMb = c->pool.limit * double(sizeof(PlotChunk)) / 1e6;
  char text[kTextBufferSize];
  int w = snprintf(text, sizeof text, "signals %d  samples %llu  memory %.1f of %.0f MB%s", c->count,
                   (unsigned long long)Samples(), mb, capMb, Paused() ? "  paused" : "");
  if (dropped && w > 0 && (size_t)w < sizeof text)
    snprintf(text + w, sizeof text - w, "  memory full: %llu samples not kept", (unsigned long long)dropped);
  StatusSet(STATUS_DETAIL_ONLY, text, STATUS_QUEUE, &St().status);
}

// The whole window when entries came or went, else the plot (when it moved) and what changed.
void Draw(bool plotMoved) {
  gwWindow* window = St().window;
  if (!gwWindowValid(window) || (window->state & GW_STATE_NO_DRAW) || !gwGLMakeCurrent(window)) return;
  gwWgt* changed[kPlotSlots];
  int n = 0;
  Fill(changed, &n);
  gwWgt** slot = Slots();
  if (St().layoutChanged) {
    St().layoutChanged = false;
    gwWindowQueueFullRedraw(window);
    gwWindowDrawNow(window);
    return;
  }
  if (plotMoved && slot[PLOT_SLOT_AREA]) changed[n++] = slot[PLOT_SLOT_AREA];
  if (gwWgt* line = slot[PLOT_SLOT_STATUS]) {
    const char* text = line->text ? line->text : "";
    if (strcmp(text, St().drawnStatus) != 0 || line->color != St().drawnStatusColor) {
      snprintf(St().drawnStatus, sizeof St().drawnStatus, "%s", text);
      St().drawnStatusColor = line->color;
      changed[n++] = line;
    }
  }
  if (n) gwWgtDrawNow(window, changed, n);
}

// The timer's refresh: the consumer onto view 0's port, then the plot when samples came while
// following (a paused plot stands still; its status line still counts).
void Refresh() {
  PlotCapture* c = Capture();
  if (!c) return;
  PlotCaptureAttach(c, ShownPort());
  const uint64_t samples = Samples();
  const bool moved = samples != St().drawnSamples && !Paused();
  St().drawnSamples = samples;
  Draw(moved);
}

void Update(gwWindow* window, gwPanel*) {
  gwWindowQueueFullRedraw(window);
  St().layoutChanged = true;
}

// ==== Actions ===============================================================================

void Redraw() { Draw(true); }

// Pressed, the span holds where following had brought it.
void OnPause(gwWgt* widget, void*) {
  int64_t first = 0, last = 0;
  if (widget->pressed && !Extent(&first, &last)) widget->pressed = 0;  // nothing to hold yet
  St().endUs = last;
  Redraw();
}

void PauseAt(int64_t endUs) {
  St().endUs = endUs;
  if (Slots()[PLOT_SLOT_PAUSE]->pressed) return;
  Slots()[PLOT_SLOT_PAUSE]->pressed = 1;
  St().layoutChanged = true;
}

void OnAll(gwWgt*, void*) {
  int64_t first = 0, last = 0;
  if (!Extent(&first, &last)) return;
  St().spanUs = std::max(last - first, kSpanMinUs);
  PauseAt(last);
  Redraw();
}

void OnRange(gwWgt* widget, void*) {
  gwWgtSetText(widget, widget->pressed ? "Y: DBC" : "Y: auto");
  St().layoutChanged = true;
  Redraw();
}

void RemoveAt(int position) {
  PlotCapture* c = Capture();
  if (!c || position < 0 || position >= c->count) return;
  PlotCaptureRemove(c, position);
  St().selected = -1;
  St().layoutChanged = true;
  Redraw();
}

void OnRemove(gwWgt*, void*) {
  if (St().selected < 0) return ShowStatus(STATUS_SELECT_LINES, nullptr);
  RemoveAt(St().selected);
}

void OnClear(gwWgt*, void*) {
  if (!Capture()) return;
  PlotCaptureClear(Capture());
  St().cursorUs[0] = St().cursorUs[1] = INT64_MIN;
  Slots()[PLOT_SLOT_PAUSE]->pressed = 0;
  St().layoutChanged = true;
  Redraw();
}

void OnCsv(gwWgt*, void*) {
  ChooserPathBuffer& name = gMonitorWindows.plotCsvName;
  if (!name[0]) snprintf(name, sizeof name, "%s", "plot.csv");
  FileChooserRequest request{St().window, "Export CSV", CHOOSER_SAVE};
  request.filters[0] = CHOOSER_FILTER_CSV;
  request.filters[1] = CHOOSER_FILTER_ALL;
  request.filterCount = 2;
  request.defaultExtension = ".csv";
  if (!FileChooserRun(request, name)) return;
  PlotWindowExportCsv(name);
}

// A click selects the entry (another click lets it go); with Ctrl it removes its signal.
void OnLegend(gwWgt* widget, void*) {
  const int position = (int)(std::find(Slots() + PLOT_SLOT_LEGEND, Slots() + kPlotSlots, widget) - (Slots() + PLOT_SLOT_LEGEND));
  if (gwKeyModifiers() & GW_KEY_CTRL) return RemoveAt(position);
  St().selected = widget->pressed ? position : -1;
  Redraw();
}

// The press itself; the drag routine, which the toolkit calls at once with the pointer, notes
// where it is.
int OnAreaPress(gwWgt*, void*) {
  PlotState& st = St();
  int64_t t0 = 0, t1 = 0;
  st.pressStarted = true;
  st.pressEndUs = Span(&t0, &t1) ? t1 : 0;
  st.pressRight = gwPressIsRightButton();
  st.dragged = false;
  return 1;
}

// A drag moves the span with the pointer and holds it there (paused).
void OnAreaDrag(gwWgt* area, gwPoint* pointer) {
  PlotState& st = St();
  if (st.pressStarted) {
    st.pressStarted = false;
    st.pressX = pointer->x;
    return;
  }
  const int dx = pointer->x - st.pressX;
  if (!st.dragged && abs(dx) < kClickSlop) return;
  if (!st.pressEndUs) return;
  st.dragged = true;
  const int64_t shift = int64_t(double(dx) / Inner(area).w * double(st.spanUs));
  PauseAt(st.pressEndUs - shift);
  Redraw();
}

// A click (a press that did not drag) sets cursor A, or B with the right button.
void OnAreaRelease(gwWgt* area, void*) {
  if (St().dragged) return;
  const int64_t at = TimeAt(area, St().pressX);
  if (at == INT64_MIN) return;
  St().cursorUs[St().pressRight ? 1 : 0] = at;
  Redraw();
}

void OnAreaWheel(gwWgt* area, int delta, int) {
  PlotState& st = St();
  int64_t t0 = 0, t1 = 0;
  if (!Span(&t0, &t1)) return;
  const double factor = pow(kWheelZoom, delta / 120.0);
  const int64_t span = std::clamp(int64_t(double(st.spanUs) * factor), kSpanMinUs, kSpanMaxUs);
  if (Paused()) {
    int x = 0, y = 0;
    if (gwInputSys.getCursorPos(&x, &y)) platScreenToClient(area->window->hwnd, &x, &y);
    const int64_t at = TimeAt(area, x);
    // The time under the pointer stays under it.
    st.endUs = at + int64_t(double(t1 - at) * double(span) / double(st.spanUs));
  }
  st.spanUs = span;
  Redraw();
}

// ==== Window ================================================================================

const gwPanelDesc kPlotPanelDesc = {Build, Update, kPlotSlots, kPlotTitle};

void OnTimer(gwWindow*, uintptr_t id) {
  if (id != kOwnedRefreshTimer || !Slots()) return;
  Refresh();
  ++St().refreshes;
}

// The capture goes with the window (its consumer leaves the port first).
void Destroyed(gwWindow*, void*) {
  free(St().panel.widgets);
  St() = PlotState{};
}

// Shown again: drawn whole, with what came while it was hidden.
void Reshown(gwWindow*, gwPanel*) {
  St().layoutChanged = true;
  Refresh();
}

const OwnedWindowDesc kPlotWindowDesc = {kPlotTitle, kPlotWindowWidth, kPlotWindowHeight, kOwnedWindowStyle, kPlotRefreshMs,
                                         &kPlotPanelDesc, &gMonitorWindows.plot.panel, nullptr, Reshown, Destroyed, OnTimer,
                                         "can`t create plot window", "can`t init plot wgt"};

gwWindow* Create() {
  St().capture.reset(new PlotCapture);
  St().window = OwnedWindowCreate(kPlotWindowDesc);
  if (!St().window) St().capture.reset();
  return St().window;
}

}  // namespace

void PlotWindowToggle(gwWgt*, void*) {
  if (gwWindowValid(St().window))
    OwnedWindowToggle(St().window, kPlotWindowDesc);
  else
    Create();
}

void PlotWindowAddSignal(std::shared_ptr<const DbcDatabase> db, uint32_t message, uint32_t signal) {
  gwWindow* window = gwWindowValid(St().window);
  if (!window && !(window = Create())) return;
  if (!(window->style & GW_STYLE_SHOWN)) OwnedWindowShow(window, kPlotWindowDesc);
  if (!Slots()) return;
  const bool known = db && signal < db->signals.size();
  const std::string name = known ? std::string(db->signals[signal].name) : std::string("signal");
  switch (PlotCaptureAdd(Capture(), std::move(db), message, signal)) {
    case PLOT_ADDED:
      St().layoutChanged = true;
      break;
    case PLOT_ALREADY:
      break;
    case PLOT_FULL:
      ShowStatus(STATUS_CANT_SET, (name + ": " + std::to_string(kPlotSignalsMax) + " signals plotted already").c_str());
      break;
    case PLOT_BAD_SIGNAL:
      ShowStatus(STATUS_BAD_VALUE, "no such signal");
      break;
  }
  Refresh();
}

gwWindow* PlotWindow() { return gwWindowValid(St().window); }

void PlotViewSpan(int64_t* t0, int64_t* t1) {
  if (!Span(t0, t1)) *t0 = *t1 = 0;
}

PlotView PlotViewState() {
  PlotView v{Capture() ? Capture()->count : 0, Paused(), 0, 0, Samples(), St().refreshes, St().plotDraws};
  PlotViewSpan(&v.t0Us, &v.t1Us);
  return v;
}

void PlotWindowRedraw() { Redraw(); }

bool PlotWindowExportCsv(const char* path) {
  PlotCapture* c = Capture();
  int64_t t0 = 0, t1 = 0;
  if (!c || !Span(&t0, &t1)) {
    ShowStatus(STATUS_CANT_SET, "CSV: nothing plotted");
    return false;
  }
  const char* why = nullptr;
  const int fd = UserFileOpen(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, &why);
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    ShowStatus(STATUS_CANT_SET, (std::string(path) + ": " + (why ? why : strerror(errno))).c_str());
    return false;
  }
  const long lines = PlotCaptureWriteCsv(c, t0, t1, f);
  const int savedErrno = errno;
  const bool ok = fclose(f) == 0 && lines >= 0;
  if (!ok) {
    ShowStatus(STATUS_CANT_SET, (std::string(path) + ": " + strerror(lines < 0 ? savedErrno : errno)).c_str());
    return false;
  }
  char text[kTextBufferSize];
  snprintf(text, sizeof text, "Exported %ld lines to %s", lines, path);
  ShowStatus(STATUS_DETAIL_ONLY, text);
  return true;
}

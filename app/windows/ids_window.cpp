// ids_window.cpp - the identifiers window.
//
//   State        the window's record, accessors
//   Build        the panel: controls, column labels, rows, scroll bar, status line
//   Refresh      the snapshot, the list of identifiers, rows, status line, drawing
//   Actions      Notch, Clear, Load..., Save..., data mode, expected period, scrolling
//   Window       create, show and hide, timer, destroy
#include "app/windows/ids_window.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>

#include "app/can/bus_state.h"
#include "app/can/id_expect_file.h"
#include "app/can/id_stats.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/monitor_app.h"
#include "app/windows/data_cells.h"
#include "app/windows/file_chooser.h"
#include "app/windows/main_window.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/scroll_bar.h"
#include "app/windows/status_line.h"
#include "app/windows/widget_desc.h"
#include "app/windows/window_looks.h"
#include "gw/edit.h"
#include "gw/glcontext.h"
#include "gw/glyph_font.h"
#include "gw/gw.h"
#include "gw/kinds.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/text_measure.h"
#include "gw/value_field.h"
#include "plat/clock.h"
#include "plat/gui/window.h"

namespace {

// ==== State =================================================================================

constexpr const char* kIdsTitle = "IDENTIFIERS";
constexpr int kIdsMaxWidth = 1000;
constexpr int kIdsMaxHeight = 658;
constexpr int kScreenMargin = 20;
constexpr float kPanelAt = 6;
constexpr uint32_t kWindowStyle = 0x12420831;
constexpr uintptr_t kRefreshTimer = kGwTimerWindowFirst;
constexpr int kWheelRows = 3;          // rows a wheel notch scrolls
constexpr float kThumbMin = 10;
constexpr uint64_t kStatusHoldUs = 3000000;  // a failure shown stays this long before the figures

constexpr uint32_t kChangedColor = 0x04307F7F;  // a byte that changed within the hold time
constexpr uint32_t kLateColor = 0x04306A7F;     // rows of late or early identifiers
constexpr uint32_t kMissingColor = 0x0448487F;  // rows of missing identifiers
constexpr float kStatusRest = 30;
// The status line while the port's receive is off: the figures are those of the last run.
constexpr const char* kReceiveOffText = "Receive off: no rates";
constexpr float kScrollGap = 2;


gwWgt** Slots() { return gMonitorWindows.ids.panel.widgets; }
gwWgt** Row(int r) { return Slots() ? Slots() + IDS_SLOT_ROWS + r * kIdsCells : nullptr; }
int BitsMode() { return Slots() && Slots()[IDS_SLOT_DATA_MODE]->pressed; }

// View 0's port, whose statistics the window shows.
CanPort* ShownPort() {
  MonitorView* v = &gMonitorApp.views[0];
  return v->marker == kMonitorMarker ? v->port : nullptr;
}

CanIdStats* ShownStats() {
  CanPort* port = ShownPort();
  return port ? port->receive.stats.get() : nullptr;
}

void ShowStatus(int code, const char* detail) {
  StatusSet(code, detail, STATUS_QUEUE, &gMonitorWindows.ids.status);
  gMonitorWindows.ids.statusHeldUntil = platMicroseconds() + kStatusHoldUs;
}

// ==== Build =================================================================================

void OnNotch(gwWgt* widget, void* userData);
void OnClear(gwWgt* widget, void* userData);
void OnLoad(gwWgt* widget, void* userData);
void OnSave(gwWgt* widget, void* userData);
void OnDataMode(gwWgt* widget, void* userData);
void OnExpect(gwWgt* widget, void* userData);
void OnWheel(gwWgt* widget, int delta, int keyState);
int OnScrollPress(gwWgt* strip, void* userData);
void OnScrollDrag(gwWgt* strip, gwPoint* pointer);
void DrawScroll(gwWgt* strip);

// The cells of a row by cell index; the last entry stands for the eight data cells.
const FieldDef kCells[IDS_CELL_DATA + 1] = {
    {0, 3, 2, "000", GW_VALUE_HEX, 3, kRowEntryStyle},
    {2, 0, 2, "0", GW_VALUE_UINT32, 2, kRowEntryStyle},
    {9, 0, 2, "0", GW_VALUE_UINT64, 20, kRowEntryStyle},
    {7, 0, 2, "0", GW_VALUE_DOUBLE, 12, kRowEntryStyle},
    {8, 0, 2, "0", GW_VALUE_DOUBLE, 12, kRowEntryStyle},
    {7, 0, 2, "0", GW_VALUE_DOUBLE, 12, kRowEntryStyle},
    {8, 0, 2, "0", GW_VALUE_DOUBLE, 24, kEntryStyle | GW_WSTYLE_EDITABLE},
    {7, 0, 2, "", 0, 8, kRowEntryStyle},
    {8, 0, 2, "00", GW_VALUE_HEX, kDataCellHexLength, kRowDataStyle},
};
const char* const kColumnLabels[IDS_CELL_DATA] = {"ID", "L", "Count", "Rate/s", "Period ms", "Jitter ms", "Expect ms", "State"};

void BuildRow(gwWindow* window, gwWgt** row, float w, float W) {
  for (int c = 0; c < kIdsCells; ++c) {
    row[c] = AddCell(window, kCells[c < IDS_CELL_DATA ? c : IDS_CELL_DATA], w, W);
    if (!row[c]) continue;
    row[c]->onWheel = OnWheel;
    row[c]->hidden = 1;
  }
  if (row[IDS_CELL_EXPECT]) gwWgtSetChange(row[IDS_CELL_EXPECT], OnExpect, nullptr);
}

void Build(gwWindow* window, gwPanel* p) {
  gwGroup* g = p->group;
  gwSetGroupFlow(window, GW_FLOW_ROWS);
  const float w = CharAdvance(window, "0", 8), W = CharAdvance(window, "D", 10);
  gwWgt** slot = p->widgets;
  gMonitorWindows.ids.status = MonitorStatus{STATUS_NONE, nullptr};

  gwWgtDesc frame = WidgetDesc(GW_KIND_FRAME, 10, 10, kGwNoColor, nullptr, 0);
  gWgtAdd(window, nullptr, &frame, 0);
  EndLine(g);

  slot[IDS_SLOT_PORT] = AddControl(window, GW_KIND_TEXT, 60 * W, kFieldColor, " ", kEntryStyle);
  EndLine(g);
  slot[IDS_SLOT_NOTCH] = AddControl(window, GW_KIND_BUTTON, 60, kSwitchColor, "Notch", kSwitchStyle, OnNotch);
  slot[IDS_SLOT_CLEAR] = AddControl(window, GW_KIND_BUTTON, 60, kSwitchColor, "Clear", kSwitchStyle, OnClear);
  slot[IDS_SLOT_LOAD] = AddControl(window, GW_KIND_BUTTON, 70, kSwitchColor, "Load...", kSwitchStyle, OnLoad);
  slot[IDS_SLOT_SAVE] = AddControl(window, GW_KIND_BUTTON, 70, kSwitchColor, "Save...", kSwitchStyle, OnSave);
  // Ctrl+I hides the window from the window itself too.
  slot[IDS_SLOT_HIDE] = AddControl(window, GW_KIND_BUTTON, 100, kSwitchColor, "Hide   Ctrl+I", kSwitchStyle, IdsWindowToggle);
  if (slot[IDS_SLOT_HIDE]) gwWgtAddHotKey(slot[IDS_SLOT_HIDE], kIdsHotKey, GW_HOTKEY_PRESS);
  EndLine(g);

  AddControl(window, GW_KIND_HEADER, 10, kHeaderColor, nullptr, 0);
  EndLine(g);
  // Each label as wide as its column, so that it stands over it.
  for (int c = 0; c < IDS_CELL_DATA; ++c) AddControl(window, GW_KIND_LABEL, kCells[c].Width(w, W), kLabelColor, kColumnLabels[c], kLabelStyle);
  slot[IDS_SLOT_DATA_MODE] = AddControl(window, GW_KIND_BUTTON_2, 8 * (8 * w + 2), kHeaderColor, "[HEX]", kSwitchStyle, OnDataMode);
  EndLine(g);

  if (slot[IDS_SLOT_PORT]) gMonitorWindows.ids.rowPitch = slot[IDS_SLOT_PORT]->cellHeight + 1;
  gwWgtDesc strip = WidgetDesc(GW_KIND_PANEL_HOT, 8, kIdsRows * gMonitorWindows.ids.rowPitch - 4, kScrollColor, nullptr, 0);
  strip.color2 = kSecondColor;
  strip.drawFn = DrawScroll;
  gwWgt* scroll = slot[IDS_SLOT_SCROLL] = gWgtAdd(window, nullptr, &strip, GW_FLAG_OUTSIDE_LAYOUT);
  if (!scroll) return;  // the array check reports the failure
  scroll->pressable = 1;
  scroll->interactive = 1;
  scroll->eventMask |= GW_EVENT_MOTION;
  scroll->flags |= 0x800;
  scroll->filter = OnScrollPress;
  scroll->onDrag = OnScrollDrag;
  scroll->onWheel = OnWheel;
  gMonitorWindows.ids.trackLength = scroll->height - 2 * kScrollTrackInset;

  const float padRight = g->linePadRight, gapY = g->gapY;
  g->linePadRight = padRight + scroll->cellWidth + kScrollGap;
  g->gapY = gMonitorWindows.ids.rowPitch - slot[IDS_SLOT_PORT]->cellHeight;
  for (int r = 0; r < kIdsRows; ++r) {
    BuildRow(window, Row(r), w, W);
    EndLine(g);
  }
  g->linePadRight = padRight;
  g->gapY = gapY;
  gwWgt** first = Row(0);
  if (!first[0] || !first[kIdsCells - 1]) return;
  gwWgtMove(scroll, first[kIdsCells - 1]->x + first[kIdsCells - 1]->cellWidth + kScrollGap, first[0]->y + 2);
  gMonitorWindows.ids.hexTextX = first[IDS_CELL_DATA]->textX;

  slot[IDS_SLOT_BUS] = AddControl(window, GW_KIND_TEXT, g->contentWidth - kStatusRest, kFieldColor, " ", kEntryStyle);
  EndLine(g);
  slot[IDS_SLOT_STATUS] = AddControl(window, GW_KIND_TEXT, g->contentWidth - kStatusRest, kFieldColor, "Ready...", kStatusStyle);
  EndLine(g);
  gMonitorWindows.ids.status.line = slot[IDS_SLOT_STATUS];
}

void Update(gwWindow* window, gwPanel* p);

// ==== Refresh ===============================================================================

// Row cells are passed as their place in the slot array, which names their stale mark.
int CellIndex(gwWgt* const* cell) { return (int)(cell - Row(0)); }

void SetText(gwWgt** cell, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetText(gwWgt** cell, const char* format, ...) {
  if (*cell == gwEditBufferOwner()) return;  // being typed into
  char text[64];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (strcmp((*cell)->text ? (*cell)->text : "", text) == 0) return;
  gwWgtSetText(*cell, text);
  gMonitorWindows.ids.stale[CellIndex(cell)] = true;
}

void SetColor(gwWgt** cell, uint32_t color) {
  const int i = CellIndex(cell);
  if (gMonitorWindows.ids.cellColor[i] == color) return;
  gMonitorWindows.ids.cellColor[i] = color;
  gwWgtSetColor(*cell, color);
  gMonitorWindows.ids.stale[i] = true;
}

uint32_t StateColor(IdState state) {
  if (state == kIdMissing) return kMissingColor;
  return state == kIdOk ? kFieldColor : kLateColor;
}

// receiving false: the port's receive is off, and a rate would claim a live bus.
void FillRow(gwWgt** row, const IdStat& s, uint16_t id, uint64_t now, int bits, bool receiving) {
  IdFigures f = IdStatsFigures(s, now);
  const uint32_t rowColor = StateColor(f.state);
  for (int c = 0; c < IDS_CELL_DATA; ++c) SetColor(row + c, rowColor);
  SetText(row + IDS_CELL_ID, "%03X", id);
  SetText(row + IDS_CELL_DLC, s.rtr ? "R%u" : "%u", (unsigned)s.dlc);
  SetText(row + IDS_CELL_COUNT, "%llu", (unsigned long long)s.count);
  if (receiving)
    SetText(row + IDS_CELL_RATE, "%.1f", f.rateHz);
  else
    SetText(row + IDS_CELL_RATE, "%s", "");
  SetText(row + IDS_CELL_PERIOD, "%.2f", f.periodMs);
  SetText(row + IDS_CELL_JITTER, "%.2f", f.jitterMs);
  if (s.expectedUs)
    SetText(row + IDS_CELL_EXPECT, s.expectedSet ? "%.2f" : "~%.2f", s.expectedUs / 1000.0);
  else
    SetText(row + IDS_CELL_EXPECT, "%s", "");
  SetText(row + IDS_CELL_STATE, "%s", kIdStateNames[f.state]);
  const int bytes = s.rtr ? 0 : std::min<int>(s.dlc, 8);
  for (int b = 0; b < 8; ++b) {
    gwWgt** cell = row + IDS_CELL_DATA + b;
    const bool changed = s.changedUs[b] && now - s.changedUs[b] < kIdChangeHoldUs;
    SetColor(cell, changed ? kChangedColor : kFieldColor);
    char text[kDataCellTextSize] = "";
    if (b < bytes) DataCellText(s.data[b], bits, text);
    SetText(cell, "%s", text);
  }
}

void HideRow(gwWgt** row, int hidden) {
  for (int c = 0; c < kIdsCells; ++c)
    if (row[c]->hidden != hidden) {
      row[c]->hidden = hidden;
      gMonitorWindows.ids.layoutChanged = true;
    }
}

// The scroll bar from the number of identifiers and the offset.
void Recount() {
  const int total = gMonitorWindows.ids.identifiers;
  const int last = std::max(total - kIdsRows, 0);
  gMonitorWindows.ids.scrollOffset = std::clamp(gMonitorWindows.ids.scrollOffset, 0, last);
  gMonitorWindows.ids.shownRows = std::min(total, kIdsRows);
  if (total <= kIdsRows) {
    gMonitorWindows.ids.thumbHeight = gMonitorWindows.ids.thumbPosition = 0;
    return;
  }
  gMonitorWindows.ids.thumbHeight = std::max(kThumbMin, gMonitorWindows.ids.trackLength * kIdsRows / total);
  gMonitorWindows.ids.thumbPosition = (gMonitorWindows.ids.trackLength - gMonitorWindows.ids.thumbHeight) * gMonitorWindows.ids.scrollOffset / last;
}

void FillStatus(CanPort* port, const IdStatsTable& t, uint64_t now, bool receiving) {
  if (platMicroseconds() < gMonitorWindows.ids.statusHeldUntil) return;
  if (!receiving) {
    StatusSet(STATUS_DETAIL_ONLY, kReceiveOffText, STATUS_QUEUE, &gMonitorWindows.ids.status);
    return;
  }
  const uint32_t bitRate = CanPortBitRate(port);
  const BusLoadFigures load = IdStatsLoad(t, now, bitRate, CanPortDataBitRate(port));
  int late = 0, missing = 0;
  for (int i = 0; i < gMonitorWindows.ids.identifiers; ++i) {
    IdState state = IdStatsState(t.ids[gMonitorWindows.ids.ids[i]], now);
    late += state == kIdLate || state == kIdEarly;
    missing += state == kIdMissing;
  }
  uint64_t lost = 0;
  char overruns[24] = "?";
  if (CanReceiveStatsOverruns(port, t, &lost)) snprintf(overruns, sizeof(overruns), "%llu", (unsigned long long)lost);
  char text[160];
  snprintf(text, sizeof(text), "frames/s %.0f  load %.1f%% peak %.1f%%  overruns %s  late %d  missing %d",
           load.framesPerSecond, load.loadPercent, load.peakPercent, overruns, late, missing);
  StatusSet(STATUS_DETAIL_ONLY, text, STATUS_QUEUE, &gMonitorWindows.ids.status);
}

// The bus line: the controller's live state and counters when the card tells them, the error
// frames of the run and the last state changes.
void FillBus(CanPort* port, CanIdStats* stats) {
  gwWgt* line = Slots()[IDS_SLOT_BUS];
  if (!line) return;
  char text[kTextBufferSize] = " ";
  if (port) {
    const BusState bus = stats ? CanBusStateCopy(stats) : BusState{};  // no run yet: no error frames
    Ads841ControllerState live{};
    const bool known = port->active && Ads841ExtControllerState((uint16_t)port->cardPort, &live);
    BusStateText(bus, known ? &live : nullptr, text, sizeof(text));
  }
  if (strcmp(line->text ? line->text : "", text) == 0) return;
  gwWgtSetText(line, text);
  gMonitorWindows.ids.busStale = true;
}

// Copies the statistics and writes the rows and the status line.
void Fill() {
  gwWgt** slot = Slots();
  CanPort* port = ShownPort();
  CanIdStats* stats = ShownStats();
  if (!slot || !gMonitorWindows.ids.snapshot) return;
  IdStatsTable& t = *gMonitorWindows.ids.snapshot;
  if (stats)
    CanIdStatsCopy(stats, &t);
  else
    IdStatsReset(&t, false);
  // A port that is not receiving keeps the moment its last frame came.
  const bool receiving = port && CanReceiveRunning(port);
  const uint64_t now = receiving ? IdStatsNow(t, platMicroseconds()) : t.lastFrameUs;
  int n = 0;
  for (int id = 0; id < kIdCount; ++id)
    if (t.ids[id].count) gMonitorWindows.ids.ids[n++] = (uint16_t)id;
  gMonitorWindows.ids.identifiers = n;
  const int offset = gMonitorWindows.ids.scrollOffset;
  Recount();
  if (offset != gMonitorWindows.ids.scrollOffset) gMonitorWindows.ids.layoutChanged = true;
  const int bits = BitsMode();
  for (int r = 0; r < kIdsRows; ++r) {
    gwWgt** row = Row(r);
    if (r >= gMonitorWindows.ids.shownRows) {
      gMonitorWindows.ids.rowId[r] = -1;
      HideRow(row, 1);
      continue;
    }
    const uint16_t id = gMonitorWindows.ids.ids[gMonitorWindows.ids.scrollOffset + r];
    gMonitorWindows.ids.rowId[r] = id;
    FillRow(row, t.ids[id], id, now, bits, receiving);
    HideRow(row, 0);
  }
  if (port) FillStatus(port, t, now, receiving);
  FillBus(port, stats);
}

// The port line names the port the window shows now: the main window may have moved view 0 to
// another port, or REINIT given it another device.
void DescribePort() {
  gwWgt* text = Slots() ? Slots()[IDS_SLOT_PORT] : nullptr;
  if (!text) return;
  const char* before = text->text ? text->text : "";
  char shown[kTextBufferSize];
  snprintf(shown, sizeof(shown), "%s", before);
  DeviceDescriptionShow(text, ShownPort());
  if (strcmp(shown, text->text ? text->text : "") != 0) gMonitorWindows.ids.layoutChanged = true;
}

// True when the scroll bar's thumb moved since it was drawn; notes it as drawn.
bool ThumbMoved() {
  if (gMonitorWindows.ids.drawnThumb[0] == gMonitorWindows.ids.thumbPosition && gMonitorWindows.ids.drawnThumb[1] == gMonitorWindows.ids.thumbHeight) return false;
  gMonitorWindows.ids.drawnThumb[0] = gMonitorWindows.ids.thumbPosition;
  gMonitorWindows.ids.drawnThumb[1] = gMonitorWindows.ids.thumbHeight;
  return true;
}

// True when the status line's text or colour changed since it was drawn; notes it as drawn.
bool StatusChanged(const gwWgt* line) {
  const char* text = line->text ? line->text : "";
  if (line->color == gMonitorWindows.ids.drawnStatusColor && strcmp(text, gMonitorWindows.ids.drawnStatus) == 0) return false;
  snprintf(gMonitorWindows.ids.drawnStatus, sizeof(gMonitorWindows.ids.drawnStatus), "%s", text);
  gMonitorWindows.ids.drawnStatusColor = line->color;
  return true;
}

// The whole window when its rows came or went, else only what changed (see IdsState); no swap
// when nothing did.
void Draw() {
  gwWindow* window = gMonitorWindows.ids.window;
  if (!gwWindowValid(window) || (window->state & GW_STATE_NO_DRAW) || !gwGLMakeCurrent(window)) return;
  gwWgt** slot = Slots();
  if (gMonitorWindows.ids.layoutChanged || !slot[IDS_SLOT_STATUS]) {
    gMonitorWindows.ids.layoutChanged = false;
    std::fill(std::begin(gMonitorWindows.ids.stale), std::end(gMonitorWindows.ids.stale), false);
    if (slot[IDS_SLOT_STATUS]) ThumbMoved(), StatusChanged(slot[IDS_SLOT_STATUS]);
    gMonitorWindows.ids.busStale = false;
    gwWindowQueueFullRedraw(window);
    gwWindowDrawNow(window);
    return;
  }
  // The stale cells of the shown rows, then the scroll bar and the status line when they
  // changed (one anchor for all).
  gwWgt* drawn[kIdsRows * kIdsCells + 3];
  int n = 0;
  for (int i = 0; i < gMonitorWindows.ids.shownRows * kIdsCells; ++i) {
    if (!gMonitorWindows.ids.stale[i]) continue;
    gMonitorWindows.ids.stale[i] = false;
    drawn[n++] = slot[IDS_SLOT_ROWS + i];
  }
  if (ThumbMoved()) drawn[n++] = slot[IDS_SLOT_SCROLL];
  if (StatusChanged(slot[IDS_SLOT_STATUS])) drawn[n++] = slot[IDS_SLOT_STATUS];
  if (gMonitorWindows.ids.busStale && slot[IDS_SLOT_BUS]) drawn[n++] = slot[IDS_SLOT_BUS];
  gMonitorWindows.ids.busStale = false;
  gwWgtDrawNow(window, drawn, n);
}

void Refresh() {
  DescribePort();
  Fill();
  Draw();
}

void Update(gwWindow* window, gwPanel* p) {
  if (!p->widgets) return;
  if (!gMonitorWindows.ids.snapshot) gMonitorWindows.ids.snapshot.reset(new IdStatsTable);
  DeviceDescriptionShow(p->widgets[IDS_SLOT_PORT], ShownPort());
  gwWindowQueueFullRedraw(window);
  gMonitorWindows.ids.layoutChanged = true;
  Fill();
}

// ==== Actions ===============================================================================

// Runs edit on the shown port's statistics under their lock, then refreshes.
void EditStats(void (*edit)(IdStatsTable* table)) {
  CanIdStats* stats = ShownStats();
  if (!stats) {
    ShowStatus(STATUS_DEVICE_NOT_INIT, nullptr);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(stats->lock);
    edit(&stats->table);
  }
  gMonitorWindows.ids.layoutChanged = true;
  Refresh();
}

void OnNotch(gwWgt*, void*) { EditStats(IdStatsNotch); }
// The overruns count from here on as well.
void OnClear(gwWgt*, void*) {
  CanPort* port = ShownPort();
  if (!ShownStats()) return ShowStatus(STATUS_DEVICE_NOT_INIT, nullptr);
  CanReceiveStatsRestart(port);
  gMonitorWindows.ids.layoutChanged = true;
  Refresh();
}

void StartName(const char* name) { snprintf(gMonitorWindows.expectName, sizeof gMonitorWindows.expectName, "%s", name); }

void OnLoad(gwWgt*, void*) {
  CanIdStats* stats = ShownStats();
  if (!stats) return ShowStatus(STATUS_DEVICE_NOT_INIT, nullptr);
  StartName("expected.txt");
  if (!FileChooserRun({gMonitorWindows.ids.window, "Load expected periods", CHOOSER_OPEN}, gMonitorWindows.expectName)) return;
  // Scratch for this call only (8 KB of periods, kept off the stack); nothing of it is read
  // after the call, so it is no part of the window's state.
  static IdExpectations expect;
  char error[200];
  if (!IdExpectRead(gMonitorWindows.expectName, &expect, error, sizeof(error))) return ShowStatus(STATUS_CANT_READ, error);
  {
    std::lock_guard<std::mutex> guard(stats->lock);
    IdExpectApply(expect, &stats->table);
  }
  ShowStatus(STATUS_READY, nullptr);
  Refresh();
}

void OnSave(gwWgt*, void*) {
  if (!ShownStats() || !gMonitorWindows.ids.snapshot) return ShowStatus(STATUS_DEVICE_NOT_INIT, nullptr);
  StartName("expected.txt");
  if (!FileChooserRun({gMonitorWindows.ids.window, "Save expected periods", CHOOSER_SAVE}, gMonitorWindows.expectName)) return;
  CanIdStatsCopy(ShownStats(), gMonitorWindows.ids.snapshot.get());
  char error[200];
  if (!IdExpectWrite(gMonitorWindows.expectName, *gMonitorWindows.ids.snapshot, error, sizeof(error))) return ShowStatus(STATUS_CANT_SET, error);
  ShowStatus(STATUS_READY, nullptr);
}

void OnDataMode(gwWgt* widget, void*) {
  const int bits = widget->pressed;
  for (int r = 0; r < kIdsRows; ++r)
    for (int b = 0; b < 8; ++b) DataCellSetMode(Row(r)[IDS_CELL_DATA + b], bits, gMonitorWindows.ids.hexTextX);
  gwWgtSetText(widget, bits ? "[BITS]" : "[HEX]");
  gMonitorWindows.ids.layoutChanged = true;
  Refresh();
}

// An expected period in milliseconds, any expression; 0 learns it again from the next frames.
void OnExpect(gwWgt* widget, void*) {
  int row = -1;
  for (int r = 0; r < kIdsRows; ++r)
    if (Row(r)[IDS_CELL_EXPECT] == widget) row = r;
  CanIdStats* stats = ShownStats();
  if (row < 0 || gMonitorWindows.ids.rowId[row] < 0 || !stats) return;
  double ms = 0;
  uint32_t us = 0;
  if (!gwTextToReal(widget, &ms, 1) || (ms != 0 && !IdStatsExpectedFromMs(ms, &us))) {
    ShowStatus(STATUS_BAD_VALUE, "expected period 0 or [0.001,..3600000] ms");
  } else {
    std::lock_guard<std::mutex> guard(stats->lock);
    IdStatsSetExpected(&stats->table, (uint16_t)gMonitorWindows.ids.rowId[row], us);
  }
  gwWgtSetText(widget, "");  // the next refresh writes the period in force
  Refresh();
}

void ScrollTo(int offset) {
  const int last = std::max(gMonitorWindows.ids.identifiers - kIdsRows, 0);
  offset = std::clamp(offset, 0, last);
  if (offset == gMonitorWindows.ids.scrollOffset) return;
  gMonitorWindows.ids.scrollOffset = offset;
  gMonitorWindows.ids.layoutChanged = true;
  Refresh();
}

void OnWheel(gwWgt*, int delta, int) { ScrollTo(gMonitorWindows.ids.scrollOffset - (delta / 120) * kWheelRows); }

int OnScrollPress(gwWgt*, void*) {
  gMonitorWindows.ids.scrollPress = true;
  return 1;
}

// Grabbed on the thumb, the thumb keeps its place under the pointer; elsewhere it centres there.
void OnScrollDrag(gwWgt* strip, gwPoint* pointer) {
  const int last = gMonitorWindows.ids.identifiers - kIdsRows;
  const float room = gMonitorWindows.ids.trackLength - gMonitorWindows.ids.thumbHeight;
  if (last <= 0 || room <= 0) return;
  const float y = pointer->y - strip->y - kScrollTrackInset;
  if (gMonitorWindows.ids.scrollPress) {
    gMonitorWindows.ids.scrollPress = false;
    const bool onThumb = y >= gMonitorWindows.ids.thumbPosition && y <= gMonitorWindows.ids.thumbPosition + gMonitorWindows.ids.thumbHeight;
    gMonitorWindows.ids.scrollGrab = onThumb ? y - gMonitorWindows.ids.thumbPosition : gMonitorWindows.ids.thumbHeight / 2;
  }
  const float position = std::clamp(y - gMonitorWindows.ids.scrollGrab, 0.0f, room);
  ScrollTo((int)lroundf(position / room * last));
}

void DrawScroll(gwWgt* strip) { ScrollBarDraw(strip, gMonitorWindows.ids.thumbPosition, gMonitorWindows.ids.thumbHeight); }

// ==== Window ================================================================================

const gwPanelDesc kIdsPanelDesc = {Build, Update, kIdsSlots, kIdsTitle};

void OnTimer(gwWindow*, uintptr_t id) {
  if (id != kRefreshTimer || !gMonitorWindows.ids.panel.widgets) return;
  Refresh();
  ++gMonitorWindows.ids.refreshes;
}

void Hide(gwWindow* window) {
  platKillTimer(window->hwnd, kRefreshTimer);
  gwWindowShowHide(window, 0);
  platEnableWindow(window->hwnd, false);
}

void Show(gwWindow* window) {
  platEnableWindow(window->hwnd, true);
  Update(window, &gMonitorWindows.ids.panel);
  gwWindowDrawNow(window);
  gwWindowShowHide(window, 1);
  platSetTimer(window->hwnd, kRefreshTimer, kIdsRefreshMs);
}

int CloseToHide(gwWindow* window, void*) {
  Hide(window);
  return 0;
}

void Destroyed(gwWindow*, void*) {
  free(gMonitorWindows.ids.panel.widgets);
  gMonitorWindows.ids = IdsState{};
}

void Create() {
  gwWindow* main = gwWindowValid(gMonitorApp.views[0].window);
  if (!main) return;
  // Wider than the sender window: its rows carry more columns.
  const int width = std::min(gwScreenWidth() - kScreenMargin, kIdsMaxWidth);
  const int height = std::min(gwScreenHeight(), kIdsMaxHeight);
  int x, y;
  OwnedWindowPlace(&x, &y);
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwWindow* window = gwWindowCreate(x, y, width, height, main, &gMonitorApp.views[0], kWindowStyle);
  if (!window) {
    StatusSet(STATUS_CANT_SET, "can`t create identifiers window", STATUS_QUEUE, &gMonitorApp.mainStatus);
    return;
  }
  gMonitorWindows.ids.window = window;
  gMonitorWindows.ids.snapshot.reset(new IdStatsTable);
  window->onClose = CloseToHide;
  window->onDestroy = Destroyed;
  window->onTimer = OnTimer;
  MainWindowBackgroundSet(window);
  gwPanelRequest request = {&gMonitorWindows.ids.panel, (intptr_t)&gMonitorApp.views[0], &kIdsPanelDesc, kPanelAt, kPanelAt};
  if (!gwPanelCreate(window, &request))
    StatusSet(STATUS_CANT_SET, "can`t init identifiers wgt", STATUS_QUEUE, &gMonitorApp.mainStatus);
  gwWindowShow(window, kIdsTitle, 0);
  OwnedWindowFit(window);
  platSetTimer(window->hwnd, kRefreshTimer, kIdsRefreshMs);
}

}  // namespace

void IdsWindowToggle(gwWgt*, void*) {
  gwWindow* window = gwWindowValid(gMonitorWindows.ids.window);
  if (!window)
    Create();
  else if (window->style & GW_STYLE_SHOWN)
    Hide(window);
  else
    Show(window);
}

gwWindow* IdsWindow() { return gwWindowValid(gMonitorWindows.ids.window); }

IdsView IdsViewState() { return IdsView{gMonitorWindows.ids.identifiers, gMonitorWindows.ids.scrollOffset, gMonitorWindows.ids.shownRows, gMonitorWindows.ids.refreshes}; }

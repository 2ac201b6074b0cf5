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

#include "app/can/id_expect_file.h"
#include "app/can/id_stats.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/monitor_app.h"
#include "app/windows/data_cells.h"
#include "app/windows/file_chooser.h"
#include "app/windows/main_window.h"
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
#include "plat/x11/window.h"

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
constexpr float kScrollGap = 2;

struct IdsState {
  gwWindow* window = nullptr;
  gwPanel panel{};
  std::unique_ptr<IdStatsTable> snapshot;
  uint16_t ids[kIdCount] = {};  // identifiers seen, in order
  int identifiers = 0;
  int scrollOffset = 0;
  int shownRows = 0;
  int rowId[kIdsRows] = {};  // identifier of each shown row
  float rowPitch = 0;
  float trackLength = 0, thumbHeight = 0, thumbPosition = 0;
  bool scrollPress = false;
  float scrollGrab = 0;
  float hexTextX = 0;
  bool layoutChanged = true;  // the next refresh draws the whole window
  // A refresh draws only what changed since it was last drawn: the row cells marked stale (by
  // their text or colour word), the scroll bar when its thumb moved, the status line when its
  // text or colour changed.
  bool stale[kIdsRows * kIdsCells] = {};
  uint32_t cellColor[kIdsRows * kIdsCells] = {};  // the colour word each row cell was given
  float drawnThumb[2] = {-1, -1};                  // position and height
  char drawnStatus[kTextBufferSize] = {};
  uint32_t drawnStatusColor = 0;
  uint64_t statusHeldUntil = 0;
  uint64_t refreshes = 0;
  MonitorStatus status = {STATUS_NONE, nullptr};
};
IdsState gIds;

gwWgt** Slots() { return gIds.panel.widgets; }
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
  StatusSet(code, detail, STATUS_QUEUE, &gIds.status);
  gIds.statusHeldUntil = platMicroseconds() + kStatusHoldUs;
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
  gIds.status = MonitorStatus{STATUS_NONE, nullptr};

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

  if (slot[IDS_SLOT_PORT]) gIds.rowPitch = slot[IDS_SLOT_PORT]->cellHeight + 1;
  gwWgtDesc strip = WidgetDesc(GW_KIND_PANEL_HOT, 8, kIdsRows * gIds.rowPitch - 4, kScrollColor, nullptr, 0);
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
  gIds.trackLength = scroll->height - 2 * kScrollTrackInset;

  const float padRight = g->linePadRight, gapY = g->gapY;
  g->linePadRight = padRight + scroll->cellWidth + kScrollGap;
  g->gapY = gIds.rowPitch - slot[IDS_SLOT_PORT]->cellHeight;
  for (int r = 0; r < kIdsRows; ++r) {
    BuildRow(window, Row(r), w, W);
    EndLine(g);
  }
  g->linePadRight = padRight;
  g->gapY = gapY;
  gwWgt** first = Row(0);
  if (!first[0] || !first[kIdsCells - 1]) return;
  gwWgtMove(scroll, first[kIdsCells - 1]->x + first[kIdsCells - 1]->cellWidth + kScrollGap, first[0]->y + 2);
  gIds.hexTextX = first[IDS_CELL_DATA]->textX;

  slot[IDS_SLOT_STATUS] = AddControl(window, GW_KIND_TEXT, g->contentWidth - kStatusRest, kFieldColor, "Ready...", kStatusStyle);
  EndLine(g);
  gIds.status.line = slot[IDS_SLOT_STATUS];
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
  gIds.stale[CellIndex(cell)] = true;
}

void SetColor(gwWgt** cell, uint32_t color) {
  const int i = CellIndex(cell);
  if (gIds.cellColor[i] == color) return;
  gIds.cellColor[i] = color;
  gwWgtSetColor(*cell, color);
  gIds.stale[i] = true;
}

uint32_t StateColor(IdState state) {
  if (state == kIdMissing) return kMissingColor;
  return state == kIdOk ? kFieldColor : kLateColor;
}

void FillRow(gwWgt** row, const IdStat& s, uint16_t id, uint64_t now, int bits) {
  IdFigures f = IdStatsFigures(s, now);
  const uint32_t rowColor = StateColor(f.state);
  for (int c = 0; c < IDS_CELL_DATA; ++c) SetColor(row + c, rowColor);
  SetText(row + IDS_CELL_ID, "%03X", id);
  SetText(row + IDS_CELL_DLC, s.rtr ? "R%u" : "%u", (unsigned)s.dlc);
  SetText(row + IDS_CELL_COUNT, "%llu", (unsigned long long)s.count);
  SetText(row + IDS_CELL_RATE, "%.1f", f.rateHz);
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
      gIds.layoutChanged = true;
    }
}

// The scroll bar from the number of identifiers and the offset.
void Recount() {
  const int total = gIds.identifiers;
  const int last = std::max(total - kIdsRows, 0);
  gIds.scrollOffset = std::clamp(gIds.scrollOffset, 0, last);
  gIds.shownRows = std::min(total, kIdsRows);
  if (total <= kIdsRows) {
    gIds.thumbHeight = gIds.thumbPosition = 0;
    return;
  }
  gIds.thumbHeight = std::max(kThumbMin, gIds.trackLength * kIdsRows / total);
  gIds.thumbPosition = (gIds.trackLength - gIds.thumbHeight) * gIds.scrollOffset / last;
}

void FillStatus(CanPort* port, const IdStatsTable& t, uint64_t now) {
  if (platMicroseconds() < gIds.statusHeldUntil) return;
  const uint32_t bitRate = CanPortBitRate(port);
  const BusLoadFigures load = IdStatsLoad(t, now, bitRate);
  int late = 0, missing = 0;
  for (int i = 0; i < gIds.identifiers; ++i) {
    IdState state = IdStatsState(t.ids[gIds.ids[i]], now);
    late += state == kIdLate || state == kIdEarly;
    missing += state == kIdMissing;
  }
  uint64_t lost = 0;
  char overruns[24] = "?";
  if (CanPortOverruns(port, &lost)) snprintf(overruns, sizeof(overruns), "%llu", (unsigned long long)lost);
  char text[160];
  snprintf(text, sizeof(text), "frames/s %.0f  load %.1f%% peak %.1f%%  overruns %s  late %d  missing %d",
           load.framesPerSecond, load.loadPercent, load.peakPercent, overruns, late, missing);
  StatusSet(STATUS_DETAIL_ONLY, text, STATUS_QUEUE, &gIds.status);
}

// Copies the statistics and writes the rows and the status line.
void Fill() {
  gwWgt** slot = Slots();
  CanPort* port = ShownPort();
  CanIdStats* stats = ShownStats();
  if (!slot || !gIds.snapshot) return;
  IdStatsTable& t = *gIds.snapshot;
  if (stats)
    CanIdStatsCopy(stats, &t);
  else
    IdStatsReset(&t, false);
  // A port that is not receiving keeps the moment its last frame came.
  const bool receiving = port && CanReceiveRunning(port);
  const uint64_t now = receiving ? IdStatsNow(t, platMicroseconds()) : t.lastFrameUs;
  int n = 0;
  for (int id = 0; id < kIdCount; ++id)
    if (t.ids[id].count) gIds.ids[n++] = (uint16_t)id;
  gIds.identifiers = n;
  const int offset = gIds.scrollOffset;
  Recount();
  if (offset != gIds.scrollOffset) gIds.layoutChanged = true;
  const int bits = BitsMode();
  for (int r = 0; r < kIdsRows; ++r) {
    gwWgt** row = Row(r);
    if (r >= gIds.shownRows) {
      gIds.rowId[r] = -1;
      HideRow(row, 1);
      continue;
    }
    const uint16_t id = gIds.ids[gIds.scrollOffset + r];
    gIds.rowId[r] = id;
    FillRow(row, t.ids[id], id, now, bits);
    HideRow(row, 0);
  }
  if (port) FillStatus(port, t, now);
}

// True when the scroll bar's thumb moved since it was drawn; notes it as drawn.
bool ThumbMoved() {
  if (gIds.drawnThumb[0] == gIds.thumbPosition && gIds.drawnThumb[1] == gIds.thumbHeight) return false;
  gIds.drawnThumb[0] = gIds.thumbPosition;
  gIds.drawnThumb[1] = gIds.thumbHeight;
  return true;
}

// True when the status line's text or colour changed since it was drawn; notes it as drawn.
bool StatusChanged(const gwWgt* line) {
  const char* text = line->text ? line->text : "";
  if (line->color == gIds.drawnStatusColor && strcmp(text, gIds.drawnStatus) == 0) return false;
  snprintf(gIds.drawnStatus, sizeof(gIds.drawnStatus), "%s", text);
  gIds.drawnStatusColor = line->color;
  return true;
}

// The whole window when its rows came or went, else only what changed (see IdsState); no swap
// when nothing did.
void Draw() {
  gwWindow* window = gIds.window;
  if (!gwWindowValid(window) || (window->state & GW_STATE_NO_DRAW) || !gwGLMakeCurrent(window)) return;
  gwWgt** slot = Slots();
  if (gIds.layoutChanged || !slot[IDS_SLOT_STATUS]) {
    gIds.layoutChanged = false;
    std::fill(std::begin(gIds.stale), std::end(gIds.stale), false);
    if (slot[IDS_SLOT_STATUS]) ThumbMoved(), StatusChanged(slot[IDS_SLOT_STATUS]);
    gwWindowQueueFullRedraw(window);
    gwWindowDrawNow(window);
    return;
  }
  // The stale cells of the shown rows, then the scroll bar and the status line when they
  // changed (one anchor for all).
  gwWgt* drawn[kIdsRows * kIdsCells + 2];
  int n = 0;
  for (int i = 0; i < gIds.shownRows * kIdsCells; ++i) {
    if (!gIds.stale[i]) continue;
    gIds.stale[i] = false;
    drawn[n++] = slot[IDS_SLOT_ROWS + i];
  }
  if (ThumbMoved()) drawn[n++] = slot[IDS_SLOT_SCROLL];
  if (StatusChanged(slot[IDS_SLOT_STATUS])) drawn[n++] = slot[IDS_SLOT_STATUS];
  gwWgtDrawNow(window, drawn, n);
}

void Refresh() {
  Fill();
  Draw();
}

void Update(gwWindow* window, gwPanel* p) {
  if (!p->widgets) return;
  if (!gIds.snapshot) gIds.snapshot.reset(new IdStatsTable);
  DeviceDescriptionShow(p->widgets[IDS_SLOT_PORT], ShownPort());
  gwWindowQueueFullRedraw(window);
  gIds.layoutChanged = true;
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
  gIds.layoutChanged = true;
  Refresh();
}

void OnNotch(gwWgt*, void*) { EditStats(IdStatsNotch); }
void OnClear(gwWgt*, void*) {
  EditStats([](IdStatsTable* t) { IdStatsReset(t, true); });
}

void StartName(const char* name) { snprintf(gMonitorApp.pathBuffer, kChooserBufferSize, "%s", name); }

void OnLoad(gwWgt*, void*) {
  CanIdStats* stats = ShownStats();
  if (!stats) return ShowStatus(STATUS_DEVICE_NOT_INIT, nullptr);
  StartName("expected.txt");
  if (!FileChooserRun({gIds.window, "Load expected periods", CHOOSER_OPEN}, gMonitorApp.pathBuffer)) return;
  static IdExpectations expect;
  char error[200];
  if (!IdExpectRead(gMonitorApp.pathBuffer, &expect, error, sizeof(error))) return ShowStatus(STATUS_CANT_READ, error);
  {
    std::lock_guard<std::mutex> guard(stats->lock);
    IdExpectApply(expect, &stats->table);
  }
  ShowStatus(STATUS_READY, nullptr);
  Refresh();
}

void OnSave(gwWgt*, void*) {
  if (!ShownStats() || !gIds.snapshot) return ShowStatus(STATUS_DEVICE_NOT_INIT, nullptr);
  StartName("expected.txt");
  if (!FileChooserRun({gIds.window, "Save expected periods", CHOOSER_SAVE}, gMonitorApp.pathBuffer)) return;
  CanIdStatsCopy(ShownStats(), gIds.snapshot.get());
  char error[200];
  if (!IdExpectWrite(gMonitorApp.pathBuffer, *gIds.snapshot, error, sizeof(error))) return ShowStatus(STATUS_CANT_SET, error);
  ShowStatus(STATUS_READY, nullptr);
}

void OnDataMode(gwWgt* widget, void*) {
  const int bits = widget->pressed;
  for (int r = 0; r < kIdsRows; ++r)
    for (int b = 0; b < 8; ++b) DataCellSetMode(Row(r)[IDS_CELL_DATA + b], bits, gIds.hexTextX);
  gwWgtSetText(widget, bits ? "[BITS]" : "[HEX]");
  gIds.layoutChanged = true;
  Refresh();
}

// An expected period in milliseconds, any expression; 0 learns it again from the next frames.
void OnExpect(gwWgt* widget, void*) {
  int row = -1;
  for (int r = 0; r < kIdsRows; ++r)
    if (Row(r)[IDS_CELL_EXPECT] == widget) row = r;
  CanIdStats* stats = ShownStats();
  if (row < 0 || gIds.rowId[row] < 0 || !stats) return;
  double ms = 0;
  if (!gwTextToReal(widget, &ms, 1) || !(ms >= 0) || ms * 1000.0 > kIdExpectedMaxUs) {
    ShowStatus(STATUS_BAD_VALUE, "expected period [0,..3600000] ms");
  } else {
    std::lock_guard<std::mutex> guard(stats->lock);
    IdStatsSetExpected(&stats->table, (uint16_t)gIds.rowId[row], (uint32_t)llround(ms * 1000.0));
  }
  gwWgtSetText(widget, "");  // the next refresh writes the period in force
  Refresh();
}

void ScrollTo(int offset) {
  const int last = std::max(gIds.identifiers - kIdsRows, 0);
  offset = std::clamp(offset, 0, last);
  if (offset == gIds.scrollOffset) return;
  gIds.scrollOffset = offset;
  gIds.layoutChanged = true;
  Refresh();
}

void OnWheel(gwWgt*, int delta, int) { ScrollTo(gIds.scrollOffset - (delta / 120) * kWheelRows); }

int OnScrollPress(gwWgt*, void*) {
  gIds.scrollPress = true;
  return 1;
}

// Grabbed on the thumb, the thumb keeps its place under the pointer; elsewhere it centres there.
void OnScrollDrag(gwWgt* strip, gwPoint* pointer) {
  const int last = gIds.identifiers - kIdsRows;
  const float room = gIds.trackLength - gIds.thumbHeight;
  if (last <= 0 || room <= 0) return;
  const float y = pointer->y - strip->y - kScrollTrackInset;
  if (gIds.scrollPress) {
    gIds.scrollPress = false;
    const bool onThumb = y >= gIds.thumbPosition && y <= gIds.thumbPosition + gIds.thumbHeight;
    gIds.scrollGrab = onThumb ? y - gIds.thumbPosition : gIds.thumbHeight / 2;
  }
  const float position = std::clamp(y - gIds.scrollGrab, 0.0f, room);
  ScrollTo((int)lroundf(position / room * last));
}

void DrawScroll(gwWgt* strip) { ScrollBarDraw(strip, gIds.thumbPosition, gIds.thumbHeight); }

// ==== Window ================================================================================

const gwPanelDesc kIdsPanelDesc = {Build, Update, kIdsSlots, kIdsTitle};

void OnTimer(gwWindow*, uintptr_t id) {
  if (id != kRefreshTimer || !gIds.panel.widgets) return;
  Refresh();
  ++gIds.refreshes;
}

void Hide(gwWindow* window) {
  platKillTimer(window->hwnd, kRefreshTimer);
  gwWindowShowHide(window, 0);
  platEnableWindow(window->hwnd, false);
}

void Show(gwWindow* window) {
  platEnableWindow(window->hwnd, true);
  Update(window, &gIds.panel);
  gwWindowDrawNow(window);
  gwWindowShowHide(window, 1);
  platSetTimer(window->hwnd, kRefreshTimer, kIdsRefreshMs);
}

int CloseToHide(gwWindow* window, void*) {
  Hide(window);
  return 0;
}

void Destroyed(gwWindow*, void*) {
  free(gIds.panel.widgets);
  gIds = IdsState{};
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
  gIds.window = window;
  gIds.snapshot.reset(new IdStatsTable);
  window->onClose = CloseToHide;
  window->onDestroy = Destroyed;
  window->onTimer = OnTimer;
  MainWindowBackgroundSet(window);
  gwPanelRequest request = {&gIds.panel, (intptr_t)&gMonitorApp.views[0], &kIdsPanelDesc, kPanelAt, kPanelAt};
  if (!gwPanelCreate(window, &request))
    StatusSet(STATUS_CANT_SET, "can`t init identifiers wgt", STATUS_QUEUE, &gMonitorApp.mainStatus);
  gwWindowShow(window, kIdsTitle, 0);
  platSetTimer(window->hwnd, kRefreshTimer, kIdsRefreshMs);
}

}  // namespace

void IdsWindowToggle(gwWgt*, void*) {
  gwWindow* window = gwWindowValid(gIds.window);
  if (!window)
    Create();
  else if (window->style & GW_STYLE_SHOWN)
    Hide(window);
  else
    Show(window);
}

gwWindow* IdsWindow() { return gwWindowValid(gIds.window); }

IdsView IdsViewState() { return IdsView{gIds.identifiers, gIds.scrollOffset, gIds.shownRows, gIds.refreshes}; }

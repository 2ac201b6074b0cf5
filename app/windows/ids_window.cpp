// ids_window.cpp - the identifiers window.
//
//   State        the window's record, accessors
//   Build        the panel: controls, column labels, rows, scroll bar, detail panel, status line
//   Refresh      the snapshot, the list of identifiers, rows, detail panel, status line, drawing
//   Actions      Notch, Clear, Load..., Save..., DBC..., data mode, expected period, scrolling,
//                selecting a row and a signal
//   Window       the owned window's description, timer, destroy
#include "app/windows/ids_window.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>

#include "Common/clib/common_lib.h"
#include "app/can/bus_state.h"
#include "app/can/id_expect_file.h"
#include "app/can/id_stats.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/monitor_app.h"
#include "app/dbc/dbc_decoder.h"
#include "app/dbc/dbc_reader.h"
#include "app/windows/data_cells.h"
#include "app/windows/file_chooser.h"
#include "app/windows/ids_rows.h"
#include "app/windows/main_window.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/owned_window.h"
#include "app/windows/plot_window.h"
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
constexpr int kIdsMaxWidth = 1240;
constexpr int kIdsMaxHeight = 658;
constexpr int kWheelRows = 3;          // rows a wheel notch scrolls
constexpr float kThumbMin = 10;
constexpr uint64_t kStatusHoldUs = 3000000;  // a failure shown stays this long before the figures

constexpr uint32_t kChangedColor = 0x04307F7F;  // a byte that changed within the hold time
constexpr uint32_t kLateColor = 0x04306A7F;     // rows of late or early identifiers
constexpr uint32_t kMissingColor = 0x0448487F;  // rows of missing identifiers
constexpr uint32_t kSelectedRowColor = kSelectedColor;  // the selected row's identifier, length
                                                        // and message, the chosen signal's name
constexpr float kStatusRest = 30;
// The status line while the port's receive is off: the figures are those of the last run.
constexpr const char* kReceiveOffText = "Receive off: no rates";
constexpr float kScrollGap = 2;
constexpr float kMessageChars = 14;  // width of the Message column in "0" advances
constexpr float kPanelByteGap = 1;
// The signal columns' widths in "0" advances.
constexpr float kSignalChars[kIdsSignalCells] = {22, 22, 16, 22};
const char* const kSignalLabels[kIdsSignalCells] = {"Signal", "Value", "Label", "Raw"};


gwWgt** Slots() { return gMonitorWindows.ids.panel.widgets; }
gwWgt** Row(int r) { return Slots() ? Slots() + IDS_SLOT_ROWS + r * kIdsCells : nullptr; }
gwWgt** MessageCell(int r) { return Slots() + IDS_SLOT_MESSAGES + r; }
gwWgt** SignalRow(int r) { return Slots() + IDS_SLOT_SIGNALS + r * kIdsSignalCells; }
const DbcDatabase* Database() { return gMonitorWindows.database.get(); }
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
void OnDbc(gwWgt* widget, void* userData);
void OnDataMode(gwWgt* widget, void* userData);
void OnExpect(gwWgt* widget, void* userData);
void OnRowPress(gwWgt* widget, void* userData);
void OnSignalPress(gwWgt* widget, void* userData);
void OnWheel(gwWgt* widget, int delta, int keyState);
void OnSignalWheel(gwWgt* widget, int delta, int keyState);
int OnScrollPress(gwWgt* strip, void* userData);
void OnScrollDrag(gwWgt* strip, gwPoint* pointer);
void DrawScroll(gwWgt* strip);

// The cells of a row by cell index; the last entry stands for the eight data cells. The
// identifier takes 8 digits (29-bit), the length "fd64".
const FieldDef kCells[IDS_CELL_DATA + 1] = {
    {8, 0, 2, "000", GW_VALUE_HEX, 8, kRowEntryStyle},
    {4, 0, 2, "0", GW_VALUE_UINT32, 4, kRowEntryStyle},
    {9, 0, 2, "0", GW_VALUE_UINT64, 20, kRowEntryStyle},
    {7, 0, 2, "0", GW_VALUE_DOUBLE, 12, kRowEntryStyle},
    {8, 0, 2, "0", GW_VALUE_DOUBLE, 12, kRowEntryStyle},
    {7, 0, 2, "0", GW_VALUE_DOUBLE, 12, kRowEntryStyle},
    {8, 0, 2, "0", GW_VALUE_DOUBLE, 24, kEntryStyle | GW_WSTYLE_EDITABLE},
    {7, 0, 2, "", 0, 8, kRowEntryStyle},
    {8, 0, 2, "00", GW_VALUE_HEX, kDataCellHexLength, kRowDataStyle},
};
const char* const kColumnLabels[IDS_CELL_DATA] = {"ID", "L", "Count", "Rate/s", "Period ms", "Jitter ms", "Expect ms", "State"};
const FieldDef kPanelByte = {2, 0, 4, "", 0, kDataCellHexLength, kRowDataStyle};

// A cell that a press acts on (at once, as the file chooser's rows), and that the wheel scrolls.
// Its text is not selected with the pointer: a press on a row is a choice of the row.
void MakePressable(gwWgt* cell, gwWgtActionFn action, gwWgtWheelFn wheel, intptr_t index) {
  gwEditFree(cell);
  cell->pressable = 1;
  cell->interactive = 1;
  cell->flags |= GW_FLAG_ACTION_ON_PRESS;
  cell->onAction = action;
  cell->filter = nullptr;  // the kind's own stands in for a missing action
  cell->onWheel = wheel;
  cell->userData = (void*)index;
}

void BuildRow(gwWindow* window, int r, float w, float W) {
  gwWgt** row = Row(r);
  for (int c = 0; c < kIdsCells; ++c) {
    if (c == IDS_CELL_DATA) {
      gwWgt* name = *MessageCell(r) = AddControl(window, GW_KIND_TEXT, kMessageChars * w, kFieldColor, " ", kEntryStyle);
      if (name) MakePressable(name, OnRowPress, OnWheel, r);
      if (name) name->hidden = 1;
    }
    row[c] = AddCell(window, kCells[c < IDS_CELL_DATA ? c : IDS_CELL_DATA], w, W);
    if (!row[c]) continue;
    row[c]->onWheel = OnWheel;
    row[c]->hidden = 1;
    if (c != IDS_CELL_EXPECT) MakePressable(row[c], OnRowPress, OnWheel, r);
  }
  if (row[IDS_CELL_EXPECT]) gwWgtSetChange(row[IDS_CELL_EXPECT], OnExpect, nullptr);
}

// The detail panel under the rows: the signal columns' labels beside a line naming the
// selected identifier, then lines of signal rows on the left and the data bytes (16 a line) on
// the right.
void BuildDetail(gwWindow* window, gwGroup* g, float w, float W) {
  gwWgt** slot = Slots();
  for (int c = 0; c < kIdsSignalCells; ++c)
    slot[IDS_SLOT_SIGNAL_LABELS + c] = AddControl(window, GW_KIND_LABEL, kSignalChars[c] * w + 2, kLabelColor, kSignalLabels[c], kLabelStyle);
  const float bytesWidth = kIdsPanelBytesPerLine * (kPanelByte.Width(w, W) + kPanelByteGap);
  slot[IDS_SLOT_DETAIL] = AddControl(window, GW_KIND_TEXT, bytesWidth, kFieldColor, " ", kEntryStyle);
  EndLine(g);
  const float gapX = g->gapX;
  constexpr int byteLines = kIdsPanelBytes / kIdsPanelBytesPerLine;
  for (int line = 0; line < std::max(byteLines, kIdsSignalRows); ++line) {
    for (int c = 0; c < kIdsSignalCells; ++c) {
      const FieldDef cell = {kSignalChars[c], 0, 2, "", 0, 64, kRowEntryStyle};
      gwWgt* f = line < kIdsSignalRows ? SignalRow(line)[c] = AddCell(window, cell, w, W) : nullptr;
      if (!f) continue;
      f->hidden = 1;
      MakePressable(f, OnSignalPress, OnSignalWheel, line);
    }
    g->gapX = kPanelByteGap;
    for (int b = 0; line < byteLines && b < kIdsPanelBytesPerLine; ++b) {
      gwWgt* cell = slot[IDS_SLOT_BYTES + line * kIdsPanelBytesPerLine + b] = AddCell(window, kPanelByte, w, W);
      if (cell) cell->hidden = 1;
    }
    g->gapX = gapX;
    EndLine(g);
  }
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
  slot[IDS_SLOT_DBC] = AddControl(window, GW_KIND_BUTTON, 70, kSwitchColor, "DBC...", kSwitchStyle, OnDbc);
  // Ctrl+I hides the window from the window itself too.
  slot[IDS_SLOT_HIDE] = AddControl(window, GW_KIND_BUTTON, 100, kSwitchColor, "Hide   Ctrl+I", kSwitchStyle, IdsWindowToggle);
  if (slot[IDS_SLOT_HIDE]) gwWgtAddHotKey(slot[IDS_SLOT_HIDE], kIdsHotKey, GW_HOTKEY_PRESS);
  EndLine(g);

  // Each label as wide as its column, so that it stands over it.
  for (int c = 0; c < IDS_CELL_DATA; ++c) AddControl(window, GW_KIND_LABEL, kCells[c].Width(w, W), kLabelColor, kColumnLabels[c], kLabelStyle);
  AddControl(window, GW_KIND_LABEL, kMessageChars * w, kLabelColor, "Message", kLabelStyle);
  slot[IDS_SLOT_DATA_MODE] = AddControl(window, GW_KIND_BUTTON_2, 8 * (8 * w + 2), kHeaderColor, "[HEX]", kSwitchStyle, OnDataMode);
  EndLine(g);

  if (slot[IDS_SLOT_PORT]) gMonitorWindows.ids.rowPitch = slot[IDS_SLOT_PORT]->cellHeight + 1;
  gwWgt* scroll = slot[IDS_SLOT_SCROLL] =
      ScrollBarAdd(window, kIdsRows * gMonitorWindows.ids.rowPitch - 4, DrawScroll, OnScrollPress, OnScrollDrag, OnWheel);
  if (!scroll) return;  // the array check reports the failure
  gMonitorWindows.ids.trackLength = scroll->height - 2 * kScrollTrackInset;

  const float padRight = g->linePadRight, gapY = g->gapY;
  g->linePadRight = padRight + scroll->cellWidth + kScrollGap;
  g->gapY = gMonitorWindows.ids.rowPitch - slot[IDS_SLOT_PORT]->cellHeight;
  for (int r = 0; r < kIdsRows; ++r) {
    BuildRow(window, r, w, W);
    EndLine(g);
  }
  g->linePadRight = padRight;
  gwWgt** first = Row(0);
  if (!first[0] || !first[kIdsCells - 1]) return;
  gwWgtMove(scroll, first[kIdsCells - 1]->x + first[kIdsCells - 1]->cellWidth + kScrollGap, first[0]->y + 2);
  gMonitorWindows.ids.hexTextX = first[IDS_CELL_DATA]->textX;

  BuildDetail(window, g, w, W);
  g->gapY = gapY;

  slot[IDS_SLOT_BUS] = AddControl(window, GW_KIND_TEXT, g->contentWidth - kStatusRest, kFieldColor, " ", kEntryStyle);
  EndLine(g);
  slot[IDS_SLOT_STATUS] = AddControl(window, GW_KIND_TEXT, g->contentWidth - kStatusRest, kFieldColor, "Ready...", kStatusStyle);
  EndLine(g);
  gMonitorWindows.ids.status.line = slot[IDS_SLOT_STATUS];
}

void Update(gwWindow* window, gwPanel* p);

// ==== Refresh ===============================================================================

// Cells are passed as their place in the slot array, which names their stale mark.
int CellIndex(gwWgt* const* cell) { return (int)(cell - Slots()); }

void SetText(gwWgt** cell, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetText(gwWgt** cell, const char* format, ...) {
  if (!*cell || *cell == gwEditBufferOwner()) return;  // being typed into
  char text[kTextBufferSize];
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
  if (!*cell || gMonitorWindows.ids.cellColor[i] == color) return;
  gMonitorWindows.ids.cellColor[i] = color;
  gwWgtSetColor(*cell, color);
  gMonitorWindows.ids.stale[i] = true;
}

void SetHidden(gwWgt* cell, int hidden) {
  if (!cell || cell->hidden == hidden) return;
  cell->hidden = hidden;
  gMonitorWindows.ids.layoutChanged = true;
}

uint32_t StateColor(IdState state) {
  if (state == kIdMissing) return kMissingColor;
  return state == kIdOk ? kFieldColor : kLateColor;
}

// What a row shows of its identifier: the data bytes (FD: up to 64) and their number.
struct RowData {
  const uint8_t* bytes;
  int length;
};

RowData DataOf(const IdStatsTable& t, const IdsRow& row) {
  const IdStat& s = IdsRowStat(t, row);
  if (s.rtr) return {s.data, 0};
  if (IdsRowKind(row) == kIdKindClassic) return {s.data, std::min<int>(s.dlc, 8)};
  const IdOther& o = t.others[row.entry];
  return {o.fdData, o.len};
}

const DbcMessage* MessageOf(const IdsRow& row) {
  const DbcDatabase* db = Database();
  return db ? DbcFindMessage(*db, IdsRowId(row), IdsRowExtended(row)) : nullptr;
}

bool IsSelected(const IdsRow& row) { return gMonitorWindows.ids.selected && gMonitorWindows.ids.selectedKey == row.key; }

// receiving false: the port's receive is off, and a rate would claim a live bus.
void FillRow(int r, const IdStatsTable& t, const IdsRow& id, uint64_t now, int bits, bool receiving) {
  gwWgt** row = Row(r);
  const IdStat& s = IdsRowStat(t, id);
  IdFigures f = IdStatsFigures(s, now);
  const uint32_t rowColor = StateColor(f.state);
  const bool selected = IsSelected(id);
  for (int c = 0; c < IDS_CELL_DATA; ++c) SetColor(row + c, selected && c <= IDS_CELL_DLC ? kSelectedRowColor : rowColor);
  SetText(row + IDS_CELL_ID, IdsRowExtended(id) ? "%08X" : "%03X", IdsRowId(id));
  if (IdsRowFd(id))
    SetText(row + IDS_CELL_DLC, "fd%u", (unsigned)t.others[id.entry].len);
  else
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
  const DbcMessage* m = MessageOf(id);
  SetText(MessageCell(r), "%.*s", m ? (int)m->name.size() : 1, m ? m->name.data() : " ");
  SetColor(MessageCell(r), selected ? kSelectedRowColor : kFieldColor);
  const int bytes = std::min(DataOf(t, id).length, 8);
  for (int b = 0; b < 8; ++b) {
    gwWgt** cell = row + IDS_CELL_DATA + b;
    const bool changed = s.changedUs[b] && now - s.changedUs[b] < kIdChangeHoldUs;
    SetColor(cell, changed ? kChangedColor : kFieldColor);
    char text[kDataCellTextSize] = "";
    if (b < bytes) DataCellText(s.data[b], bits, text);
    SetText(cell, "%s", text);
  }
}

void HideRow(int r, int hidden) {
  for (int c = 0; c < kIdsCells; ++c) SetHidden(Row(r)[c], hidden);
  SetHidden(*MessageCell(r), hidden);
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
  for (const IdsRow& row : gMonitorWindows.ids.list.rows) {
    IdState state = IdStatsState(IdsRowStat(t, row), now);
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

// ---- Detail panel ----

// The selected row, or null when none is selected or its identifier is not listed.
const IdsRow* SelectedRow() {
  const IdsState& ids = gMonitorWindows.ids;
  if (!ids.selected) return nullptr;
  const auto at = std::lower_bound(ids.list.rows.begin(), ids.list.rows.end(), ids.selectedKey,
                                   [](const IdsRow& row, uint64_t key) { return row.key < key; });
  return at != ids.list.rows.end() && at->key == ids.selectedKey ? &*at : nullptr;
}

const char* KindText(const IdsRow& row, bool remote) {
  static const char* const kNames[kIdKinds] = {"11-bit", "29-bit", "11-bit FD", "29-bit FD"};
  static const char* const kRemote[kIdKinds] = {"11-bit remote", "29-bit remote", "11-bit FD", "29-bit FD"};
  return (remote ? kRemote : kNames)[IdsRowKind(row)];
}

// The physical value with its unit, shortest form that reads back.
void ValueText(const DbcSignal& sig, const DbcValue& v, char* out, size_t size) {
  snprintf(out, size, "%.10g%s%.*s", v.value, sig.unit.empty() ? "" : " ", (int)sig.unit.size(), sig.unit.data());
}

void RawText(const DbcSignal& sig, const DbcValue& v, char* out, size_t size) {
  if (sig.valueType != DBC_INTEGER)
    snprintf(out, size, "0x%llX", (unsigned long long)v.raw);
  else if (sig.isSigned)
    snprintf(out, size, "%lld", (long long)(int64_t)v.raw);
  else
    snprintf(out, size, "%llu", (unsigned long long)v.raw);
}

void HideSignalRow(int r, int hidden) {
  for (int c = 0; c < kIdsSignalCells; ++c) SetHidden(SignalRow(r)[c], hidden);
}

// The signals of the selected row's message decoded from its latest bytes.
void FillSignals(const IdsRow& row, RowData data, bool remote, uint64_t now) {
  IdsState& ids = gMonitorWindows.ids;
  const DbcDatabase* db = Database();
  const DbcMessage* m = db && !remote ? MessageOf(row) : nullptr;
  ids.signalCount = 0;
  if (m) {
    ids.values.resize(std::max<size_t>(db->maxSignals, 1));
    ids.signalCount = DbcDecodeMessage(*db, *m, data.bytes, data.length, ids.values.data());
    const uint32_t message = (uint32_t)(m - db->messages.data());
    if (message != ids.panelMessage || ids.panelFresh) {
      ids.panelMessage = message;
      ids.signalScroll = 0;
      ids.signalRaw.assign(m->signalCount, 0);
      ids.signalChangedUs.assign(m->signalCount, 0);
      ids.signalSeen.assign(m->signalCount, 0);
    }
  } else {
    ids.panelMessage = kDbcNone;
  }
  ids.signalScroll = std::clamp(ids.signalScroll, 0, std::max(ids.signalCount - kIdsSignalRows, 0));
  // Change marks follow every present signal, shown or not.
  for (int i = 0; i < ids.signalCount; ++i) {
    const DbcValue& v = ids.values[(size_t)i];
    const uint32_t at = v.signal - m->firstSignal;
    if (ids.signalSeen[at] && ids.signalRaw[at] != v.raw) ids.signalChangedUs[at] = now;
    ids.signalSeen[at] = 1;
    ids.signalRaw[at] = v.raw;
  }
  for (int r = 0; r < kIdsSignalRows; ++r) {
    const int i = ids.signalScroll + r;
    ids.panelSignal[r] = kDbcNone;
    if (i >= ids.signalCount) {
      HideSignalRow(r, 1);
      continue;
    }
    const DbcValue& v = ids.values[(size_t)i];
    const DbcSignal& sig = db->signals[v.signal];
    ids.panelSignal[r] = v.signal;
    const uint64_t changedUs = ids.signalChangedUs[v.signal - m->firstSignal];
    const uint32_t color = changedUs && now - changedUs < kIdChangeHoldUs ? kChangedColor : kFieldColor;
    gwWgt** cells = SignalRow(r);
    char text[kTextBufferSize];
    SetText(cells + IDS_SIGNAL_NAME, "%.*s", (int)sig.name.size(), sig.name.data());
    ValueText(sig, v, text, sizeof text);
    SetText(cells + IDS_SIGNAL_VALUE, "%s", text);
    SetText(cells + IDS_SIGNAL_LABEL, "%.*s", (int)v.label.size(), v.label.data());
    RawText(sig, v, text, sizeof text);
    SetText(cells + IDS_SIGNAL_RAW, "%s", text);
    SetColor(cells + IDS_SIGNAL_NAME, v.signal == ids.chosenSignal ? kSelectedRowColor : color);
    for (int c = IDS_SIGNAL_VALUE; c < kIdsSignalCells; ++c) SetColor(cells + c, color);
    HideSignalRow(r, 0);
  }
  for (int c = 0; c < kIdsSignalCells; ++c) SetHidden(Slots()[IDS_SLOT_SIGNAL_LABELS + c], m ? 0 : 1);
}

// The panel of the selected row: what it is, all its bytes, its signals; hidden without one.
void FillDetail(const IdStatsTable& t, uint64_t now) {
  IdsState& ids = gMonitorWindows.ids;
  const IdsRow* row = SelectedRow();
  SetHidden(Slots()[IDS_SLOT_DETAIL], row ? 0 : 1);
  if (!row) {
    for (int b = 0; b < kIdsPanelBytes; ++b) SetHidden(Slots()[IDS_SLOT_BYTES + b], 1);
    for (int r = 0; r < kIdsSignalRows; ++r) HideSignalRow(r, 1), ids.panelSignal[r] = kDbcNone;
    for (int c = 0; c < kIdsSignalCells; ++c) SetHidden(Slots()[IDS_SLOT_SIGNAL_LABELS + c], 1);
    ids.signalCount = 0;
    ids.panelFresh = true;
    return;
  }
  const IdStat& s = IdsRowStat(t, *row);
  const RowData data = DataOf(t, *row);
  const bool remote = s.rtr != 0;
  const DbcMessage* m = MessageOf(*row);
  char id[12];
  snprintf(id, sizeof id, IdsRowExtended(*row) ? "%08X" : "%03X", IdsRowId(*row));
  SetText(Slots() + IDS_SLOT_DETAIL, "%s  %s  length %d%s%.*s", id, KindText(*row, remote),
          remote ? (int)s.dlc : data.length, m ? "  " : "", m ? (int)m->name.size() : 0, m ? m->name.data() : "");
  for (int b = 0; b < kIdsPanelBytes; ++b) {
    gwWgt** cell = Slots() + IDS_SLOT_BYTES + b;
    const uint8_t byte = b < data.length ? data.bytes[b] : 0;
    if (b >= 8 && !ids.panelFresh && byte != ids.panelData[b]) ids.panelChangedUs[b] = now;
    if (ids.panelFresh) ids.panelChangedUs[b] = 0;
    ids.panelData[b] = byte;
    const uint64_t changedUs = b < 8 ? s.changedUs[b] : ids.panelChangedUs[b];
    SetColor(cell, changedUs && now - changedUs < kIdChangeHoldUs ? kChangedColor : kFieldColor);
    if (b < data.length)
      SetText(cell, "%02X", byte);
    else
      SetText(cell, "%s", "");
    SetHidden(*cell, b < std::max(data.length, 8) ? 0 : 1);
  }
  FillSignals(*row, data, remote, now);
  ids.panelFresh = false;
}

// Copies the statistics, brings the list of rows up to date and writes the rows, the panel and
// the status line.
void Fill() {
  gwWgt** slot = Slots();
  CanPort* port = ShownPort();
  CanIdStats* stats = ShownStats();
  IdsState& ids = gMonitorWindows.ids;
  if (!slot || !ids.snapshot) return;
  IdStatsTable& t = *ids.snapshot;
  if (stats)
    CanIdStatsCopy(stats, &t);
  else
    IdStatsReset(&t, false);
  if (stats != ids.listedFrom) {
    IdsRowsClear(&ids.list);
    ids.listedFrom = stats;
  }
  // A port that is not receiving keeps the moment its last frame came.
  const bool receiving = port && CanReceiveRunning(port);
  const uint64_t now = receiving ? IdStatsNow(t, platMicroseconds()) : t.lastFrameUs;
  if (const size_t added = IdsRowsUpdate(&ids.list, t); added && stats && Database()) {
    std::lock_guard<std::mutex> guard(stats->lock);
    IdsApplyDatabasePeriods(Database(), ids.list.fresh.data(), added, &stats->table);
  }
  ids.identifiers = (int)ids.list.rows.size();
  const int offset = ids.scrollOffset;
  Recount();
  if (offset != ids.scrollOffset) ids.layoutChanged = true;
  const int bits = BitsMode();
  for (int r = 0; r < kIdsRows; ++r) {
    if (r >= ids.shownRows) {
      HideRow(r, 1);
      continue;
    }
    const IdsRow& row = ids.list.rows[(size_t)(ids.scrollOffset + r)];
    ids.rowKey[r] = row.key;
    FillRow(r, t, row, now, bits, receiving);
    HideRow(r, 0);
  }
  FillDetail(t, now);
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
  // The stale cells of the shown rows and the panel, then the scroll bar and the status line
  // when they changed (one anchor for all).
  gwWgt* drawn[kIdsSlots + 3];
  int n = 0;
  for (int i = IDS_SLOT_ROWS; i < kIdsSlots; ++i) {
    if (!gMonitorWindows.ids.stale[i]) continue;
    gMonitorWindows.ids.stale[i] = false;
    if (slot[i] && !slot[i]->hidden) drawn[n++] = slot[i];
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
    // A period the file no longer sets falls back to the database's.
    IdsApplyDatabasePeriods(Database(), gMonitorWindows.ids.list.rows.data(), gMonitorWindows.ids.list.rows.size(), &stats->table);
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

// An expected period in milliseconds, any expression, for the row's identifier and kind; 0
// returns to the database's period, or learns it again from the next frames.
void OnExpect(gwWgt* widget, void*) {
  int row = -1;
  for (int r = 0; r < kIdsRows; ++r)
    if (Row(r)[IDS_CELL_EXPECT] == widget) row = r;
  CanIdStats* stats = ShownStats();
  if (row < 0 || row >= gMonitorWindows.ids.shownRows || !stats) return;
  const IdsRow key = {gMonitorWindows.ids.rowKey[row], 0};
  double ms = 0;
  uint32_t us = 0;
  if (!gwTextToReal(widget, &ms, 1) || (ms != 0 && !IdStatsExpectedFromMs(ms, &us))) {
    ShowStatus(STATUS_BAD_VALUE, "expected period 0 or [0.001,..3600000] ms");
  } else {
    std::lock_guard<std::mutex> guard(stats->lock);
    if (!IdStatsSetExpectedOf(&stats->table, IdsRowId(key), IdsRowKind(key), us, kIdExpectSet))
      ShowStatus(STATUS_CANT_SET, "the identifiers table is full");
    else if (!us)
      IdsApplyDatabasePeriods(Database(), &key, 1, &stats->table);
  }
  gwWgtSetText(widget, "");  // the next refresh writes the period in force
  Refresh();
}

// DBC...: a database replaces the one the windows decode with; one the reader refuses leaves
// the old one in place and its error in the status line.
void OnDbc(gwWgt*, void*) {
  IdsState& ids = gMonitorWindows.ids;
  FileChooserRequest request{ids.window, "Load database", CHOOSER_OPEN};
  request.filters[0] = CHOOSER_FILTER_DBC;
  request.filters[1] = CHOOSER_FILTER_ALL;
  request.filterCount = 2;
  request.defaultExtension = ".dbc";
  if (!FileChooserRun(request, ids.dbcName)) return;
  DbcError error;
  std::unique_ptr<DbcDatabase> db = DbcLoadFile(ids.dbcName, &error);
  if (!db) return ShowStatus(STATUS_CANT_READ, DbcErrorText(error).c_str());
  char text[kTextBufferSize];
  const char* name = strrchr(ids.dbcName, '/');
  snprintf(text, sizeof text, "%.120s: %zu messages, %zu signals%s", name ? name + 1 : ids.dbcName, db->messages.size(),
           db->signals.size(), db->warnings.empty() ? "" : ", warnings in the log");
  for (const std::string& warning : db->warnings) LogMessage("database: %s", warning.c_str());
  gMonitorWindows.database = std::shared_ptr<const DbcDatabase>(std::move(db));
  ids.panelFresh = true;
  ids.chosenSignal = kDbcNone;
  if (CanIdStats* stats = ShownStats()) {
    std::lock_guard<std::mutex> guard(stats->lock);
    IdsApplyDatabasePeriods(Database(), ids.list.rows.data(), ids.list.rows.size(), &stats->table);
  }
  ShowStatus(STATUS_DETAIL_ONLY, text);
  ids.layoutChanged = true;
  Refresh();
}

// A press on a row's cell selects the row; on the selected row it takes the selection away.
void OnRowPress(gwWgt*, void* userData) {
  IdsState& ids = gMonitorWindows.ids;
  const int r = (int)(intptr_t)userData;
  if (r < 0 || r >= ids.shownRows) return;
  const uint64_t key = ids.rowKey[r];
  const bool same = ids.selected && ids.selectedKey == key;
  if (same && gwPressIsDoubleClick()) return;  // the second press of a double click keeps it
  ids.selected = !same;
  ids.selectedKey = key;
  ids.panelFresh = true;
  ids.chosenSignal = kDbcNone;
  ids.layoutChanged = true;
  Refresh();
}

// A press on a signal row marks it; the second press of a double click chooses its signal.
void OnSignalPress(gwWgt*, void* userData) {
  uint32_t message, signal;
  if (!IdsSelectedSignal((int)(intptr_t)userData, &message, &signal)) return;
  if (gwPressIsDoubleClick()) return IdsSignalChosen(message, signal);
  gMonitorWindows.ids.chosenSignal = signal;
  Refresh();
}

void OnSignalWheel(gwWgt*, int delta, int) {
  IdsState& ids = gMonitorWindows.ids;
  const int last = std::max(ids.signalCount - kIdsSignalRows, 0);
  const int offset = std::clamp(ids.signalScroll - (delta / 120) * kWheelRows, 0, last);
  if (offset == ids.signalScroll) return;
  ids.signalScroll = offset;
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
  gMonitorWindows.ids.grip.press = true;
  return 1;
}

void OnScrollDrag(gwWgt* strip, gwPoint* pointer) {
  const int last = gMonitorWindows.ids.identifiers - kIdsRows;
  const float room = gMonitorWindows.ids.trackLength - gMonitorWindows.ids.thumbHeight;
  if (last <= 0 || room <= 0) return;
  const float position = ScrollBarDragPosition(&gMonitorWindows.ids.grip, strip, *pointer, gMonitorWindows.ids.thumbPosition,
                                               gMonitorWindows.ids.thumbHeight, room);
  ScrollTo((int)lroundf(position / room * last));
}

void DrawScroll(gwWgt* strip) { ScrollBarDraw(strip, gMonitorWindows.ids.thumbPosition, gMonitorWindows.ids.thumbHeight); }

// ==== Window ================================================================================

const gwPanelDesc kIdsPanelDesc = {Build, Update, kIdsSlots, kIdsTitle};

void OnTimer(gwWindow*, uintptr_t id) {
  if (id != kOwnedRefreshTimer || !gMonitorWindows.ids.panel.widgets) return;
  Refresh();
  ++gMonitorWindows.ids.refreshes;
}

void Destroyed(gwWindow*, void*) {
  free(gMonitorWindows.ids.panel.widgets);
  gMonitorWindows.ids = IdsState{};
}

void Made(gwWindow* window) {
  gMonitorWindows.ids.window = window;
  gMonitorWindows.ids.snapshot.reset(new IdStatsTable);
}

// Wider than the sender window: its rows carry more columns.
const OwnedWindowDesc kIdsWindowDesc = {kIdsTitle, kIdsMaxWidth, kIdsMaxHeight, kOwnedWindowStyle, kIdsRefreshMs,
                                        &kIdsPanelDesc, &gMonitorWindows.ids.panel, Made, Update, Destroyed, OnTimer,
                                        "can`t create identifiers window", "can`t init identifiers wgt"};

}  // namespace

void IdsWindowToggle(gwWgt*, void*) { OwnedWindowToggle(gMonitorWindows.ids.window, kIdsWindowDesc); }

gwWindow* IdsWindow() { return gwWindowValid(gMonitorWindows.ids.window); }

bool IdsSelectedSignal(int row, uint32_t* message, uint32_t* signal) {
  const IdsState& ids = gMonitorWindows.ids;
  if (row < 0 || row >= kIdsSignalRows || ids.panelSignal[row] == kDbcNone || !Database()) return false;
  *message = ids.panelMessage;
  *signal = ids.panelSignal[row];
  return true;
}

void IdsSignalChosen(uint32_t message, uint32_t signal) {
  gMonitorWindows.ids.chosenSignal = signal;
  if (IdsWindow()) Refresh();
  if (gMonitorWindows.database) PlotWindowAddSignal(gMonitorWindows.database, message, signal);
}

IdsView IdsViewState() { return IdsView{gMonitorWindows.ids.identifiers, gMonitorWindows.ids.scrollOffset, gMonitorWindows.ids.shownRows, gMonitorWindows.ids.refreshes}; }

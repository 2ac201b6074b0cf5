// trace_window.cpp - the trace window.
//
//   State        the window's record, the port it follows, the shown frames
//   Build        the panel: controls, filter and trigger lines, column labels, rows, scroll bar
//   Rows         the texts of a row: time, direction, identifier, kind, length, data, signals
//   Refresh      the ring into the view, status line, drawing
//   Actions      Pause, time mode, Filter, Find, selection, Copy, Save..., Arm, scrolling
//   Window       create, show and hide, timer, destroy
#include "app/windows/trace_window.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/dbc/dbc_decoder.h"
#include "app/trace/trace_format.h"
#include "app/windows/file_chooser.h"
#include "app/windows/main_window.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/owned_window.h"
#include "app/windows/scroll_bar.h"
#include "app/windows/widget_desc.h"
#include "app/windows/window_looks.h"
#include "gw/edit.h"
#include "gw/glcontext.h"
#include "gw/glyph_font.h"
#include "gw/gw.h"
#include "gw/input_calls.h"
#include "gw/redraw.h"
#include "gw/value_field.h"
#include "plat/files.h"
#include "plat/clock.h"
#include "plat/gui/messages.h"
#include "plat/gui/window.h"

namespace {

// ==== State =================================================================================

constexpr const char* kTraceTitle = "TRACE";
constexpr int kTraceMaxWidth = 1100;
constexpr int kTraceMaxHeight = 700;
constexpr int kWheelRows = 3;
constexpr float kThumbMin = 10;
constexpr float kScrollGap = 2;
constexpr float kStatusRest = 30;
constexpr uint64_t kStatusHoldUs = 3000000;
constexpr int kDataBytesShown = 16;            // more are counted after them
constexpr int kSignalsChars = 40;              // the signals cell's room at least, within kTraceMaxWidth
constexpr uint64_t kIdGapLookback = 1000000;   // frames searched back for the same identifier
constexpr uint64_t kCopyLinesMax = 100000;     // rows Ctrl+C takes at most
constexpr size_t kExpressionMax = 200;
constexpr uint32_t kSelectedRowColor = 0x04504A7F;
constexpr uint32_t kTxRowColor = 0x047F7660;
// The rows' cells are texts, not fields one can select text in (as read-only fields are): a
// click selects the row. Placed as the table rows' fields are.
constexpr uint32_t kRowStyle = GW_WSTYLE_TEXT_CLIP | GW_WSTYLE_NO_MARGINS | GW_WSTYLE_NO_KIND_DY | GW_WSTYLE_ALIGN_LEFT;

const char* const kTimeModeCaptions[kTraceTimeModes] = {"Time: absolute", "Time: gap", "Time: id gap"};

TraceWindowState& S() { return gMonitorWindows.trace; }
gwWgt** Slots() { return S().panel.widgets; }
gwWgt** Row(int r) { return Slots() ? Slots() + TRACE_SLOT_ROWS + r * kTraceCells : nullptr; }

CanPort* ShownPort() {
  MonitorView* v = &gMonitorApp.views[0];
  return v->marker == kMonitorMarker ? v->port : nullptr;
}

void ShowStatus(int code, const char* detail) {
  StatusSet(code, detail, STATUS_QUEUE, &S().status);
  S().statusHeldUntil = platMicroseconds() + kStatusHoldUs;
}

// Runs on the port's receive thread for every frame, received or sent.
void TakeFrame(CanPort*, const CanFrame* frame, void* user) { TraceRingPush(static_cast<TraceRing*>(user), *frame); }

uint64_t RingFrames() {
  if (const char* text = getenv("TORVIK_TRACE_FRAMES")) {
    const unsigned long long n = strtoull(text, nullptr, 10);
    if (n > 0) return n;
  }
  return kTraceRingDefaultFrames;
}

}  // namespace

void TraceWindowDetach() {
  TraceWindowState& s = S();
  if (s.capture) TraceCaptureStop(s.capture.get());
  if (s.port && s.ring) CanReceiveRemoveConsumer(s.port, TakeFrame, s.ring.get());
  s.port = nullptr;
}

namespace {

// The ring follows view 0's port: a port of its own for each port the main window shows.
void Attach() {
  TraceWindowState& s = S();
  CanPort* port = ShownPort();
  if (port && port == s.port) {
    // REINIT sets the port up afresh, its consumers with it: take the frames again (a
    // consumer already there is not added twice).
    CanReceiveAddConsumer(port, TakeFrame, s.ring.get());
    if (s.capture && s.capture->running.load()) TraceCaptureReattach(s.capture.get());
    return;
  }
  TraceWindowDetach();
  if (!port) return;
  s.ring = TraceRingCreate(RingFrames(), uint16_t(port->cardPort));
  s.index.clear();
  s.indexedTo = 0;
  s.following = true;
  s.paused = false;
  s.selectAnchor = s.selectEnd = -1;
  if (!CanReceiveAddConsumer(port, TakeFrame, s.ring.get())) {
    ShowStatus(STATUS_CANT_SET, "the port takes no more consumers");
    return;
  }
  s.port = port;
}

// The shown frames are positions [Begin, End): frame numbers, or places in the index.
uint64_t Head() {
  if (!S().ring) return 0;
  const uint64_t head = TraceRingHead(*S().ring);
  return S().paused ? std::min(S().pausedHead, head) : head;
}
uint64_t First() { return S().ring ? TraceRingFirst(*S().ring, TraceRingHead(*S().ring)) : 0; }
uint64_t Begin() {
  const uint64_t first = First();
  if (!S().filtered) return std::min(first, Head());
  return uint64_t(std::lower_bound(S().index.begin(), S().index.end(), first) - S().index.begin());
}
uint64_t End() { return S().filtered ? S().index.size() : Head(); }
uint64_t SeqAt(uint64_t position) { return S().filtered ? S().index[position] : position; }
// The position of frame seq among the shown, or of the first shown after it.
uint64_t PositionOf(uint64_t seq) {
  if (!S().filtered) return seq;
  return uint64_t(std::lower_bound(S().index.begin(), S().index.end(), seq) - S().index.begin());
}

// Extends the index to the frames that came; drops the front when most of it has left the ring.
void ExtendIndex() {
  TraceWindowState& s = S();
  if (!s.filtered || !s.ring) return;
  const uint64_t head = Head(), first = First();
  TraceRingFilter(*s.ring, s.filter, std::max(s.indexedTo, first), head, &s.index);
  s.indexedTo = std::max(s.indexedTo, head);
  const uint64_t gone = Begin();
  if (gone > kTraceRingChunk && gone > s.index.size() / 2) {
    s.index.erase(s.index.begin(), s.index.begin() + long(gone));
    s.top = s.top > gone ? s.top - gone : 0;
  }
}

// ==== Build =================================================================================

void OnPause(gwWgt* widget, void* userData);
void OnTimeMode(gwWgt* widget, void* userData);
void OnCopy(gwWgt* widget, void* userData);
void OnSave(gwWgt* widget, void* userData);
void OnFilter(gwWgt* widget, void* userData);
void OnFind(gwWgt* widget, void* userData);
void OnArm(gwWgt* widget, void* userData);
int OnRowPress(gwWgt* widget, void* userData);
void OnWheel(gwWgt* widget, int delta, int keyState);
int OnScrollPress(gwWgt* strip, void* userData);
void OnScrollDrag(gwWgt* strip, gwPoint* pointer);
void DrawScroll(gwWgt* strip);

// The cells of a row; the signals cell takes the room that is left.
const FieldDef kCells[kTraceCells] = {
    {15, 0, 4, "", 0, 20, kRowStyle},
    {0, 2, 2, "", 0, 2, kRowStyle},
    {8, 0, 4, "", 0, 10, kRowStyle},
    {10, 0, 2, "", 0, 12, kRowStyle},
    {2, 0, 4, "", 0, 3, kRowStyle},
    {51, 0, 4, "", 0, 60, kRowStyle},
    {0, 0, 0, "", 0, 160, kRowStyle},
};
const char* const kColumnLabels[kTraceCells] = {"Time", "Dir", "ID", "Kind", "Len", "Data", "Message and signals"};

gwWgt* AddLabel(gwWindow* window, const char* text, float width) {
  return AddControl(window, GW_KIND_LABEL, width, kLabelColor, text, kLabelStyle);
}

gwWgt* AddEntry(gwWindow* window, float width, const char* text, size_t maxLength, gwWgtActionFn onChange) {
  gwWgt* f = AddValueField(window, width, text, 0, int(maxLength), kEntryStyle | GW_WSTYLE_EDITABLE);
  if (f && onChange) gwWgtSetChange(f, onChange, nullptr);
  return f;
}

void Build(gwWindow* window, gwPanel* p) {
  gwGroup* g = p->group;
  gwSetGroupFlow(window, GW_FLOW_ROWS);
  const float w = CharAdvance(window, "0", 8), W = CharAdvance(window, "D", 10);
  gwWgt** slot = p->widgets;
  S().status = MonitorStatus{STATUS_NONE, nullptr};

  gwWgtDesc frame = WidgetDesc(GW_KIND_FRAME, 10, 10, kGwNoColor, nullptr, 0);
  gWgtAdd(window, nullptr, &frame, 0);
  EndLine(g);

  slot[TRACE_SLOT_PORT] = AddControl(window, GW_KIND_TEXT, 60 * W, kFieldColor, " ", kEntryStyle);
  EndLine(g);
  slot[TRACE_SLOT_PAUSE] = AddControl(window, GW_KIND_BUTTON_2, 70, kSwitchColor, "Pause", kSwitchStyle, OnPause);
  slot[TRACE_SLOT_TIME_MODE] = AddControl(window, GW_KIND_BUTTON, 110, kSwitchColor, kTimeModeCaptions[0], kSwitchStyle, OnTimeMode);
  slot[TRACE_SLOT_COPY] = AddControl(window, GW_KIND_BUTTON, 100, kSwitchColor, "Copy   Ctrl+C", kSwitchStyle, OnCopy);
  if (slot[TRACE_SLOT_COPY]) gwWgtAddHotKey(slot[TRACE_SLOT_COPY], 0xC0043, GW_HOTKEY_PRESS);
  slot[TRACE_SLOT_SAVE] = AddControl(window, GW_KIND_BUTTON, 70, kSwitchColor, "Save...", kSwitchStyle, OnSave);
  slot[TRACE_SLOT_HIDE] = AddControl(window, GW_KIND_BUTTON, 100, kSwitchColor, "Hide   Ctrl+T", kSwitchStyle, TraceWindowToggle);
  if (slot[TRACE_SLOT_HIDE]) gwWgtAddHotKey(slot[TRACE_SLOT_HIDE], kTraceHotKey, GW_HOTKEY_PRESS);
  EndLine(g);

  AddLabel(window, "Filter", 6 * W);
  slot[TRACE_SLOT_FILTER] = AddEntry(window, 46 * w, "", kExpressionMax, OnFilter);
  AddLabel(window, "Find", 5 * W);
  slot[TRACE_SLOT_FIND_TEXT] = AddEntry(window, 30 * w, "", kExpressionMax, OnFind);
  slot[TRACE_SLOT_FIND] = AddControl(window, GW_KIND_BUTTON, 60, kSwitchColor, "Find", kSwitchStyle, OnFind);
  EndLine(g);

  AddLabel(window, "Trigger", 6 * W);
  slot[TRACE_SLOT_TRIGGER] = AddEntry(window, 46 * w, "error", kExpressionMax, nullptr);
  AddLabel(window, "Pre", 4 * W);
  slot[TRACE_SLOT_PRE] = AddEntry(window, 9 * w, "1000", 12, nullptr);
  AddLabel(window, "Post", 4 * W);
  slot[TRACE_SLOT_POST] = AddEntry(window, 9 * w, "1000", 12, nullptr);
  slot[TRACE_SLOT_ARM] = AddControl(window, GW_KIND_BUTTON_2, 60, kSwitchColor, "Arm", kSwitchStyle, OnArm);
  EndLine(g);

  const float scrollRoom = kScrollBarWidth + kScrollGap;
  float used = 0;
  for (int c = 0; c + 1 < kTraceCells; ++c) used += kCells[c].Width(w, W) + g->gapX;
  const float signalsWidth = std::max(kSignalsChars * w, g->contentWidth - used - scrollRoom - g->gapX);
  for (int c = 0; c < kTraceCells; ++c)
    AddLabel(window, kColumnLabels[c], c + 1 < kTraceCells ? kCells[c].Width(w, W) : signalsWidth);
  EndLine(g);

  if (slot[TRACE_SLOT_PORT]) S().rowPitch = slot[TRACE_SLOT_PORT]->cellHeight + 1;
  gwWgt* scroll = slot[TRACE_SLOT_SCROLL] =
      ScrollBarAdd(window, kTraceRows * S().rowPitch - 4, DrawScroll, OnScrollPress, OnScrollDrag, OnWheel);
  if (!scroll) return;
  S().trackLength = scroll->height - 2 * kScrollTrackInset;

  const float padRight = g->linePadRight, gapY = g->gapY;
  g->linePadRight = padRight + scroll->cellWidth + kScrollGap;
  g->gapY = S().rowPitch - slot[TRACE_SLOT_PORT]->cellHeight;
  for (int r = 0; r < kTraceRows; ++r) {
    gwWgt** row = Row(r);
    for (int c = 0; c < kTraceCells; ++c) {
      const FieldDef& f = kCells[c];
      row[c] = AddControl(window, GW_KIND_TEXT, c + 1 < kTraceCells ? f.Width(w, W) : signalsWidth, kFieldColor, f.text, f.style);
      if (!row[c]) continue;
      row[c]->maxLength = f.maxLength;
      row[c]->onWheel = OnWheel;
      row[c]->pressable = 1;
      row[c]->interactive = 1;
      row[c]->filter = OnRowPress;
      row[c]->hidden = 1;
    }
    EndLine(g);
  }
  g->linePadRight = padRight;
  g->gapY = gapY;
  gwWgt** first = Row(0);
  if (!first[0] || !first[kTraceCells - 1]) return;
  gwWgtMove(scroll, first[kTraceCells - 1]->x + first[kTraceCells - 1]->cellWidth + kScrollGap, first[0]->y + 2);

  slot[TRACE_SLOT_STATUS] = AddControl(window, GW_KIND_TEXT, g->contentWidth - kStatusRest, kFieldColor, "Ready...", kStatusStyle);
  EndLine(g);
  S().status.line = slot[TRACE_SLOT_STATUS];
}

// ==== Rows ==================================================================================

int CellIndex(gwWgt* const* cell) { return int(cell - Row(0)); }

void SetText(gwWgt** cell, const char* text) {
  if (*cell == gwEditBufferOwner()) return;
  if (strcmp((*cell)->text ? (*cell)->text : "", text) == 0) return;
  gwWgtSetText(*cell, text);
  S().stale[CellIndex(cell)] = true;
}

void SetColor(gwWgt** cell, uint32_t color) {
  const int i = CellIndex(cell);
  if (S().cellColor[i] == color) return;
  S().cellColor[i] = color;
  gwWgtSetColor(*cell, color);
  S().stale[i] = true;
}

void GapText(uint64_t fromUs, uint64_t toUs, char* out, size_t size) {
  const uint64_t gap = toUs >= fromUs ? toUs - fromUs : 0;
  snprintf(out, size, "+%llu.%06llu", (unsigned long long)(gap / 1000000), (unsigned long long)(gap % 1000000));
}

void TimeText(const CanFrame& f, uint64_t position, uint64_t begin, char* out, size_t size) {
  const TraceRing& ring = *S().ring;
  out[0] = 0;
  if (S().timeMode == TRACE_TIME_ABSOLUTE) {
    const time_t seconds = time_t(f.frame.timeUs / 1000000);
    tm local{};
    platLocalTime(seconds, &local);
    char hms[16];
    strftime(hms, sizeof hms, "%H:%M:%S", &local);
    snprintf(out, size, "%s.%06u", hms, unsigned(f.frame.timeUs % 1000000));
  } else if (S().timeMode == TRACE_TIME_GAP) {
    if (position > begin) GapText(TraceRingEntryAt(ring, SeqAt(position - 1)).timeUs, f.frame.timeUs, out, size);
  } else {
    // The frame before with the same identifier and kind of identifier (error frames by class).
    const uint64_t seq = SeqAt(position), first = std::max(First(), seq > kIdGapLookback ? seq - kIdGapLookback : 0);
    const uint8_t kindBits = ADS841_FRAME_EXTENDED | ADS841_FRAME_ERROR;
    for (uint64_t s = seq; s-- > first;) {
      const TraceRingEntry& e = TraceRingEntryAt(ring, s);
      if (e.id == f.frame.id && (e.flags & kindBits) == (f.frame.flags & kindBits)) {
        GapText(e.timeUs, f.frame.timeUs, out, size);
        break;
      }
    }
  }
}

const char* KindText(uint8_t flags) {
  if (flags & ADS841_FRAME_ERROR) return "error";
  const bool ext = flags & ADS841_FRAME_EXTENDED;
  if (flags & ADS841_FRAME_FD) {
    const int k = (flags & ADS841_FRAME_BRS ? 1 : 0) | (flags & ADS841_FRAME_ESI ? 2 : 0);
    static const char* const kFd[2][4] = {{"fd", "fd brs", "fd esi", "fd brs esi"}, {"xfd", "xfd brs", "xfd esi", "xfd brs esi"}};
    return kFd[ext][k];
  }
  if (flags & ADS841_FRAME_REMOTE) return ext ? "ext rtr" : "rtr";
  return ext ? "ext" : "std";
}

void DataText(const CanFrame& f, char* out, size_t size) {
  out[0] = 0;
  if (f.frame.flags & ADS841_FRAME_REMOTE) return;
  size_t at = 0;
  const int shown = std::min<int>(f.frame.len, kDataBytesShown);
  for (int i = 0; i < shown && at + 4 < size; ++i) at += size_t(snprintf(out + at, size - at, i ? " %02X" : "%02X", f.frame.data[i]));
  if (f.frame.len > shown) snprintf(out + at, size - at, " +%d", f.frame.len - shown);
}

// "Message Signal=value unit ..." through the loaded database; "" without one or a message.
void SignalsText(const CanFrame& f, char* out, size_t size) {
  out[0] = 0;
  const DbcDatabase* db = S().database.get();
  if (!db || (f.frame.flags & (ADS841_FRAME_ERROR | ADS841_FRAME_REMOTE))) return;
  const DbcMessage* message = nullptr;
  const int n = DbcDecodeFrame(*db, f.frame.id, f.frame.flags & ADS841_FRAME_EXTENDED, f.frame.data, f.frame.len,
                               S().values.data(), &message);
  if (!message) return;
  size_t at = size_t(snprintf(out, size, "%.*s", int(message->name.size()), message->name.data()));
  for (int i = 0; i < n && at < size; ++i) {
    const DbcValue& v = S().values[i];
    const DbcSignal& sig = db->signals[v.signal];
    if (!v.label.empty())
      at += size_t(snprintf(out + at, size - at, " %.*s=\"%.*s\"", int(sig.name.size()), sig.name.data(), int(v.label.size()), v.label.data()));
    else
      at += size_t(snprintf(out + at, size - at, " %.*s=%g%s%.*s", int(sig.name.size()), sig.name.data(), v.value,
                            sig.unit.empty() ? "" : " ", int(sig.unit.size()), sig.unit.data()));
  }
}

bool Selected(uint64_t seq) {
  if (S().selectAnchor < 0) return false;
  const uint64_t lo = uint64_t(std::min(S().selectAnchor, S().selectEnd)), hi = uint64_t(std::max(S().selectAnchor, S().selectEnd));
  return seq >= lo && seq <= hi;
}

void FillRow(gwWgt** row, uint64_t position, uint64_t begin) {
  CanFrame f;
  const uint64_t seq = SeqAt(position);
  TraceRingGet(*S().ring, seq, &f);
  char text[kTextBufferSize];
  const uint32_t color = Selected(seq) ? kSelectedRowColor : f.dir == CAN_DIR_TX ? kTxRowColor : kFieldColor;
  for (int c = 0; c < kTraceCells; ++c) SetColor(row + c, color);
  TimeText(f, position, begin, text, sizeof text);
  SetText(row + TRACE_CELL_TIME, text);
  SetText(row + TRACE_CELL_DIR, f.dir == CAN_DIR_TX ? "Tx" : "Rx");
  snprintf(text, sizeof text, (f.frame.flags & (ADS841_FRAME_EXTENDED | ADS841_FRAME_ERROR)) ? "%08X" : "%03X", unsigned(f.frame.id));
  SetText(row + TRACE_CELL_ID, text);
  SetText(row + TRACE_CELL_KIND, KindText(f.frame.flags));
  snprintf(text, sizeof text, "%u", unsigned(f.frame.len));
  SetText(row + TRACE_CELL_LEN, text);
  DataText(f, text, sizeof text);
  SetText(row + TRACE_CELL_DATA, text);
  SignalsText(f, text, sizeof text);
  SetText(row + TRACE_CELL_SIGNALS, text);
}

void HideRow(gwWgt** row, int hidden) {
  for (int c = 0; c < kTraceCells; ++c)
    if (row[c]->hidden != hidden) {
      row[c]->hidden = hidden;
      S().layoutChanged = true;
    }
}

// ==== Refresh ===============================================================================

// A database loaded or replaced since the last refresh: room for its values, every row anew.
void FollowDatabase() {
  if (S().database == gMonitorWindows.database) return;
  S().database = gMonitorWindows.database;
  S().values.assign(S().database ? S().database->maxSignals + 1 : 0, DbcValue{});
  S().layoutChanged = true;
}

void Place() {
  TraceWindowState& s = S();
  const uint64_t begin = Begin(), end = End();
  const uint64_t count = end - begin;
  s.shownRows = int(std::min<uint64_t>(count, kTraceRows));
  const uint64_t last = end - uint64_t(s.shownRows);
  if (s.following) s.top = last;
  s.top = std::clamp(s.top, begin, last);
  if (count <= kTraceRows) {
    s.thumbHeight = s.thumbPosition = 0;
    return;
  }
  s.thumbHeight = std::max(kThumbMin, float(double(s.trackLength) * kTraceRows / double(count)));
  s.thumbPosition = float(double(s.trackLength - s.thumbHeight) * double(s.top - begin) / double(last - begin));
}

void FillStatus() {
  TraceWindowState& s = S();
  if (platMicroseconds() < s.statusHeldUntil) return;
  char text[kTextBufferSize];
  size_t at = 0;
  const uint64_t head = s.ring ? TraceRingHead(*s.ring) : 0;
  if (s.paused) at += size_t(snprintf(text + at, sizeof text - at, "Paused: %llu frames since  ", (unsigned long long)(head - std::min(head, s.pausedHead))));
  at += size_t(snprintf(text + at, sizeof text - at, "frames %llu  shown %llu%s  %s", (unsigned long long)(head - First()),
                        (unsigned long long)(End() - Begin()), s.filtered ? " (filter)" : "",
                        s.following && !s.paused ? "following" : "held"));
  if (s.capture && s.capture->running.load()) {
    char file[kCapturePathMax], error[kCaptureErrorMax];
    TraceCaptureLast(s.capture.get(), file, sizeof file, error, sizeof error);
    at += size_t(snprintf(text + at, sizeof text - at, "  armed: captures %u%s%.80s", unsigned(TraceCaptureWritten(*s.capture)),
                          file[0] ? ", last " : "", file));
    if (error[0]) snprintf(text + at, sizeof text - at, "  failed: %.80s", error);
  }
  StatusSet(STATUS_DETAIL_ONLY, text, STATUS_QUEUE, &s.status);
}

void Fill() {
  gwWgt** slot = Slots();
  if (!slot) return;
  Attach();
  FollowDatabase();
  ExtendIndex();
  const uint64_t begin = Begin();
  Place();
  for (int r = 0; r < kTraceRows; ++r) {
    gwWgt** row = Row(r);
    if (r >= S().shownRows) {
      HideRow(row, 1);
      continue;
    }
    S().rowSeq[r] = SeqAt(S().top + uint64_t(r));
    FillRow(row, S().top + uint64_t(r), begin);
    HideRow(row, 0);
  }
  FillStatus();
}

void DescribePort() {
  gwWgt* text = Slots() ? Slots()[TRACE_SLOT_PORT] : nullptr;
  if (!text) return;
  char shown[kTextBufferSize];
  snprintf(shown, sizeof shown, "%s", text->text ? text->text : "");
  DeviceDescriptionShow(text, ShownPort());
  if (strcmp(shown, text->text ? text->text : "") != 0) S().layoutChanged = true;
}

void Draw() {
  TraceWindowState& s = S();
  gwWindow* window = s.window;
  if (!gwWindowValid(window) || (window->state & GW_STATE_NO_DRAW) || !gwGLMakeCurrent(window)) return;
  gwWgt** slot = Slots();
  gwWgt* status = slot[TRACE_SLOT_STATUS];
  const bool thumbMoved = s.drawnThumb[0] != s.thumbPosition || s.drawnThumb[1] != s.thumbHeight;
  s.drawnThumb[0] = s.thumbPosition;
  s.drawnThumb[1] = s.thumbHeight;
  const char* statusText = status && status->text ? status->text : "";
  const bool statusChanged = strcmp(statusText, s.drawnStatus) != 0;
  snprintf(s.drawnStatus, sizeof s.drawnStatus, "%s", statusText);
  if (s.layoutChanged || !status) {
    s.layoutChanged = false;
    std::fill(std::begin(s.stale), std::end(s.stale), false);
    gwWindowQueueFullRedraw(window);
    gwWindowDrawNow(window);
    return;
  }
  gwWgt* drawn[kTraceRows * kTraceCells + 2];
  int n = 0;
  for (int i = 0; i < s.shownRows * kTraceCells; ++i) {
    if (!s.stale[i]) continue;
    s.stale[i] = false;
    drawn[n++] = slot[TRACE_SLOT_ROWS + i];
  }
  if (thumbMoved) drawn[n++] = slot[TRACE_SLOT_SCROLL];
  if (statusChanged) drawn[n++] = status;
  if (n) gwWgtDrawNow(window, drawn, n);
}

void Refresh() {
  DescribePort();
  Fill();
  Draw();
}

void Update(gwWindow* window, gwPanel* p) {
  if (!p->widgets) return;
  DeviceDescriptionShow(p->widgets[TRACE_SLOT_PORT], ShownPort());
  gwWindowQueueFullRedraw(window);
  S().layoutChanged = true;
  Fill();
}

// ==== Actions ===============================================================================

void Redraw() {
  S().layoutChanged = true;
  Refresh();
}

void OnPause(gwWgt* widget, void*) {
  TraceWindowState& s = S();
  s.paused = widget->pressed;
  if (s.paused) {
    s.pausedHead = s.ring ? TraceRingHead(*s.ring) : 0;
  } else {
    s.following = true;
  }
  Redraw();
}

void OnTimeMode(gwWgt* widget, void*) {
  S().timeMode = (S().timeMode + 1) % kTraceTimeModes;
  gwWgtSetText(widget, kTimeModeCaptions[S().timeMode]);
  Redraw();
}

// A compiled expression from a field; false with the reason in the status line.
bool Expression(gwWgt* field, const char* what, TraceFilter* out) {
  char error[kTraceFilterErrorMax], text[kTextBufferSize];
  if (!TraceFilterCompile(field->text ? field->text : "", gMonitorWindows.database.get(), out, error, sizeof error)) {
    snprintf(text, sizeof text, "%s: %s", what, error);
    ShowStatus(STATUS_BAD_VALUE, text);
    Refresh();
    return false;
  }
  return true;
}

// Applies the field's expression to the whole ring and to what comes; the view keeps its
// place at the frame it showed first, or follows.
void OnFilter(gwWgt* widget, void*) {
  TraceWindowState& s = S();
  TraceFilter f;
  if (!Expression(widget, "filter", &f)) return;
  const uint64_t topSeq = s.shownRows ? s.rowSeq[0] : 0;
  s.filter = f;
  s.filtered = f.count > 0;
  // Room for every frame the ring holds, so that the index never moves while it grows (the
  // pages are the system's only once written).
  std::vector<uint64_t>().swap(s.index);
  if (s.filtered && s.ring) s.index.reserve(TraceRingHead(*s.ring) - First() + kTraceRingChunk);
  s.indexedTo = 0;
  if (s.ring) ExtendIndex();
  if (!s.following) s.top = PositionOf(topSeq);
  s.statusHeldUntil = 0;
  Redraw();
}

// The next (Shift: previous) shown frame after the selection (else the first row) that
// matches the Find field's expression; it becomes the selection, in the middle of the rows.
void OnFind(gwWgt*, void*) {
  TraceWindowState& s = S();
  TraceFilter f;
  gwWgt* field = Slots()[TRACE_SLOT_FIND_TEXT];
  if (!s.ring || !Expression(field, "find", &f)) return;
  const int direction = gwInputSys.getKeyState(VK_SHIFT) < 0 ? -1 : 1;
  const uint64_t begin = Begin(), end = End();
  if (begin == end) return ShowStatus(STATUS_DETAIL_ONLY, "find: no frames");
  const uint64_t from = s.selectEnd >= 0 ? PositionOf(uint64_t(s.selectEnd)) : s.top;
  int64_t found = -1;
  if (direction > 0) {
    for (uint64_t p = from + 1; p < end && found < 0; ++p)
      if (TraceRingMatch(*s.ring, f, SeqAt(p))) found = int64_t(p);
  } else {
    for (uint64_t p = std::min(from, end); p-- > begin && found < 0;)
      if (TraceRingMatch(*s.ring, f, SeqAt(p))) found = int64_t(p);
  }
  if (found < 0) return ShowStatus(STATUS_DETAIL_ONLY, direction > 0 ? "find: no match after the selection" : "find: no match before the selection");
  s.selectAnchor = s.selectEnd = int64_t(SeqAt(uint64_t(found)));
  s.following = false;
  s.top = uint64_t(found) > kTraceRows / 2 ? uint64_t(found) - kTraceRows / 2 : 0;
  s.statusHeldUntil = 0;
  Redraw();
}

// A click selects the row, Shift+click extends the selection to it.
int OnRowPress(gwWgt* widget, void*) {
  TraceWindowState& s = S();
  for (int row = 0; row < s.shownRows; ++row)
    for (int c = 0; c < kTraceCells; ++c)
      if (Row(row)[c] == widget) {
        const int64_t seq = int64_t(s.rowSeq[row]);
        if (gwInputSys.getKeyState(VK_SHIFT) < 0 && s.selectAnchor >= 0)
          s.selectEnd = seq;
        else
          s.selectAnchor = s.selectEnd = seq;
        Redraw();
        return 0;  // a row is selected, not edited: Ctrl+C copies the rows
      }
  return 0;
}

// Calls fn for every shown frame from position lo to hi (both included).
template <typename Fn>
void ForShown(uint64_t lo, uint64_t hi, Fn fn) {
  CanFrame f;
  for (uint64_t p = lo; p <= hi && p < End(); ++p) {
    TraceRingGet(*S().ring, SeqAt(p), &f);
    if (!fn(f)) return;
  }
}

void OnCopy(gwWgt*, void*) {
  TraceWindowState& s = S();
  if (!s.ring || s.selectAnchor < 0) return ShowStatus(STATUS_SELECT_LINES, nullptr);
  const uint64_t lo = std::max(PositionOf(uint64_t(std::min(s.selectAnchor, s.selectEnd))), Begin());
  const uint64_t hi = PositionOf(uint64_t(std::max(s.selectAnchor, s.selectEnd)));
  const TraceLineStyle style{TRACE_FORMAT_LOG, 0, 0, ""};
  std::string text;
  uint64_t lines = 0;
  ForShown(lo, hi, [&](const CanFrame& f) {
    char line[kTraceLineRoom];
    text.append(line, TraceLineFormat(style, f, line, sizeof line));
    return ++lines < kCopyLinesMax;
  });
  if (!gwInputSys.clipboardSetText(text.c_str())) return ShowStatus(STATUS_CANT_SET, "clipboard");
  char done[64];
  snprintf(done, sizeof done, "copied %llu lines", (unsigned long long)lines);
  ShowStatus(STATUS_DETAIL_ONLY, done);
  Refresh();
}

void OnSave(gwWgt*, void*) {
  TraceWindowState& s = S();
  if (!s.ring) return ShowStatus(STATUS_DEVICE_NOT_INIT, nullptr);
  if (!s.saveName[0]) snprintf(s.saveName, sizeof s.saveName, "trace.log");
  FileChooserRequest request{s.window, "Save trace", CHOOSER_SAVE};
  request.filters[0] = CHOOSER_FILTER_LOG;
  request.filters[1] = CHOOSER_FILTER_ASC;
  request.filters[2] = CHOOSER_FILTER_ALL;
  request.filterCount = 3;
  request.defaultExtension = ".log";
  if (!FileChooserRun(request, s.saveName)) return;
  const int format = TraceFormatOfPath(s.saveName);
  if (format == TRACE_FORMAT_NONE) return ShowStatus(STATUS_BAD_VALUE, "trace file: .log or .asc");
  std::unique_ptr<TraceWriter> w(new TraceWriter{});
  bool ok = TraceWriterOpen(w.get(), s.saveName, format) == 1;
  uint64_t frames = 0;
  if (ok) ForShown(Begin(), End() ? End() - 1 : 0, [&](const CanFrame& f) {
      ok = TraceWriterAdd(w.get(), f) == 1;
      frames += ok;
      return ok;
    });
  ok = TraceWriterClose(w.get()) == 1 && ok;
  char text[kTextBufferSize];
  if (!ok) {
    snprintf(text, sizeof text, "%.200s: %.50s", s.saveName, TraceWriterErrorText(w.get()));
    return ShowStatus(STATUS_CANT_SET, text);
  }
  snprintf(text, sizeof text, "saved %llu frames: %.200s", (unsigned long long)frames, s.saveName);
  ShowStatus(STATUS_DETAIL_ONLY, text);
  Refresh();
}

bool CountField(int slot, uint32_t* out) {
  double v = 0;
  if (!gwTextToReal(Slots()[slot], &v, 1) || v < 0 || v > kCaptureFramesMax || v != floor(v)) return false;
  *out = uint32_t(v);
  return true;
}

void Unpress(gwWgt* button) {
  button->pressed = 0;
  gwWgtDrawNow(S().window, &button, 1);
}

// Arms the capture with the trigger line's fields; pressed again, disarms it.
void OnArm(gwWgt* widget, void*) {
  TraceWindowState& s = S();
  if (!s.capture) s.capture = std::make_unique<TraceCapture>();
  if (s.capture->running.load()) {
    TraceCaptureStop(s.capture.get());
    gwWgtSetText(widget, "Arm");
    return Redraw();
  }
  uint32_t pre = 0, post = 0;
  char error[kCaptureErrorMax];
  if (!s.port) {
    Unpress(widget);
    return ShowStatus(STATUS_DEVICE_NOT_INIT, nullptr);
  }
  if (!CountField(TRACE_SLOT_PRE, &pre) || !CountField(TRACE_SLOT_POST, &post)) {
    Unpress(widget);
    return ShowStatus(STATUS_BAD_VALUE, "frames before and after: 0 to 1000000");
  }
  gwWgt* trigger = Slots()[TRACE_SLOT_TRIGGER];
  if (!TraceCaptureStart(s.capture.get(), s.port, {trigger->text ? trigger->text : "", gMonitorWindows.database.get(), pre, post, nullptr, TRACE_FORMAT_LOG, 0},
                         error, sizeof error)) {
    Unpress(widget);
    char text[kTextBufferSize];
    snprintf(text, sizeof text, "trigger: %s", error);
    return ShowStatus(STATUS_BAD_VALUE, text);
  }
  gwWgtSetText(widget, "Armed");
  s.statusHeldUntil = 0;
  Redraw();
}

void ScrollTo(uint64_t top) {
  TraceWindowState& s = S();
  const uint64_t begin = Begin(), end = End();
  const uint64_t last = end - std::min<uint64_t>(end - begin, kTraceRows);
  top = std::clamp(top, begin, last);
  // Back at the end: follow again (unless paused, which holds the rows anyway).
  s.following = top == last;
  if (top == s.top) return;
  s.top = top;
  Redraw();
}

void OnWheel(gwWgt*, int delta, int) {
  const int64_t rows = int64_t(delta / 120) * kWheelRows;
  const uint64_t top = S().top;
  ScrollTo(rows > 0 ? (top > uint64_t(rows) ? top - uint64_t(rows) : 0) : top + uint64_t(-rows));
}

int OnScrollPress(gwWgt*, void*) {
  S().grip.press = true;
  return 1;
}

void OnScrollDrag(gwWgt* strip, gwPoint* pointer) {
  TraceWindowState& s = S();
  const uint64_t begin = Begin(), end = End();
  if (end - begin <= kTraceRows) return;
  const uint64_t last = end - kTraceRows;
  const float room = s.trackLength - s.thumbHeight;
  if (room <= 0) return;
  const float position = ScrollBarDragPosition(&s.grip, strip, *pointer, s.thumbPosition, s.thumbHeight, room);
  ScrollTo(begin + uint64_t(llround(double(position) / room * double(last - begin))));
}

void DrawScroll(gwWgt* strip) { ScrollBarDraw(strip, S().thumbPosition, S().thumbHeight); }

// ==== Window ================================================================================

const gwPanelDesc kTracePanelDesc = {Build, Update, kTraceSlots, kTraceTitle};

void OnTimer(gwWindow*, uintptr_t id) {
  if (id != kOwnedRefreshTimer || !Slots()) return;
  Refresh();
  ++S().refreshes;
}

// The port lets go of the ring before it goes.
void Destroyed(gwWindow*, void*) {
  TraceWindowDetach();
  free(S().panel.widgets);
  S() = TraceWindowState{};
}

void Made(gwWindow* window) {
  S().window = window;
  Attach();
}

const OwnedWindowDesc kTraceWindowDesc = {kTraceTitle, kTraceMaxWidth, kTraceMaxHeight, kOwnedWindowStyle, kTraceRefreshMs,
                                          &kTracePanelDesc, &gMonitorWindows.trace.panel, Made, Update, Destroyed, OnTimer,
                                          "can`t create trace window", "can`t init trace wgt"};

}  // namespace

void TraceWindowToggle(gwWgt*, void*) { OwnedWindowToggle(S().window, kTraceWindowDesc); }

gwWindow* TraceWindow() { return gwWindowValid(S().window); }

TraceView TraceViewState() {
  const TraceWindowState& s = S();
  const uint64_t head = s.ring ? TraceRingHead(*s.ring) : 0;
  return TraceView{head - First(),
                   End() - Begin(),
                   s.top,
                   s.shownRows,
                   s.following,
                   s.paused,
                   s.paused ? head - std::min(head, s.pausedHead) : 0,
                   s.capture ? TraceCaptureWritten(*s.capture) : 0,
                   s.refreshes};
}

// sender_window.cpp - the sender window's panel.
//
//   Shared state     window state, view and status accessors
//   Build            the panel's widgets, line by line
//   Update           the full refresh
//   Run controls     Send, Send Selected, Loop, Back, error policy, begin delay, port
//   List edits       Add, Delete
//   Notification     message 0x503 from the send engine
#include "app/windows/sender_window.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "Common/clib/time_text.h"
#include "app/can/port.h"
#include "app/core/port_attach.h"
#include "app/send/send_engine.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/receive_view.h"
#include "app/windows/sender_window_internal.h"
#include "app/windows/status_line.h"
#include "app/windows/widget_desc.h"
#include "app/windows/window_looks.h"
#include "gw/glcontext.h"
#include "gw/gw.h"
#include "gw/kinds.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/render.h"
#include "gw/text_measure.h"
#include "gw/value_field.h"

// ==== Shared state ==========================================================================
// The window's state is gMonitorWindows.sender (monitor_windows.h).

namespace {

constexpr uint32_t kPolicyColor = 0x04564C4C;
constexpr uint32_t kStateColor = 0x04380C0C;
constexpr uint32_t kSelectionColor = 0x044C4242;
constexpr uint32_t kLoopColor = 0x040D1E6A;
constexpr uint32_t kPlainLabelStyle = 0x40C4;
constexpr uint32_t kDataStyle = 0x400C0C1;
constexpr uint32_t kSendHotKey = 0x30020;  // Shift+Space
constexpr uint32_t kSelectionFlags = GW_FLAG_ACTION_ON_PRESS | 0x800;
constexpr uint32_t kScrollFlags = 0x800;
constexpr uint32_t kPortMax = 10;
constexpr int kPortDigits = 2;
constexpr float kStripGapX = 2;
constexpr float kHeaderRest = 572;  // the header cell spans the group's width less this
constexpr float kStatusRest = 30;
constexpr size_t kNotifySentMax = 38;
constexpr size_t kNotifyFailMax = 61;

const char* const kPolicyTexts[] = {"to stop", "up to success", "next msg send"};

const char* PolicyText(uint32_t policy) { return policy < 3 ? kPolicyTexts[policy] : ""; }

}  // namespace

MonitorView* SwView() {
  MonitorView* v = &gMonitorApp.views[1];
  return v->marker == kMonitorMarker ? v : nullptr;
}

CanPort* SwPort() {
  MonitorView* v = SwView();
  return v ? v->port : nullptr;
}

SendList* SwSend() {
  MonitorView* v = SwView();
  return v ? v->send : nullptr;
}

gwPanel* SwPanel() { return &gMonitorWindows.viewPanels[1]; }

gwWgt** SwRow(int row) {
  gwPanel* p = SwPanel();
  return p->widgets ? p->widgets + SW_SLOT_ROWS + row * kSwRowCells : nullptr;
}

int SwBitsMode() {
  gwPanel* p = SwPanel();
  return p->widgets && p->widgets[SW_SLOT_DATA_MODE]->pressed;
}

void SwStatus(int code, const char* detail, int mode) { StatusSet(code, detail, mode, &gMonitorWindows.senderStatus); }

MonitorStatus* SenderStatus() { return &gMonitorWindows.senderStatus; }

gwWgt* SenderCell(int row, int cell) {
  gwWgt** r = row >= 0 && row < kSwRows && cell >= 0 && cell < kSwRowCells ? SwRow(row) : nullptr;
  return r ? r[cell] : nullptr;
}

gwWgt* SenderStrip(int which) { return which >= 0 && which < SW_STRIP_COUNT ? gMonitorWindows.sender.strips[which] : nullptr; }

SenderView SenderViewState() {
  return SenderView{gMonitorWindows.sender.anchor,      gMonitorWindows.sender.end,          gMonitorWindows.sender.scrollOffset,  gMonitorWindows.sender.shownRows, gMonitorWindows.sender.totalLines,
                    gMonitorWindows.sender.rowPitch,    gMonitorWindows.sender.thumbHeight,  gMonitorWindows.sender.thumbPosition, gMonitorWindows.sender.lineShare, gMonitorWindows.sender.trackLength,
                    gMonitorWindows.sender.barCount};
}

namespace {

// ==== Build =================================================================================

void OnPortChange(gwWgt* widget, void* view);
void OnSend(gwWgt* widget, void* view);
void OnSendSelected(gwWgt* widget, void* view);
void OnLoop(gwWgt* widget, void* view);
void OnBack(gwWgt* widget, void* view);
void OnPolicy(gwWgt* widget, void* view);
void OnBeginDelay(gwWgt* widget, void* view);
void OnAdd(gwWgt* widget, void* view);
void OnDelete(gwWgt* widget, void* view);
void OnDataMode(gwWgt* widget, void* view);

// The sender's controls and fields act on view 1.
gwWgt* Add(gwWindow* window, int kind, float width, uint32_t color, const char* text, uint32_t style,
           gwWgtActionFn onAction = nullptr) {
  gwWgt* w = AddControl(window, kind, width, color, text, style, onAction);
  if (w && onAction) w->userData = &gMonitorApp.views[1];
  return w;
}

gwWgt* AddField(gwWindow* window, float width, const char* text, int format, int maxLength, uint32_t style,
                gwWgtActionFn onChange) {
  gwWgt* f = AddValueField(window, width, text, format, maxLength, style);
  if (f && onChange) gwWgtSetChange(f, onChange, &gMonitorApp.views[1]);
  return f;
}

void AddLabel(gwWindow* window, const char* text, uint32_t style) {
  Add(window, GW_KIND_LABEL, -1, kLabelColor, text, style);
}

// The value-field cells of a row by cell index; the state switch (cell 1) is built apart, and
// the last entry stands for the eight data cells.
const FieldDef kCells[SW_CELL_DATA + 1] = {
    {8, 0, 2, "0", GW_VALUE_UINT32, 8, kRowEntryStyle},
    {0, 0, 10, "E", 0, 0, 0},
    {8, 0, 2, "0", GW_VALUE_UINT32, 8, kEntryStyle},
    {10, 0, 6, "00:00:00:000", GW_VALUE_TIME_MS, 12, kEntryStyle},
    // Three digits, so that an identifier above 255 can be typed and is then clamped.
    {0, 2, 2, "00", GW_VALUE_HEX, 3, kEntryStyle},
    {0, 1, 2, "0", GW_VALUE_HEX, 1, kEntryStyle},
    {1, 0, 2, "0", GW_VALUE_UINT32, 1, kEntryStyle},
    {1, 0, 2, "0", GW_VALUE_UINT32, 1, kEntryStyle},
    {8, 0, 2, "00", GW_VALUE_HEX, 2, kDataStyle},
};

void BuildRow(gwWindow* window, gwWgt** row, float w, float W) {
  for (int c = 0; c < kSwRowCells; ++c) {
    const FieldDef& f = kCells[c < SW_CELL_DATA ? c : SW_CELL_DATA];
    const float width = f.Width(w, W);
    if (c == SW_CELL_STATE) {
      gwWgtDesc d = WidgetDesc(GW_KIND_TOGGLE, width, kWidgetHeight, kStateColor, f.text, kSwitchStyle);
      d.color2 = kSwitchColor;
      row[c] = gWgtAdd(window, nullptr, &d, 0);
      if (row[c]) row[c]->pressed = 1;
    } else {
      row[c] = AddCell(window, f, w, W);
    }
  }
  SwCellActions(row);
}

gwWgt* AddStrip(gwWindow* window, float width, uint32_t color, gwWgtDrawFn draw) {
  gwWgtDesc d = WidgetDesc(GW_KIND_PANEL_HOT, width, 8 * gMonitorWindows.sender.rowPitch - 4, color, nullptr, 0);
  d.color2 = kSecondColor;
  d.drawFn = draw;
  return gWgtAdd(window, nullptr, &d, GW_FLAG_OUTSIDE_LAYOUT);
}

void MakeInteractive(gwWgt* strip, uint32_t flags) {
  strip->pressable = 1;
  strip->interactive = 1;
  strip->eventMask |= GW_EVENT_MOTION;
  strip->flags |= flags;
}

void Build(gwWindow* window, gwPanel* p) {
  gwGroup* g = p->group;
  gwSetGroupFlow(window, GW_FLOW_ROWS);
  const float w = CharAdvance(window, "0", 8), W = CharAdvance(window, "D", 10);
  gwWgt** slot = p->widgets;
  gMonitorWindows.sender = SwState{};
  gMonitorWindows.senderStatus = MonitorStatus{STATUS_NONE, nullptr};
  gMonitorApp.views[1].statusLevel = &gMonitorWindows.senderStatus.statusLevel;

  gwWgtDesc frame = WidgetDesc(GW_KIND_FRAME, 10, 10, kGwNoColor, nullptr, 0);
  gWgtAdd(window, nullptr, &frame, 0);
  EndLine(g);

  AddLabel(window, "Port:", kLabelStyle);
  slot[SW_SLOT_PORT] = AddField(window, 2 * (w + 1), "0", GW_VALUE_UINT32, kPortDigits, kEntryStyle, OnPortChange);
  slot[SW_SLOT_DEVICE] = Add(window, GW_KIND_TEXT, 60 * W, kFieldColor, " ", kEntryStyle);
  EndLine(g);

  slot[SW_SLOT_SEND] = Add(window, GW_KIND_BUTTON_2, 64, kSwitchColor, "Send", kSwitchStyle, OnSend);
  gwWgtAddHotKey(slot[SW_SLOT_SEND], kSendHotKey, GW_HOTKEY_PRESS);
  slot[SW_SLOT_LOOP] = Add(window, GW_KIND_BUTTON_2, 50, kSwitchColor, "Loop", kSwitchStyle, OnLoop);
  slot[SW_SLOT_BACK] = Add(window, GW_KIND_BUTTON_2, 50, kSwitchColor, "Back", kSwitchStyle, OnBack);
  slot[SW_SLOT_SEND_SELECTED] = Add(window, GW_KIND_BUTTON_2, 100, kSwitchColor, "Send Selected", kSwitchStyle, OnSendSelected);
  EndLine(g);

  AddLabel(window, "Begin delay:", kLabelStyle);
  slot[SW_SLOT_BEGIN_DELAY] =
      AddField(window, 10 * w + 6, "00:00:00:000", GW_VALUE_TIME_MS, 12, kEntryStyle, OnBeginDelay);
  AddLabel(window, "IF Error:", kPlainLabelStyle);
  slot[SW_SLOT_POLICY] = Add(window, GW_KIND_BUTTON, 100, kPolicyColor, kPolicyTexts[0], kSwitchStyle, OnPolicy);
  if (slot[SW_SLOT_POLICY]) slot[SW_SLOT_POLICY]->drawFn = gwWgtDrawFlatButton;
  AddLabel(window, "Lines:", kPlainLabelStyle);
  slot[SW_SLOT_ADD] = Add(window, GW_KIND_BUTTON, 50, kSwitchColor, "Add", kSwitchStyle, OnAdd);
  slot[SW_SLOT_DELETE] = Add(window, GW_KIND_BUTTON, 50, kSwitchColor, "Delete", kSwitchStyle, OnDelete);
  EndLine(g);
  if (slot[SW_SLOT_BEGIN_DELAY]) gMonitorWindows.sender.rowPitch = slot[SW_SLOT_BEGIN_DELAY]->cellHeight + 1;

  // The list area: the selection column and the loop column sit left of the rows, the scroll
  // bar right of them; they span all rows and stay out of the lines.
  gMonitorWindows.sender.header = Add(window, GW_KIND_HEADER, 10, kHeaderColor, nullptr, 0);
  EndLine(g);
  for (const char* label : {"Line", "Cycles", "Delay", "ID", "rtr", "L"}) AddLabel(window, label, kLabelStyle);
  slot[SW_SLOT_DATA_MODE] = Add(window, GW_KIND_BUTTON_2, 566, kHeaderColor, "[HEX]", kSwitchStyle, OnDataMode);
  if (gwWgt* mode = slot[SW_SLOT_DATA_MODE]) gwWgtMove(mode, mode->x, mode->y - 1);
  EndLine(g);

  gwWgt* selection = gMonitorWindows.sender.strips[SW_STRIP_SELECTION] = AddStrip(window, 11, kSelectionColor, SwDrawSelection);
  gwWgt* loops = gMonitorWindows.sender.strips[SW_STRIP_LOOPS] = AddStrip(window, 6, kLoopColor, SwDrawLoops);
  gwWgt* scroll = gMonitorWindows.sender.strips[SW_STRIP_SCROLL] = AddStrip(window, 8, kScrollColor, SwDrawScroll);
  if (!selection || !loops || !scroll) return;  // the array check reports the failure
  selection->onAction = SwSelectionClick;
  selection->onDrag = SwSelectionDrag;
  selection->userData = &gMonitorApp.views[1];
  MakeInteractive(selection, kSelectionFlags);
  scroll->filter = SwScrollPress;
  scroll->onDrag = SwScrollDrag;
  MakeInteractive(scroll, kScrollFlags);
  gMonitorWindows.sender.trackLength = scroll->height - 6;

  const float padLeft = g->linePadLeft, padRight = g->linePadRight, gapY = g->gapY;
  const float leftColumns = selection->cellWidth + loops->cellWidth + 2 * kStripGapX;
  g->linePadLeft = padLeft + leftColumns;
  g->linePadRight = padRight + scroll->cellWidth + kStripGapX;
  g->gapY = gMonitorWindows.sender.rowPitch - slot[SW_SLOT_BEGIN_DELAY]->cellHeight;
  for (int r = 0; r < kSwRows; ++r) {
    BuildRow(window, slot + SW_SLOT_ROWS + r * kSwRowCells, w, W);
    EndLine(g);
  }
  g->linePadLeft = padLeft;
  g->linePadRight = padRight;
  g->gapY = gapY;
  gwWgt** first = SwRow(0);
  if (!first[0] || !first[kSwRowCells - 1]) return;
  const float top = first[0]->y + 2;
  gwWgtMove(selection, first[0]->x - leftColumns, top);
  gwWgtMove(loops, selection->x + selection->cellWidth + kStripGapX, top);
  gwWgtMove(scroll, first[kSwRowCells - 1]->x + first[kSwRowCells - 1]->cellWidth + kStripGapX, top);
  gMonitorWindows.sender.hexTextX = first[SW_CELL_DATA]->textX;

  slot[SW_SLOT_STATUS] = Add(window, GW_KIND_TEXT, g->contentWidth - kStatusRest, kFieldColor, "Ready...", kStatusStyle);
  EndLine(g);
  gMonitorWindows.senderStatus.line = slot[SW_SLOT_STATUS];
  if (g->contentWidth - kHeaderRest > gMonitorWindows.sender.header->width) {
    gMonitorWindows.sender.header->width = g->contentWidth - kHeaderRest;
    gMonitorWindows.sender.header->cellWidth = gMonitorWindows.sender.header->width;
  }
  gMonitorWindows.senderWindow.store(window->hwnd);
  gwSetNotifyHook(SenderNotify);
  SendSetNotifyHook(SenderEngineNotify);
}

// ==== Run controls ==========================================================================

int LiveCount() {
  std::lock_guard<std::recursive_mutex> hold(SwSend()->lock);
  return SwSend()->liveCount;
}

void Release(gwWgt* widget) {
  widget->pressed = 0;
  gwWgtInvalidate(widget, GW_OP_REFRESH);
}

// Status 7 detail of a start that failed.
const char* StartFailure(int result) {
  switch (result) {
    case SEND_START_EMPTY: return "message (empty)";
    case SEND_START_NOT_ACTIVE: return "message (port not init)";
    case SEND_START_NO_THREAD: return "message (create thrd error)";
    default: return "message (last run still ending)";
  }
}

CanPort* ActivePortOrRelease(gwWgt* widget) {
  CanPort* port = SwPort();
  if (port && port->active) return port;
  Release(widget);
  SwStatus(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_NOW);
  return nullptr;
}

// A run switch: pressed, it starts a run with start (a failure releases it again); released,
// it stops the run.
void RunSwitch(gwWgt* widget, CanPort* port, int (*start)(CanPort* port)) {
  if (widget->pressed) {
    const int result = start(port);
    if (result <= 0) {
      Release(widget);
      SwStatus(STATUS_CANT_SEND, StartFailure(result), STATUS_NOW);
      return;
    }
  } else {
    SendRequestStop(SwSend(), SEND_STOP);
  }
  SwStatus(STATUS_READY, nullptr, STATUS_NOW);
}

int StartWholeList(CanPort* port) {
  {
    std::lock_guard<std::recursive_mutex> hold(SwSend()->lock);
    SwSend()->rangeFirst.store(nullptr);
    SwSend()->rangeLast.store(nullptr);
  }
  return SendStart(SwSend(), CanPortSendTarget(port));
}

int StartSelection(CanPort* port) {
  return SendRange(SwSend(), CanPortSendTarget(port), gMonitorWindows.sender.anchor + gMonitorWindows.sender.scrollOffset, gMonitorWindows.sender.end + gMonitorWindows.sender.scrollOffset);
}

void OnSend(gwWgt* widget, void*) {
  if (CanPort* port = ActivePortOrRelease(widget)) RunSwitch(widget, port, StartWholeList);
}

void OnSendSelected(gwWgt* widget, void*) {
  CanPort* port = SwPort();
  if (port && port->active && gMonitorWindows.sender.anchor >= 0) return RunSwitch(widget, port, StartSelection);
  Release(widget);
  if (!port) SwStatus(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_NOW);
  else if (gMonitorWindows.sender.anchor < 0 && LiveCount() <= 0) SwStatus(STATUS_CANT_SEND, "message (empty)", STATUS_NOW);
  else if (gMonitorWindows.sender.anchor < 0) SwStatus(STATUS_SELECT_LINES, nullptr, STATUS_NOW);
  else SwStatus(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_NOW);
}

void StoreFlag(gwWgt* widget, std::atomic<uint32_t> SendList::*flag) {
  CanPort* port = SwPort();
  if (!port) {
    Release(widget);
    SwStatus(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_NOW);
    return;
  }
  (SwSend()->*flag).exchange(widget->pressed ? 1 : 0);
}

void OnLoop(gwWgt* widget, void*) { StoreFlag(widget, &SendList::loop); }
void OnBack(gwWgt* widget, void*) { StoreFlag(widget, &SendList::backward); }

void OnPolicy(gwWgt* widget, void*) {
  CanPort* port = SwPort();
  if (!port) {
    SwStatus(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_NOW);
    return;
  }
  uint32_t policy = SwSend()->errorPolicy.load() + 1;
  if (policy > SEND_POLICY_NEXT) policy = SEND_POLICY_STOP;
  SwSend()->errorPolicy.store(policy);
  gwWgtSetText(widget, PolicyText(policy));
  gwWgtInvalidate(widget, GW_OP_REFRESH);
}

void SetTimeText(gwWgt* field, uint32_t ms) {
  char text[kTimeTextSize];
  gwWgtSetText(field, TimeTextFormat(ms, text, sizeof text));
}

void OnBeginDelay(gwWgt* widget, void*) {
  CanPort* port = SwPort();
  if (!port) {
    gwWgtSetText(widget, "00:00:00:000");
    return;
  }
  uint32_t ms = 0;
  if (gwTextToTime(widget, &ms))
    SwSend()->beginDelayMs.store(ms);
  else
    SwStatus(STATUS_BAD_VALUE, "bad time format", STATUS_NOW);
  SetTimeText(widget, SwSend()->beginDelayMs.load());
}

void OnPortChange(gwWgt* widget, void*) {
  MonitorView* v = SwView();
  if (!v) {
    SwStatus(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_NOW);
    return;
  }
  uint32_t number = 0;
  if (!gwTextToUInt(widget, &number, 1) || number > kPortMax)
    SwStatus(STATUS_BAD_VALUE, "port [0,..10]", STATUS_NOW);
  else if (!CanViewSelectPort(&gMonitorApp, v, number))
    SwStatus(STATUS_CANT_SET, "port", STATUS_NOW);
  else
    SwStatus(STATUS_READY, nullptr, STATUS_QUEUE);
  SenderPanelUpdate(widget->window, SwPanel());
  ReceiveSwitchSync("port changed in the sender window");
}

// ==== List edits ============================================================================

void AfterListEdit() {
  SwSelectionClear();
  SwRecount();
  SwRefreshRows();
}

void OnAdd(gwWgt*, void*) {
  CanPort* port = SwPort();
  if (!port) {
    SwStatus(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_NOW);
    return;
  }
  const int row = gMonitorWindows.sender.anchor >= 0 ? gMonitorWindows.sender.anchor + gMonitorWindows.sender.scrollOffset : -1;
  if (!SendListInsert(SwSend(), row, 1)) {
    SwStatus(STATUS_CANT_SET, "Can`t alloc memory", STATUS_NOW);
    return;
  }
  SwStatus(STATUS_READY, nullptr, STATUS_QUEUE);
  AfterListEdit();
}

void OnDelete(gwWgt*, void*) {
  CanPort* port = SwPort();
  if (!port) {
    SwStatus(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_NOW);
    return;
  }
  if (LiveCount() <= 0) {
    SwStatus(STATUS_DETAIL_ONLY, "Can`t delete (data empty)", STATUS_NOW);
    return;
  }
  if (!gMonitorWindows.sender.shownRows || gMonitorWindows.sender.anchor < 0) {
    SwStatus(STATUS_SELECT_LINES, nullptr, STATUS_NOW);
    return;
  }
  SwStatus(STATUS_READY, nullptr, STATUS_QUEUE);
  // A run active marks the lines only; its notification refreshes the window.
  if (!SendListRemoveRange(SwSend(), gMonitorWindows.sender.anchor + gMonitorWindows.sender.scrollOffset, gMonitorWindows.sender.end + gMonitorWindows.sender.scrollOffset)) return;
  AfterListEdit();
}

void OnDataMode(gwWgt* widget, void*) {
  if (!SwPanel()->widgets) return;
  const int bits = widget->pressed;
  gwWgtSetText(widget, bits ? "[BITS]" : "[HEX]");
  SwDataCellsMode(bits);
  SwRefreshRows();
  gwWindowQueueFullRedraw(widget->window);
}

}  // namespace

// ==== Update ================================================================================

void SenderPanelUpdate(gwWindow* window, gwPanel* p) {
  MonitorView* v = SwView();
  if (!p->widgets || !v || !v->port) return;
  CanPort* port = v->port;
  gwWindowQueueFullRedraw(window);
  snprintf(gMonitorApp.formatBuffer, kTextBufferSize, "%u", port->cardPort);
  gwWgtSetText(p->widgets[SW_SLOT_PORT], gMonitorApp.formatBuffer);
  DeviceDescriptionShow(p->widgets[SW_SLOT_DEVICE], port);
  p->widgets[SW_SLOT_LOOP]->pressed = SwSend()->loop.load() ? 1 : 0;
  p->widgets[SW_SLOT_BACK]->pressed = SwSend()->backward.load() ? 1 : 0;
  SetTimeText(p->widgets[SW_SLOT_BEGIN_DELAY], SwSend()->beginDelayMs.load());
  gwWgtSetText(p->widgets[SW_SLOT_POLICY], PolicyText(SwSend()->errorPolicy.load()));
  SwSelectionClear();
  gMonitorWindows.sender.thumbPosition = 0;
  gMonitorWindows.sender.scrollOffset = 0;
  SwRecount();
  SwRefreshRows();
}

const gwPanelDesc kSenderPanelDesc = {Build, SenderPanelUpdate, kSwSlots, "OUTPUT"};

void SenderPanelRelease() {
  gwSetNotifyHook(nullptr);
  SendSetNotifyHook(nullptr);
  gMonitorWindows.senderWindow.store(nullptr);
  gwPanel* p = SwPanel();
  free(p->widgets);
  *p = gwPanel{};
  gMonitorWindows.sender = SwState{};
  gMonitorWindows.senderStatus = MonitorStatus{STATUS_NONE, nullptr};
  gMonitorApp.views[1].statusLevel = nullptr;
}

// ==== Notification ==========================================================================

// wParam names the view the message is for (1); the window is the view's.
constexpr int kNotifyView = 1;

void SenderEngineNotify(SendList*, int listChanged) {
  // A handle of a window that has gone is refused by the platform, never followed.
  if (PlatWnd hwnd = gMonitorWindows.senderWindow.load()) platSendMessage(hwnd, GW_MSG_NOTIFY, kNotifyView, listChanged);
}

void SenderNotify(int wParam, int listChanged) {
  gwWindow* window = gwWindowValid(gMonitorApp.views[1].window);
  CanPort* port = SwPort();
  gwPanel* p = SwPanel();
  if (wParam != kNotifyView || !window || !port || !p->widgets) return;
  const bool drawable = !(window->state & GW_STATE_NO_DRAW) && gwGLMakeCurrent(window);
  SendList* list = SwSend();
  if (list->stopRequest.load() == SEND_STOP) {
    Release(p->widgets[SW_SLOT_SEND]);
    Release(p->widgets[SW_SLOT_SEND_SELECTED]);
  }
  const uint64_t errors = list->errorCount.load();
  const unsigned long long sent = list->passSent.load();
  char detail[kTextBufferSize];
  if (errors == 0) {
    snprintf(detail, kNotifySentMax + 1, "Send %llu message's", sent);
    SwStatus(STATUS_DETAIL_ONLY, detail, STATUS_NOW);
  } else if (list->errorPolicy.load() != SEND_POLICY_STOP) {
    snprintf(detail, kNotifyFailMax + 1, "%llu message's (send %llu)", static_cast<unsigned long long>(errors), sent);
    SwStatus(STATUS_CANT_SEND, detail, STATUS_NOW);
  } else {
    SwStatus(STATUS_CANT_SEND, "message's", STATUS_NOW);
  }
  if (listChanged == 1 && drawable) {
    SenderPanelUpdate(window, p);
    gwWindowDrawNow(window);
  } else if (drawable) {
    gwWindowFlush(window);
  }
}

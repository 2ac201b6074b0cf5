// receive_view.cpp - the receive view of the main window.
//
//   Build            the panel's widgets, row by row
//   Fill and update  ReceiveViewFill, ReceiveViewUpdate
//   Refresh hook     ReceiveViewRefresh: the row fields only, then one swap
//   Actions          receive switch, data-mode switch, port change
#include "app/windows/receive_view.h"

#include <stdio.h>
#include <stdlib.h>

#include "Common/clib/common_lib.h"
#include "Common/clib/time_text.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/monitor_app.h"
#include "app/core/port_attach.h"
#include "app/windows/data_cells.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/record_control.h"
#include "app/windows/status_line.h"
#include "app/windows/widget_desc.h"
#include "app/windows/window_looks.h"
#include "gw/glcontext.h"
#include "gw/gw.h"
#include "gw/kinds.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/text_measure.h"
#include "gw/value_field.h"

namespace {

constexpr uint32_t kReceiveColor = 0x0420481E;
constexpr uint32_t kReceiveHotKey = 0xC0020;  // Ctrl+Space
constexpr int kPortMax = 10;
constexpr int kPortDigits = 2;

// Window states of a window on its way out (destroyed or being destroyed).
constexpr uint32_t kWindowGoing = 0xC;

MonitorView* View0() {
  MonitorView* v = &gMonitorApp.views[0];
  return v->marker == kMonitorMarker ? v : nullptr;
}

gwPanel* Panel() { return &gMonitorWindows.viewPanels[0]; }

gwWgt** Rows(gwPanel* p) { return p->widgets ? p->widgets + RV_SLOT_ROWS : nullptr; }

void EndRow(gwGroup* g) {
  gwLineAlign(g, g->openLine, g->anchor);
  gwLineEnd(g);
}

int BitsMode(gwPanel* p) { return p->widgets[RV_SLOT_DATA_MODE]->pressed; }

// ---- Build -----------------------------------------------------------------------------------

void OnReceive(gwWgt* widget, void* userData);
void OnDataMode(gwWgt* widget, void* userData);
void OnPortChange(gwWgt* widget, void* userData);

// The fields of one row, left to right; the last entry stands for the eight data bytes.
const FieldDef kRowFields[kRvRowDataFirst + 1] = {
    {8, 0, 2, "0", GW_VALUE_UINT32, 10, kRowEntryStyle},
    {10, 0, 6, "00:00:00:000", GW_VALUE_TIME_MS, 12, kRowEntryStyle},
    {0, 2, 2, "00", GW_VALUE_HEX, 2, kRowEntryStyle},
    {0, 1, 2, "0", GW_VALUE_HEX, 1, kRowEntryStyle},
    {1, 0, 2, "0", GW_VALUE_UINT32, 1, kRowEntryStyle},
    {1, 0, 2, "0", GW_VALUE_UINT32, 1, kRowEntryStyle},
    {8, 0, 2, "00", GW_VALUE_HEX, kDataCellHexLength, kRowDataStyle},
};

gwWgt* AddField(gwWindow* window, float width, const char* text, int format, int maxLength, uint32_t style) {
  gwWgtDesc d = WidgetDesc(GW_KIND_FIELD, width, kWidgetHeight, kFieldColor, text, style);
  d.format = format;
  gwWgt* f = gWgtAdd(window, nullptr, &d, 0);
  if (f) f->maxLength = maxLength;
  return f;
}

void Build(gwWindow* window, gwPanel* p) {
  gwGroup* g = p->group;
  gwSetGroupFlow(window, GW_FLOW_ROWS);
  const float w = CharAdvance(window, "0", 8), W = CharAdvance(window, "D", 10);
  gwWgt** slot = p->widgets;

  gwWgtDesc d = WidgetDesc(GW_KIND_FRAME, 10, 10, kGwNoColor, nullptr, 0);
  gWgtAdd(window, nullptr, &d, 0);
  EndRow(g);

  d = WidgetDesc(GW_KIND_LABEL, -1, kWidgetHeight, kLabelColor, "Port:", kLabelStyle);
  gWgtAdd(window, nullptr, &d, 0);
  slot[RV_SLOT_PORT] = AddField(window, 2 * (w + 1), "0", GW_VALUE_UINT32, kPortDigits, kEntryStyle);
  gwWgtSetChange(slot[RV_SLOT_PORT], OnPortChange, nullptr);
  d = WidgetDesc(GW_KIND_TEXT, 60 * W, kWidgetHeight, kFieldColor, " ", kEntryStyle);
  slot[RV_SLOT_DEVICE] = gWgtAdd(window, nullptr, &d, 0);
  EndRow(g);

  d = WidgetDesc(GW_KIND_BUTTON_2, 68, kWidgetHeight, kReceiveColor, "Receive", kSwitchStyle);
  d.flags |= GW_FLAG_STICKY;  // a switch: each press turns it on or off
  d.onAction = OnReceive;
  slot[RV_SLOT_RECEIVE] = gWgtAdd(window, nullptr, &d, 0);
  gwWgtAddHotKey(slot[RV_SLOT_RECEIVE], kReceiveHotKey, GW_HOTKEY_PRESS);
  d = WidgetDesc(GW_KIND_TEXT, 44 * W, kWidgetHeight, kFieldColor, " ", kEntryStyle);
  slot[RV_SLOT_OTHERS] = gWgtAdd(window, nullptr, &d, 0);
  EndRow(g);

  d = WidgetDesc(GW_KIND_HEADER, 10, kWidgetHeight, kHeaderColor, nullptr, 0);
  gWgtAdd(window, nullptr, &d, 0);
  EndRow(g);

  for (const char* label : {"Line", "Time", "ID", "rtr", "L"}) {
    d = WidgetDesc(GW_KIND_LABEL, -1, kWidgetHeight, kLabelColor, label, kLabelStyle);
    gWgtAdd(window, nullptr, &d, 0);
  }
  d = WidgetDesc(GW_KIND_BUTTON_2, 566, kWidgetHeight, kHeaderColor, "[HEX]", kSwitchStyle);
  d.flags |= GW_FLAG_STICKY;
  d.onAction = OnDataMode;
  slot[RV_SLOT_DATA_MODE] = gWgtAdd(window, nullptr, &d, 0);
  EndRow(g);

  for (int r = 0; r < kRvRows; ++r) {
    gwWgt** row = slot + RV_SLOT_ROWS + r * kRvRowFields;
    for (int i = 0; i < kRvRowFields; ++i) {
      const FieldDef& f = kRowFields[i < kRvRowDataFirst ? i : kRvRowDataFirst];
      row[i] = AddField(window, f.Width(w, W), f.text, f.format, f.maxLength, f.style);
    }
    EndRow(g);
  }
  if (slot[RV_SLOT_ROWS + kRvRowDataFirst]) gMonitorWindows.receiveHexTextX = slot[RV_SLOT_ROWS + kRvRowDataFirst]->textX;
  gwSetRefreshHook(ReceiveViewRefresh);
}

// ---- Fill --------------------------------------------------------------------------------------

void SetUnsigned(gwWgt* field, const char* format, unsigned value) {
  snprintf(gMonitorApp.formatBuffer, kTextBufferSize, format, value);
  gwWgtSetText(field, gMonitorApp.formatBuffer);
}

void FillData(gwWgt** row, const CanFrame& m, int bits) {
  for (int b = 0; b < kCanDataMax; ++b) DataCellShow(row[kRvRowDataFirst + b], m.frame.data[b], bits);
}

// The rows show classic 11-bit frames only; what else came is counted here.
void FillOthers(gwWgt* text, uint64_t others) {
  if (!text) return;
  if (others)
    snprintf(gMonitorApp.formatBuffer, kTextBufferSize, "%llu frames of other kinds: see IDENTIFIERS",
             (unsigned long long)others);
  gwWgtSetText(text, others ? gMonitorApp.formatBuffer : " ");
}

// ---- Actions -----------------------------------------------------------------------------------

MonitorStatus* MainStatus() { return &gMonitorApp.mainStatus; }

void OnReceive(gwWgt* widget, void*) {
  MonitorView* v = View0();
  gwPanel* p = Panel();
  if (!v || !v->port || !v->port->active) {
    widget->pressed = 0;
    gwWgtInvalidate(widget, GW_OP_REFRESH);
    StatusSet(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_QUEUE, MainStatus());
    return;
  }
  if (widget->pressed) {
    if (!CanReceiveStart(v->port)) {
      StatusSet(STATUS_CANT_READ, "message", STATUS_QUEUE, MainStatus());
      return;
    }
  } else {
    CanReceiveStop(v->port);
  }
  ReceiveViewFill(Rows(p), v->port);
  StatusSet(STATUS_READY, nullptr, STATUS_QUEUE, MainStatus());
  gwWindowQueueFullRedraw(widget->window);
}

void OnDataMode(gwWgt* widget, void*) {
  gwPanel* p = Panel();
  if (!p->widgets) return;
  const int bits = widget->pressed;
  MonitorView* v = View0();
  CanFrame ring[kCanRingSize] = {};
  for (int r = 0; r < kRvRows; ++r) {
    gwWgt** row = Rows(p) + r * kRvRowFields;
    for (int b = 0; b < kCanDataMax; ++b) DataCellSetMode(row[kRvRowDataFirst + b], bits, gMonitorWindows.receiveHexTextX);
  }
  if (v && v->port) CanRingCopy(v->port, ring);
  for (int r = 0; r < kRvRows; ++r) FillData(Rows(p) + r * kRvRowFields, ring[r], bits);
  gwWgtSetText(widget, bits ? "[BITS]" : "[HEX]");
  gwWindowQueueFullRedraw(widget->window);
}

void OnPortChange(gwWgt* widget, void*) {
  uint32_t number = 0;
  if (!gwTextToUInt(widget, &number, 1) || number > kPortMax) {
    StatusSet(STATUS_BAD_VALUE, "port [0,..10]", STATUS_QUEUE, MainStatus());
  } else if (MonitorView* v = View0(); !v || !CanViewSelectPort(&gMonitorApp, v, number)) {
    StatusSet(STATUS_CANT_SET, "port", STATUS_QUEUE, MainStatus());
  } else {
    StatusSet(STATUS_READY, nullptr, STATUS_QUEUE, MainStatus());
  }
  ReceiveViewUpdate(widget->window, Panel());
  ReceiveSwitchSync("port changed");
}

}  // namespace

const gwPanelDesc kReceiveViewDesc = {Build, ReceiveViewUpdate, kRvSlots, "INPUT"};

void ReceiveViewFill(gwWgt** rows, CanPort* port) {
  if (!rows || !port) return;
  std::lock_guard<std::recursive_mutex> hold(port->receive.ringLock);
  const int bits = BitsMode(Panel());
  for (int r = 0; r < kRvRows; ++r) {
    const CanFrame& m = port->receive.ring[r];
    gwWgt** row = rows + r * kRvRowFields;
    SetUnsigned(row[0], "%u", m.number);
    TimeTextFormat(m.elapsedMs, gMonitorApp.formatBuffer, kTextBufferSize);
    gwWgtSetText(row[1], gMonitorApp.formatBuffer);
    SetUnsigned(row[2], "%.2X", m.frame.id >> 3);
    SetUnsigned(row[3], "%.1X", m.frame.id & 7);
    SetUnsigned(row[4], "%u", (m.frame.flags & ADS841_FRAME_REMOTE) ? 1u : 0u);
    SetUnsigned(row[5], "%u", m.frame.len);
    FillData(row, m, bits);
  }
  FillOthers(rows[RV_SLOT_OTHERS - RV_SLOT_ROWS], port->receive.ringOthers);
}

void ReceiveViewUpdate(gwWindow* window, gwPanel* p) {
  MonitorView* v = View0();
  if (!p->widgets || !v) return;
  gwWindowQueueFullRedraw(window);
  SetUnsigned(p->widgets[RV_SLOT_PORT], "%u", v->port ? v->port->cardPort : 0);
  DeviceDescriptionShow(p->widgets[RV_SLOT_DEVICE], v->port);
  ReceiveViewFill(Rows(p), v->port);
}

void ReceiveViewRefresh() {
  gwWindow* window = gwWindowValid(gMonitorApp.views[0].window);
  if (!window || (window->state & kWindowGoing)) {
    LogMessage("***gui exit");
    return;
  }
  const bool drawable = !(window->state & GW_STATE_NO_DRAW) && gwGLMakeCurrent(window);
  MonitorView* v = View0();
  gwPanel* p = Panel();
  if (!v || !v->port || !v->port->active || !p->widgets) return;
  gwWgt** rows = Rows(p);
  ReceiveViewFill(rows, v->port);
  RecordStatusTick();
  if (!drawable || !rows[0]->visible || rows[0]->hidden) return;
  gwWgtDrawNow(window, rows, kRvRows * kRvRowFields + 1);  // and the count of other kinds
}

void ReceiveSwitchSync(const char* reason) {
  gwPanel* p = Panel();
  MonitorView* v = View0();
  if (!p->widgets || !v) return;
  gwWgt* receive = gwWgtValid(p->widgets[RV_SLOT_RECEIVE]);
  if (!receive || !receive->pressed || (v->port && CanReceiveRunning(v->port))) return;
  receive->pressed = 0;
  gwWgtInvalidate(receive, GW_OP_REFRESH);
  LogMessage("Receive off: %s", reason);
  MonitorStatus* status = MainStatus();
  gwWgt* line = gwWgtValid(status->line);
  if (!line) return;
  status->statusLevel = STATUS_DETAIL_ONLY;  // the next status replaces the line, whatever its code
  snprintf(gMonitorApp.formatBuffer, kTextBufferSize, "%s  Receive off: %s", line->text ? line->text : "", reason);
  gwWgtSetText(line, gMonitorApp.formatBuffer);
  gwWgtInvalidate(line, GW_OP_REFRESH);
}

void ReceiveViewRelease() {
  gwPanel* p = Panel();
  free(p->widgets);
  *p = gwPanel{};
}

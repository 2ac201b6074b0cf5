// main_window.cpp - the main window.
//
//   Window          size, background, close and destroy rules, the 0x501 notification
//   Button column   the buttons with their hot keys, the status line
//   Actions         Open..., Save As..., Send (sender window), LOG, REINIT, EXIT (REC: record_control)
//   Build           MainWindowBuild
#include "app/windows/main_window.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "Common/clib/common_lib.h"
#include "app/can/bus_state.h"
#include "app/can/receive.h"
#include "app/core/log_file.h"
#include "app/core/monitor_app.h"
#include "app/core/startup.h"
#include "app/send/script_file.h"
#include "app/trace/trace_format.h"
#include "app/trace/trace_list.h"
#include "app/windows/close_signals.h"
#include "app/windows/file_chooser.h"
#include "app/windows/ids_window.h"
#include "app/windows/trace_window.h"
#include "app/windows/log_viewer.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/program_icon.h"
#include "app/windows/receive_view.h"
#include "app/windows/record_control.h"
#include "app/windows/sender_window.h"
#include "app/windows/setup_window.h"
#include "app/windows/status_line.h"
#include "app/windows/widget_desc.h"
#include "app/windows/window_looks.h"
#include "gw/font.h"
#include "gw/glyph_font.h"
#include "gw/gw.h"
#include "gw/kinds.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/widget_dump.h"
#include "plat/gui/window.h"

const char kMainWindowTitle[] = "Torvik PCL841  utility (Test only, v. 0.86a) ";

namespace {

constexpr int kWindowMaxWidth = 880;
constexpr int kWindowMaxHeight = 658;
constexpr int kScreenMargin = 20;
constexpr uint32_t kMainStyle = 0x124A0831;
constexpr uint32_t kSenderStyle = 0x12420831;
constexpr uint32_t kBackgroundWord = 0x04564C4C;
constexpr float kBackground[4] = {0.598f, 0.598f, 0.677f, 1.0f};

constexpr uint32_t kColumnAnchor = 0x24000;
constexpr uint32_t kStatusAnchor = 0x84000;
constexpr float kMinColumnWidth = 90;
constexpr float kStatusOrigin = 10;
constexpr float kStatusGap = 10;
constexpr float kStatusWidthLess = 28;
constexpr float kStatusBelowGap = 4;  // between the receive view's last row and the status line

constexpr float kButtonWidth = 94;
constexpr float kButtonHeight = 18;
constexpr float kSeparatorWidth = 96;
constexpr uint32_t kButtonColorStrong = 0x0465607F;
constexpr uint32_t kSeparatorColor = 0x045A625A;

// Placement of the windows below the main window (sender, identifiers).
constexpr int kOwnedBelowGap = 24;
constexpr int kOwnedLowest = 500;  // the window starts no lower than screen height - this
constexpr int kOwnedShiftLeft = 14;
constexpr float kSenderPanelAt = 6;

MonitorStatus* MainStatus() { return &gMonitorApp.mainStatus; }

void PaintBackground(gwWindow*) {
  glClearColor(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The receive threads' notification: message 0x501, sent and waited for, while the main
// window exists.
void NotifyMainWindow() {
  if (PlatWnd hwnd = gMonitorWindows.mainWindow.load()) platSendMessage(hwnd, GW_MSG_REFRESH, 0, 0);
}

int MainWindowCloseQuery(gwWindow*, void*) { return gMonitorApp.messageBoxOpen ? 0 : 1; }

// A failed log is shown in the status line once (the text was on standard error already).
void LogFailureShow() {
  if (const char* text = LogFileFailureTake()) StatusSet(STATUS_DETAIL_ONLY, text, STATUS_NOW, MainStatus());
}

// The log failed on some thread: the refresh message brings it to the window thread.
void LogFailureNotify() {
  if (PlatWnd hwnd = gMonitorWindows.mainWindow.load()) platPostMessage(hwnd, GW_MSG_REFRESH, 0, 0);
}

// The main window's port going error-passive or bus-off is said once ("Port 1: bus-off..."); the
// same state is said again only after the controller left it and returned.
void BusStateShow() {
  MonitorView* v = &gMonitorApp.views[0];
  CanPort* port = v->marker == kMonitorMarker ? v->port : nullptr;
  CanIdStats* stats = port ? port->receive.stats.get() : nullptr;
  if (!stats) return;
  const uint32_t state = CanBusStateCopy(stats).state;
  if (port != gMonitorWindows.busSaidPort) {
    gMonitorWindows.busSaidPort = port;
    gMonitorWindows.busSaidState = ADS841_STATE_ERROR_ACTIVE;
  }
  if (state == gMonitorWindows.busSaidState) return;
  gMonitorWindows.busSaidState = state;
  if (state != ADS841_STATE_ERROR_PASSIVE && state != ADS841_STATE_BUS_OFF) return;
  char text[48];
  snprintf(text, sizeof(text), "Port %u: %s", (unsigned)port->cardPort, BusStateName(state));
  StatusSet(STATUS_DETAIL_ONLY, text, STATUS_NOW, MainStatus());
}

// The refresh message: the log's failure, if one waits, the bus state when it turned bad, then
// the receive view's rows.
void MainWindowRefresh() {
  LogFailureShow();
  BusStateShow();
  ReceiveViewRefresh();
}

void MainWindowDestroyed(gwWindow*, void*) {
  RecordEnd();
  LogFileFailureNotify(nullptr);
  gMonitorWindows.mainWindow.store(nullptr);
  gwWidgetDumpTarget(nullptr);
  CloseSignalsTarget(nullptr);
  CanReceiveSetNotifyHook(nullptr);
  gMonitorApp.views[0].window = nullptr;
  gMonitorApp.mainStatus.line = nullptr;
  ReceiveViewRelease();
}

void ScreenFit(int* width, int* height) {
  *width = std::min(gwScreenWidth() - kScreenMargin, kWindowMaxWidth);
  *height = std::min(gwScreenHeight(), kWindowMaxHeight);
}

// ---- Actions -----------------------------------------------------------------------------------

void SenderWindowDestroyed(gwWindow*, void*) {
  gMonitorApp.views[1].window = nullptr;
  SenderPanelRelease();
}

void SenderWindowCreate() {
  gwWindow* main = gMonitorApp.views[0].window;
  int width, height, x, y;
  ScreenFit(&width, &height);
  OwnedWindowPlace(&x, &y);
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwWindow* sender = gwWindowCreate(x, y, width, height, main, &gMonitorApp.views[1], kSenderStyle);
  if (!sender) {
    StatusSet(STATUS_CANT_SET, "can`t create sender window", STATUS_QUEUE, MainStatus());
    return;
  }
  gMonitorApp.views[1].window = sender;
  sender->onClose = HideInsteadOfClose;
  sender->onDestroy = SenderWindowDestroyed;
  gwWindowSetBackground(sender, PaintBackground, kBackgroundWord);
  gwPanelRequest request = {&gMonitorWindows.viewPanels[1], (intptr_t)&gMonitorApp.views[1], &kSenderPanelDesc,
                            kSenderPanelAt, kSenderPanelAt};
  if (!gwPanelCreate(sender, &request))
    StatusSet(STATUS_CANT_SET, "can`t init sender wgt", STATUS_QUEUE, MainStatus());
  gwWindowShow(sender, "SENDER", 0);
}

void SenderToggle(gwWgt*, void*) {
  gwWindow* sender = gwWindowValid(gMonitorApp.views[1].window);
  if (!sender) {
    SenderWindowCreate();
  } else if (sender->style & GW_STYLE_SHOWN) {
    gwWindowShowHide(sender, 0);
    platEnableWindow(sender->hwnd, false);
  } else {
    platEnableWindow(sender->hwnd, true);
    gwPanel* p = &gMonitorWindows.viewPanels[1];
    if (p->desc && p->desc->update) p->desc->update(sender, p);
    gwWindowDrawNow(sender);
    gwWindowShowHide(sender, 1);
  }
}

// The name buffer of the chooser starts with name, or empty.
void StartName(const char* name) {
  snprintf(gMonitorWindows.scriptName, kChooserBufferSize, "%s", name ? name : "");
}

// name becomes a copy of the chosen name held in gMonitorWindows.scriptName.
void Remember(char** name) {
  if (char* copy = strdup(gMonitorWindows.scriptName)) {
    free(*name);
    *name = copy;
  } else {
    ReportError("Remember", CLIB_ERR_ALLOC);
  }
}

// The list that Open... and Save As... work on: view 1's port's.
SendList* ScriptList() {
  MonitorView* view = &gMonitorApp.views[1];
  return view->marker == kMonitorMarker && view->port ? view->send : nullptr;
}

// The failure text ShowScriptFailure put into the main status line, until a success of Open...
// or Save As... takes it away.
std::string gScriptFailureShown;

// "VERB NAME: TEXT" in the main status line (each time, also the same text twice in a row).
// A long name is cut, so that the text after it still fits the line.
void ShowFileText(const char* verb, const char* path, const char* text) {
  constexpr size_t kNameShown = 64;
  const char* slash = strrchr(path, '/');
  std::string name = slash ? slash + 1 : path;
  if (name.size() > kNameShown) name = name.substr(0, kNameShown - 3) + "...";
  const std::string line = std::string(verb) + " " + name + ": " + text;
  StatusSet(STATUS_DETAIL_ONLY, line.c_str(), STATUS_QUEUE, MainStatus());
}

// ScriptRead, TraceReadList and ScriptWrite log their failures; the main status line shows
// them at once, naming the file and the reason.
void ShowScriptFailure(const char* verb, const char* path) {
  MonitorStatus* status = MainStatus();
  ShowFileText(verb, path, ScriptFailure());
  if (status->line) gwWgtSetColor(status->line, kStatusFailColor);
  gScriptFailureShown = gMonitorApp.statusBuffer;
}

// A file opened or saved: an earlier failure that the line still shows no longer holds.
void ClearScriptFailure() {
  MonitorStatus* status = MainStatus();
  const bool shown = status->line && status->line->text && gScriptFailureShown == status->line->text;
  gScriptFailureShown.clear();
  if (shown) StatusSet(STATUS_READY, nullptr, STATUS_QUEUE, status);
}

void OpenScript(gwWgt*, void*) {
  SendList* list = ScriptList();
  if (!list) return;
  StartName(gMonitorApp.lastOpenedScript);
  if (!FileChooserRun({gMonitorApp.views[0].window, "Open script file", CHOOSER_OPEN}, gMonitorWindows.scriptName)) return;
  // A trace (.log, .asc) becomes a send list with its timing; anything else is a script.
  const bool trace = TraceFormatOfPath(gMonitorWindows.scriptName) != TRACE_FORMAT_NONE;
  char note[kTextBufferSize / 2];
  note[0] = 0;
  const int result = trace ? TraceReadList(gMonitorWindows.scriptName, list, note, sizeof note)
                           : ScriptRead(gMonitorWindows.scriptName, list);
  if (result == SCRIPT_READ_NOTHING) {
    ShowScriptFailure("Can`t open", gMonitorWindows.scriptName);
  } else if (note[0]) {
    // What the list leaves out of the trace (or the channel it took) replaces any failure.
    gScriptFailureShown.clear();
    ShowFileText("Opened", gMonitorWindows.scriptName, note);
  } else {
    ClearScriptFailure();
  }
  // A trace's name is not kept as the script's: Save As must not offer to write a script over it.
  if (result != SCRIPT_READ_NOTHING && !trace) Remember(&gMonitorApp.lastOpenedScript);
  if (result == SCRIPT_READ_PENDING) return;
  gwWindow* sender = gwWindowValid(gMonitorApp.views[1].window);
  gwPanel* p = &gMonitorWindows.viewPanels[1];
  if (!sender || (sender->state & GW_STATE_NO_DRAW) || !p->desc || !p->desc->update) return;
  p->desc->update(sender, p);
  gwWindowDrawNow(sender);
}

void SaveScript(gwWgt*, void*) {
  SendList* list = ScriptList();
  if (!list) return;
  StartName(gMonitorApp.lastSavedScript ? gMonitorApp.lastSavedScript : gMonitorApp.lastOpenedScript);
  if (!FileChooserRun({gMonitorApp.views[0].window, "Save script file", CHOOSER_SAVE}, gMonitorWindows.scriptName)) return;
  if (ScriptWrite(gMonitorWindows.scriptName, list)) {
    Remember(&gMonitorApp.lastSavedScript);
    ClearScriptFailure();
  } else {
    ShowScriptFailure("Can`t save", gMonitorWindows.scriptName);
  }
}

void LogToggle(gwWgt*, void*) {
  if (!LogViewerToggle()) StatusSet(STATUS_CANT_OPEN, "log viewer", STATUS_QUEUE, MainStatus());
}

void Reinit(gwWgt*, void*) {
  CanDevicesInit();
  SetupWindowRefresh();
  StatusRefresh(MainStatus());
  ReceiveSwitchSync("devices re-initialised");
}

void Exit(gwWgt*, void*) {
  gwWindow* main = gwWindowValid(gMonitorApp.views[0].window);
  if (gMonitorApp.messageBoxOpen || !main || !main->hwnd) return;
  gwWindowClose(main);
}

// ---- Button column -----------------------------------------------------------------------------

struct ColumnItem {
  const char* text;  // null: a separator
  float height;
  gwWgtActionFn action;
  uint32_t hotKey;
  bool strong;  // REINIT and EXIT stand out
};

const ColumnItem kColumn[] = {
    {"Open...", kButtonHeight, OpenScript, 0xC004F, false},
    {"Save As...", kButtonHeight, SaveScript, 0xC0053, false},
    {nullptr, 1, nullptr, 0, false},
    {"Send   Ctrl+W", kButtonHeight, SenderToggle, 0xC0057, false},
    {nullptr, 8, nullptr, 0, false},
    {"LOG    Ctrl+L", kButtonHeight, LogToggle, 0xC004C, false},
    {nullptr, 8, nullptr, 0, false},
    {"SETUP", kButtonHeight, SetupWindowToggle, 0, false},
    {nullptr, 1, nullptr, 0, false},
    {"REINIT", kButtonHeight, Reinit, 0, true},
    {nullptr, 1, nullptr, 0, false},
    {"EXIT      Alt+X", kButtonHeight, Exit, 0x300058, true},
    {nullptr, 1, nullptr, 0, false},
    {kRecordCaption, kButtonHeight, RecordToggle, kRecordHotKey, false},
    {nullptr, 8, nullptr, 0, false},
    {"IDS    Ctrl+I", kButtonHeight, IdsWindowToggle, kIdsHotKey, false},
    {nullptr, 1, nullptr, 0, false},
    {"TRACE    Ctrl+T", kButtonHeight, TraceWindowToggle, kTraceHotKey, false},
    {nullptr, 1, nullptr, 0, false},
};

int BuildColumn(gwWindow* window) {
  gwSetAnchor(window, kColumnAnchor);
  gwGroup* g = gwGroupGet(window, kColumnAnchor);
  if (!g) {
    LogMessage("can`t init main gui grp");
    return 0;
  }
  gwSetGroupFlow(window, GW_FLOW_COLUMNS);
  for (const ColumnItem& item : kColumn) {
    gwWgtDesc d;
    if (item.text) {
      d = WidgetDesc(GW_KIND_BAR_BUTTON, kButtonWidth, item.height, item.strong ? kButtonColorStrong : kButtonColor,
                     item.text, kButtonStyle);
      d.color2 = kSecondColor;
      d.flags |= GW_FRAME_MASK;
      d.onAction = item.action;
    } else {
      d = WidgetDesc(GW_KIND_HEADER_H, kSeparatorWidth, item.height, kSeparatorColor, nullptr, 0);
    }
    gwWgt* widget = gWgtAdd(window, nullptr, &d, 0);
    if (widget && item.hotKey) gwWgtAddHotKey(widget, item.hotKey, GW_HOTKEY_PRESS);
  }
  gMonitorApp.columnWidth = std::max(kMinColumnWidth, g->contentWidth + 2 * g->x + 2);

  gwSetAnchor(window, kStatusAnchor);
  gwSetGroupFlow(window, GW_FLOW_ROWS);
  gwSetGroupOrigin(window, kStatusAnchor, kStatusOrigin, g->y);
  gwSetGroupGap(window, kStatusGap);
  gwWgtDesc d = WidgetDesc(GW_KIND_TEXT, (float)window->clientWidth - kStatusWidthLess, kWidgetHeight, kFieldColor,
                           "Ready...", kStatusStyle);
  gMonitorApp.mainStatus.statusLevel = STATUS_NONE;
  gMonitorApp.mainStatus.line = gWgtAdd(window, nullptr, &d, 0);
  return 1;
}

}  // namespace

int HideInsteadOfClose(gwWindow* window, void*) {
  gwWindowShowHide(window, 0);
  platEnableWindow(window->hwnd, false);
  return 0;
}

void OwnedWindowPlace(int* x, int* y) {
  gwWindow* main = gMonitorApp.views[0].window;
  *y = std::min(main->y + main->clientHeight + kOwnedBelowGap, gwScreenHeight() - kOwnedLowest);
  *y = std::max(*y, 0);  // a short screen: never above its top edge
  *x = std::max(main->x - kOwnedShiftLeft, 0);
}

// Below the receive view rather than under its rows: the status line, as wide as the window,
// starts left of the view and would otherwise lie under its last row, its text hidden from the
// view's edge on. The window grows until the line, at its bottom edge, clears the rows.
static void StatusBelowReceiveView(gwWindow* window) {
  gwWgt* line = gwWgtValid(gMonitorApp.mainStatus.line);
  gwWgt** slots = gMonitorWindows.viewPanels[0].widgets;
  gwWgt* lastRow = slots ? gwWgtValid(slots[RV_SLOT_ROWS + (kRvRows - 1) * kRvRowFields]) : nullptr;
  if (!line || !lastRow) return;
  // The line keeps its place above the bottom edge (its y counts from there).
  const int32_t height = (int32_t)ceilf(lastRow->y + lastRow->cellHeight + kStatusBelowGap + line->cellHeight + line->y);
  if (window->clientHeight < height) gwWindowResize(window, window->clientWidth, height, nullptr);
}

void OwnedWindowFit(gwWindow* window) {
  const int bottom = window->y + window->outerHeight;
  if (bottom <= gwScreenHeight()) return;
  const int position[2] = {window->x, std::max(gwScreenHeight() - window->outerHeight, 0)};
  gwWindowResize(window, 0, 0, position);
}

void MainWindowBackgroundSet(gwWindow* window) { gwWindowSetBackground(window, PaintBackground, kBackgroundWord); }

// ---- Build -------------------------------------------------------------------------------------

int MainWindowBuild() {
  int width, height;
  ScreenFit(&width, &height);
  const int x = std::max((gwScreenWidth() - width) / 2, 0);
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwWindow* window = gwWindowCreate(x, 0, width, height, nullptr, nullptr, kMainStyle);
  if (!window) return 0;
  gMonitorApp.views[0].window = window;
  gMonitorWindows.mainWindow.store(window->hwnd);
  gwWidgetDumpTarget(window->hwnd);
  CloseSignalsTarget(window->hwnd);
  // The program's icon, on this window and on every window the program opens later.
  const std::vector<uint32_t> icon = ProgramIconImages();
  platSetProgramIcon(icon.data(), icon.size());
  window->onClose = MainWindowCloseQuery;
  window->onDestroy = MainWindowDestroyed;
  gwWindowSetBackground(window, PaintBackground, kBackgroundWord);
  if (!BuildColumn(window)) {
    MonitorMessageBox(window->hwnd, "Can`t init main ctrl", "ERROR", MB_ICONERROR);
    return 0;
  }
  gwPanelRequest request = {&gMonitorWindows.viewPanels[0], (intptr_t)&gMonitorApp.views[0], &kReceiveViewDesc,
                            gMonitorApp.columnWidth, 2.0f};
  if (!gwPanelCreate(window, &request))
    MonitorMessageBox(window->hwnd, "Cannot init wgt", "ERROR", MB_ICONERROR);
  CanReceiveSetNotifyHook(NotifyMainWindow);
  gwSetRefreshHook(MainWindowRefresh);
  gwWindowShow(window, kMainWindowTitle, 0);
  StatusBelowReceiveView(window);
  LogFileFailureNotify(LogFailureNotify);
  return 1;
}

// startup.cpp - entry, start-up and shutdown of the monitor.
//
//   Entry              MonitorMain and the place of the GUI phase
//   Start-up           MonitorStartup, CanDevicesInit
//   Shutdown           MonitorShutdown, MonitorPortsClose, MonitorDisplayLost, MonitorAppReset
//   Message hook       MonitorMessageBox
#include "app/core/startup.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "Common/clib/common_lib.h"
#include "Common/clib/cpu.h"
#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/core/log_file.h"
#include "app/core/monitor_app.h"
#include "app/core/port_attach.h"
#include "app/send/send_list.h"
#include "plat/instance_lock.h"

MonitorApp gMonitorApp;

constexpr int kTextBuffers = 4;

// Status level of a status line that shows a failure to open.
constexpr int kStatusReady = 0;
constexpr int kStatusCantOpen = 3;

// =============================================================================================
// Entry
// =============================================================================================

int MonitorMain(MonitorGuiPhaseFn guiPhase) {
  int lock = platInstanceLockTake();
  if (lock == PLAT_INSTANCE_OTHER) return 0;
  if (lock != PLAT_INSTANCE_FIRST) {
    // Not another instance: the lock file cannot be had at all, which the user must hear of.
    char text[kTextBufferSize + PATH_MAX];
    snprintf(text, sizeof text, "Can`t take the instance lock %s", platInstanceLockError());
    ClibSystemMessageBox(nullptr, text, "Error", MB_ICONERROR);
    return 1;
  }
  if (!MonitorStartup()) return 1;
  CpuLogInfo();
  if (guiPhase && !guiPhase()) {
    MonitorShutdown();
    return 1;
  }
  MonitorShutdown();
  return 0;
}

// =============================================================================================
// Start-up
// =============================================================================================

static void StartupFailed(const char* text) {
  ClibSystemMessageBox(nullptr, text, "Error", MB_ICONERROR);
  platInstanceLockRelease();
}

int MonitorStartup() {
  LogFileFailureHookInstall();
  if (ClibInit(LogFileOpen) != 0) {
    StartupFailed("Can`t init common lib...");
    return 0;
  }
  ClibSetMessageHook(MonitorMessageBox);
  MonitorApp* app = &gMonitorApp;
  app->textBlock = (char*)calloc(kTextBuffers, kTextBufferSize);
  if (!app->textBlock) {
    StartupFailed("Can`t alloc memory for text buffs...");
    return 0;
  }
  app->pathBuffer = app->textBlock;
  app->formatBuffer = app->textBlock + kTextBufferSize;
  app->titleBuffer = app->textBlock + 2 * kTextBufferSize;
  app->statusBuffer = app->textBlock + 3 * kTextBufferSize;
  app->statusBuffer[0] = 0;
  if (getcwd(app->pathBuffer, kTextBufferSize - 1)) {
    app->startDirectory = strdup(app->pathBuffer);
    if (!app->startDirectory) ReportError("syspath", CLIB_ERR_ALLOC);
  }
  CanDevicesInit();
  return 1;
}

// On a re-run (REINIT) the ports still hold their devices, and the card refuses a second open,
// so the enumeration's trial open would miss them and the slots would lose them: the ports let
// their devices go first, and attaching opens them again.
void CanDevicesInit() {
  MonitorApp* app = &gMonitorApp;
  for (PortSlot& slot : app->slots)
    if (slot.port.initialised) CanPortCloseDevice(&slot.port);
  if (!__CanDeviceEnum(&app->devices)) {
    snprintf(app->statusBuffer, kTextBufferSize, "%s", "Can`t open devices...");
    app->mainStatus.statusLevel = kStatusCantOpen;
    snprintf(app->mainStatus.detail, kTextBufferSize, "%s", "devices");  // the text's own detail
  }
  int active = CanPortsAttach(app);
  if (active > 0) {
    app->mainStatus.statusLevel = kStatusReady;
    app->mainStatus.detail[0] = 0;
    snprintf(app->statusBuffer, kTextBufferSize, "Can Devices %u, can cangui init %d", (unsigned)app->devices.count,
             active);
  }
}

// =============================================================================================
// Shutdown
// =============================================================================================

static void FreeString(char** s) {
  free(*s);
  *s = nullptr;
}

void MonitorShutdown() {
  MonitorApp* app = &gMonitorApp;
  FreeString(&app->startDirectory);
  FreeString(&app->lastOpenedScript);
  FreeString(&app->lastSavedScript);
  MonitorPortsClose();
  CanDeviceListClear(&app->devices);
  free(app->textBlock);
  app->textBlock = nullptr;
  LogMessage(nullptr);
  MonitorAppReset(app);
  // Last: until the ports and the log are closed, a second instance must not start on them.
  platInstanceLockRelease();
}

void MonitorPortsClose() {
  // The port first (it stops the list's run before it closes the card), then its list; a slot
  // closed already is left alone.
  for (PortSlot& slot : gMonitorApp.slots) {
    if (!slot.port.initialised) continue;
    CanPortDestroy(&slot.port);
    SendListDestroy(&slot.send);
  }
}

// The X server went away under the running program: the ports are closed as at EXIT, then
// the process ends (the platform layer ends it with 1). Nothing here may use the display.
void MonitorDisplayLost(const char* display) {
  LogMessage("Display %s lost: the X server went away; the ports are closed and the program ends", display);
  MonitorPortsClose();
  LogMessage("Ports closed after the display was lost: exit 1");
  platInstanceLockRelease();
}

void MonitorAppReset(MonitorApp* app) {
  app->setupWindow = nullptr;
  for (PortSlot& slot : app->slots) slot.marker = 0;
  app->setupStatus = MonitorStatus{};
  for (MonitorView& view : app->views) view = MonitorView{};
  app->mainStatus = MonitorStatus{};
  app->columnWidth = 0;
  app->startDirectory = app->lastOpenedScript = app->lastSavedScript = nullptr;
  app->messageBoxOpen = 0;
  CanDeviceListClear(&app->devices);
  app->textBlock = app->pathBuffer = app->formatBuffer = app->titleBuffer = app->statusBuffer = nullptr;
  memset(app->modulePath, 0, sizeof app->modulePath);
  memset(app->logName, 0, sizeof app->logName);
}

// =============================================================================================
// Message hook
// =============================================================================================

int MonitorMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  int wasOpen = gMonitorApp.messageBoxOpen;
  gMonitorApp.messageBoxOpen = 1;
  int result = ClibSystemMessageBox(owner, text, caption, type | MB_ICONQUESTION | MB_SETFOREGROUND);
  gMonitorApp.messageBoxOpen = wasOpen;
  return result;
}

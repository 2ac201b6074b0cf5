// startup.cpp - entry, start-up and shutdown of the monitor.
//
//   Entry              MonitorMain and the place of the GUI phase
//   Start-up           MonitorStartup, CanDevicesInit
//   Shutdown           MonitorShutdown
//   Message hook       MonitorMessageBox
#include "app/core/startup.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "Common/clib/common_lib.h"
#include "Common/clib/cpu.h"
#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/core/gui_phase.h"
#include "app/core/log_file.h"
#include "app/core/monitor_app.h"
#include "plat/instance_lock.h"

MonitorApp gMonitorApp;

char* pathBuffer;
char* formatBuffer;
char* titleBuffer;
char* statusBuffer;

constexpr int kTextBuffers = 4;
static char* gTextBlock;

// Status level of a status line that shows a failure to open.
constexpr int kStatusReady = 0;
constexpr int kStatusCantOpen = 3;

// =============================================================================================
// Entry
// =============================================================================================

int MonitorMain() {
  if (platInstanceLockTake() != PLAT_INSTANCE_FIRST) return 0;
  if (!MonitorStartup()) return 1;
  CpuLogInfo();
  if (!MonitorGuiPhase()) {
    MonitorShutdown();
    return 1;
  }
  LogViewerClose();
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
  if (ClibInit(LogFileOpen) != 0) {
    StartupFailed("Can`t init common lib...");
    return 0;
  }
  ClibSetMessageHook(MonitorMessageBox);
  gTextBlock = (char*)calloc(kTextBuffers, kTextBufferSize);
  if (!gTextBlock) {
    StartupFailed("Can`t alloc memory for text buffs...");
    return 0;
  }
  pathBuffer = gTextBlock;
  formatBuffer = gTextBlock + kTextBufferSize;
  titleBuffer = gTextBlock + 2 * kTextBufferSize;
  statusBuffer = gTextBlock + 3 * kTextBufferSize;
  statusBuffer[0] = 0;
  if (getcwd(pathBuffer, kTextBufferSize - 1)) {
    gMonitorApp.startDirectory = strdup(pathBuffer);
    if (!gMonitorApp.startDirectory) ReportError("syspath", CLIB_ERR_ALLOC);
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
    snprintf(statusBuffer, kTextBufferSize, "%s", "Can`t open devices...");
    app->mainStatus.statusLevel = kStatusCantOpen;
  }
  int active = CanPortsAttach(app);
  if (active > 0) {
    app->mainStatus.statusLevel = kStatusReady;
    snprintf(statusBuffer, kTextBufferSize, "Can Devices %u, can cangui init %d", (unsigned)app->devices.count,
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
  platInstanceLockRelease();
  for (PortSlot& slot : app->slots) CanPortDestroy(&slot.port);
  CanDeviceListClear(&app->devices);
  free(gTextBlock);
  gTextBlock = pathBuffer = formatBuffer = titleBuffer = statusBuffer = nullptr;
  LogMessage(nullptr);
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

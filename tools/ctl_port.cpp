// ctl_port.cpp - numeric options and opening a card port for torvikctl's commands.
#include "tools/ctl_port.h"

#include <stdio.h>
#include <stdlib.h>

#include "app/can/bus_state.h"
#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/log_file.h"
#include "tools/card_report.h"

// Turns command-line text into checked numbers and a card port number into an open, heap-allocated
// CanPort. Opening first finds the device serving the port, then initialises the object; receiving
// starts separately, so a command can set an observer in between. Failures are explained on
// standard error here, leaving callers to choose the exit code.
bool CtlParseNumber(const char* text, double max, double* out) {
  char* end = nullptr;
  double v = strtod(text, &end);
  // !(v >= 0) also rejects "nan", which strtod accepts and v < 0 would let through; "5x" fails
  // because *end is 'x'.
  if (!text[0] || *end || !(v >= 0) || v > max) return false;
  *out = v;
  return true;
}

static int DeviceForPort(uint32_t cardPort) {
  CanDeviceList list{};
  __CanDeviceEnum(&list);
  int device = -1;
  // Without a break, the last entry whose low 16 bits match wins; no match leaves -1.
  for (int i = 0; i < list.count; ++i)
    if ((list.entries[i].portNumber & 0xFFFF) == cardPort) device = list.entries[i].deviceNumber;
  CanDeviceListClear(&list);
  return device;
}

CanPort* CtlOpenCardPort(uint32_t cardPort) {
  int device = DeviceForPort(cardPort);
  if (device < 0) {
    fprintf(stderr, "torvikctl: no device serves card port %u (see %s)\n", (unsigned)cardPort, LogFileName());
    CtlReportOpenFailures();
    return nullptr;
  }
  CanPort* port = new CanPort{};
  if (!CanPortInit(port, device)) {
    fprintf(stderr, "torvikctl: card port %u does not open (see %s)\n", (unsigned)cardPort, LogFileName());
    CtlReportOpenFailures();
    CtlCloseCardPort(port);
    return nullptr;
  }
  return port;
}

void CtlCardOverruns(CanPort* port, char* text, size_t size) {
  uint64_t overruns = 0;
  if (CanPortOverruns(port, &overruns))
    snprintf(text, size, "%llu", (unsigned long long)overruns);
  else
    snprintf(text, size, "unknown");
}

bool CtlReceiveStart(CanPort* port) {
  // The port was opened for this command: what its card holds already is the command's.
  if (CanReceiveStartFrom(port, 0)) return true;
  fprintf(stderr, "torvikctl: receiving does not start on card port %u (see %s)\n", (unsigned)port->cardPort,
          LogFileName());
  return false;
}

void CtlReportBusState(uint16_t cardPort) {
  Ads841ControllerState c{};
  if (!Ads841ExtControllerState(cardPort, &c)) return;
  if (c.errorFrames == 0 && c.state == ADS841_STATE_ERROR_ACTIVE) return;
  fprintf(stderr, "bus %s tec %u rec %u error-frames %llu\n", BusStateName(c.state), (unsigned)c.tec, (unsigned)c.rec,
          (unsigned long long)c.errorFrames);
}

void CtlCloseCardPort(CanPort* port) {
  if (!port) return;
  CanPortDestroy(port);
  delete port;
}

// port.cpp - the port object: set-up, opening a device, the controller configuration
// sequence, single-setting changes, closing and destroying.
//
//   Library calls      the logged call table and the single-call operations
//   Lifecycle          CanPortInit, CanPortOpenDevice, CanPortConfigure, close, destroy
//   Setting changes    acceptance code and mask, interrupt mask, baud steps
//   Re-pointing        CanPortReopenForCardPort
#include "app/can/port.h"

#include <stdlib.h>
#include <string.h>

#include "Common/clib/common_lib.h"
#include "ads841/ads841.h"
#include "ads841/ads841_ext.h"
#include "ads841/bit_timing.h"
#include "Common/clib/guarded_call.h"
#include "app/can/device_enum.h"
#include "app/can/receive.h"

static uint16_t Handle(const CanPort* port) { return (uint16_t)port->cardPort; }

// =============================================================================================
// Library calls
// =============================================================================================

// The log texts of one library call: success, non-zero result, exception.
struct CanCallTexts {
  const char* ok;
  const char* error;
  const char* exception;
};

static const CanCallTexts kInitTexts = {"*** CANInit() OK!", "CANInit(): return error",
                                        "CANInit(): exception..."};
static const CanCallTexts kNormalTexts = {"*** CANSetNormal() OK!", "CANSetNormal(): return error",
                                          "CANSetNormal(): exception..."};
static const CanCallTexts kBaudTexts = {"*** CANSetBaudRate() OK!", "$CANSetBaud(): error!",
                                        "$CANSetBaud(): exception..."};
static const CanCallTexts kAcpTexts = {"*** CANSetAcp() OK", "*** CANSetAcp(): error!",
                                       "*** CANSetAcp(): exception..."};
static const CanCallTexts kOutCtrlTexts = {"*** CANSetOutCtrl() OK", "*** CANSetOutCtrl(): error!",
                                           "*** CANSetOutCtrl(): exception..."};

// Runs a library call under the guard and logs its outcome; 1 when it returned 0.
template <typename Call>
static int LoggedCall(const CanCallTexts& texts, Call call) {
  int rc = GuardedCall(call);
  if (rc == 0) {
    LogMessage("%s", texts.ok);
    return 1;
  }
  LogMessage("%s", rc == kGuardedCallException ? texts.exception : texts.error);
  return 0;
}

// A setting call on an active port: its threads are stopped first.
template <typename Call>
static int SettingCall(CanPort* port, const CanCallTexts& texts, Call call) {
  if (!port->active) return 0;
  CanPortStopThreads(port);
  return LoggedCall(texts, call);
}

int CanPortInitController(CanPort* port) {
  if (port->openState != kCanPortDeviceOpen) return 0;
  const CanPortSettings& w = port->working;
  int rc = GuardedCall([&] { return CANInit(Handle(port), w.busTiming0, w.busTiming1, w.interruptMask); });
  if (rc != 0) {
    LogMessage("%s", rc == kGuardedCallException ? kInitTexts.exception : kInitTexts.error);
    return 0;
  }
  port->current.busTiming0 = w.busTiming0;
  port->current.busTiming1 = w.busTiming1;
  port->current.interruptMask = w.interruptMask;
  LogMessage("%s", kInitTexts.ok);
  port->active = 1;
  return 1;
}

int CanPortSetNormal(CanPort* port) {
  return SettingCall(port, kNormalTexts, [&] { return CANSetNormal(Handle(port)); });
}

int CANSetBaudRate(CanPort* port, const CanPortSettings* settings) {
  CanPortSettings s = *settings;
  if (!SettingCall(port, kBaudTexts, [&] { return CANSetBaud(Handle(port), s.busTiming0, s.busTiming1); }))
    return 0;
  port->current.busTiming0 = s.busTiming0;
  port->current.busTiming1 = s.busTiming1;
  port->current.baudIndex = s.baudIndex;
  return 1;
}

int CanPortApplyAcp(CanPort* port, const CanPortSettings* settings) {
  CanPortSettings s = *settings;
  if (!SettingCall(port, kAcpTexts, [&] {
        return CANSetAcp(Handle(port), (uint8_t)s.acceptanceCode, (uint8_t)s.acceptanceMask);
      }))
    return 0;
  port->current.acceptanceCode = s.acceptanceCode;
  port->current.acceptanceMask = s.acceptanceMask;
  return 1;
}

int CanPortApplyOutCtrl(CanPort* port, const CanPortSettings* settings) {
  CanPortSettings s = *settings;
  if (!SettingCall(port, kOutCtrlTexts, [&] { return CANSetOutCtrl(Handle(port), s.outputControl); }))
    return 0;
  port->current.outputControl = s.outputControl;
  return 1;
}

// =============================================================================================
// Lifecycle
// =============================================================================================

void CanPortStopThreads(CanPort* port) {
  if (port->sender.stop) port->sender.stop(port->sender.user);
  CanReceiveStop(port);
}

// Everything back to zero; the locks are members and live as long as the port.
static void ClearPort(CanPort* port) {
  port->active = 0;
  port->openState = 0;
  port->deviceNumber = 0;
  port->cardPort = 0;
  port->hostId = 0;
  port->presetBaud = 0;
  port->current = CanPortSettings{};
  port->working = CanPortSettings{};
  CanReceiveReset(port);
  port->deviceName = nullptr;
}

int CanPortInit(CanPort* port, int deviceNumber) {
  if (!port->initialised) {
    ClearPort(port);
    CanPortDefaults(&port->working);
    port->initialised = 1;
    port->openState = kCanPortNoDevice;
  }
  if (CanPortOpenDevice(port, deviceNumber)) {
    CanPortConfigure(port);
    return 1;
  }
  CanPortDefaults(&port->current);
  return 0;
}

static void FreeDeviceName(CanPort* port) {
  free(port->deviceName);
  port->deviceName = nullptr;
}

int CanPortOpenDevice(CanPort* port, int deviceNumber) {
  if (port->openState == kCanPortDeviceOpen) {
    if (port->deviceNumber == deviceNumber) return 1;
    CanPortCloseDevice(port);
  }
  FreeDeviceName(port);
  char name[kCanDeviceNameSize];
  if (QueryConfigDeviceData(deviceNumber, name, sizeof(name))) {
    port->deviceName = strdup(name);
    if (!port->deviceName) ReportError("CanPortOpenDevice", CLIB_ERR_ALLOC);
    LogMessage("**** DevName [%s]", name);
  }
  uint16_t cardPort = 0, hostId = 0, presetBaud = 0;
  int rc = GuardedCall([&] { return CANPortOpen((uint16_t)deviceNumber, &cardPort, &hostId, &presetBaud); });
  if (rc == kGuardedCallException) {
    LogMessage("Error open device: CANPortOpen(): exception...");
    return 0;
  }
  if (rc != 0) {
    LogMessage("Error open device: CANPortOpen()");
    return 0;
  }
  port->deviceNumber = deviceNumber;
  port->cardPort = cardPort;
  port->hostId = hostId;
  port->presetBaud = presetBaud;
  port->openState = kCanPortDeviceOpen;
  LogMessage("*** DevNum = %u Port = %u HostID = %u BaudRate = 0x%X\n", (unsigned)deviceNumber,
             (unsigned)cardPort, (unsigned)hostId, (unsigned)presetBaud);
  return 1;
}

// Every step runs whatever the previous one gave.
int CanPortConfigure(CanPort* port) {
  CanPortStopThreads(port);
  CanPortInitController(port);
  CanPortSetNormal(port);
  CANSetBaudRate(port, &port->working);
  CanPortApplyAcp(port, &port->working);
  CanPortApplyOutCtrl(port, &port->working);
  CanPortSetNormal(port);
  return 1;
}

void CanPortCloseDevice(CanPort* port) {
  CanPortStopThreads(port);
  if (port->openState == kCanPortDeviceOpen) {
    uint16_t handle = Handle(port);
    int rc = GuardedCall([&] {
      CANReset(handle);
      CANPortClose(handle);
      return 0;
    });
    if (rc == kGuardedCallException) LogMessage("lib: exception...");
  }
  port->active = 0;
  port->openState = kCanPortNoDevice;
}

void CanPortDestroy(CanPort* port) {
  if (!port->initialised) return;
  CanPortCloseDevice(port);
  FreeDeviceName(port);
  CanReceiveJoin(port);
  port->initialised = 0;
}

// =============================================================================================
// Setting changes
// =============================================================================================

// New acceptance code or mask: rebuilt from the current settings, then CANSetNormal whatever
// CANSetAcp gave.
static int SetAcpField(CanPort* port, uint32_t CanPortSettings::*field, uint32_t value) {
  if (!port->active) return 0;
  CanPortStopThreads(port);
  port->working = port->current;
  port->working.*field = value & 0xFF;
  int result = CanPortApplyAcp(port, &port->working);
  CanPortSetNormal(port);
  return result;
}

int CanPortSetAcpCode(CanPort* port, uint32_t value) {
  return SetAcpField(port, &CanPortSettings::acceptanceCode, value);
}

int CanPortSetAcpMask(CanPort* port, uint32_t value) {
  return SetAcpField(port, &CanPortSettings::acceptanceMask, value);
}

int CanPortSetIntMask(CanPort* port, uint32_t value) {
  if (!port->active) return 0;
  CanPortStopThreads(port);
  port->working = port->current;
  port->working.interruptMask = (uint8_t)(value & 0x0F);
  CanPortConfigure(port);
  return 1;
}

// Steps from the working row, which keeps the new row even when the port is not active or
// the library refuses it: the next step goes on from there.
int CanPortStepBaud(CanPort* port, int up) {
  uint32_t index = port->working.baudIndex;
  if (up) {
    if (index >= (uint32_t)kBaudRows) return 0;
    ++index;
  } else {
    if (index == 0) return 0;
    --index;
  }
  if (!CanBaudFromIndex(&port->working, index)) return 0;
  if (!port->active) return 0;
  int result = CANSetBaudRate(port, &port->working);
  CanPortSetNormal(port);
  return result;
}

// =============================================================================================
// Re-pointing
// =============================================================================================

int CanPortReopenForCardPort(CanPort* port, uint32_t cardPort) {
  CanPortStopThreads(port);
  if (CanFindPortDevice(port, cardPort)) {
    CanPortConfigure(port);
    return 1;
  }
  LogMessage("Can`t find can port %u. [Use driver setup utility for set know device!]", (unsigned)cardPort);
  return 0;
}

uint32_t CanPortBitRate(const CanPort* port) {
  return Sja1000BitRate(port->current.busTiming0, port->current.busTiming1);
}

uint32_t CanPortDataBitRate(const CanPort* port) {
  Ads841ControllerState c{};
  return Ads841ExtControllerState((uint16_t)port->cardPort, &c) ? c.dataBitRate : 0;
}

bool CanPortOverruns(const CanPort* port, uint64_t* overruns) {
  Ads841PortCounters c{};
  if (!Ads841ExtPortCounters((uint16_t)port->cardPort, &c)) return false;
  *overruns = c.overruns;
  return true;
}

// device_enum.cpp - device enumeration from the registry, the "DeviceName" value of a device,
// and the search for the device that serves a card port.
//
//   Registry access    device key path, value read, subkey walk
//   Enumeration        __CanDeviceEnum, CanDeviceListClear
//   Queries            QueryConfigDeviceData, CanFindPortDevice
#include "app/can/device_enum.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/clib/common_lib.h"
#include "Common/clib/guarded_call.h"
#include "ads841/ads841.h"
#include "ads841/ads841_ext.h"
#include "app/can/port.h"
#include "plat/registry.h"

static const char kServiceKeyName[] = "ADSDAQ";
static const char kServiceKeyPath[] = "SYSTEM\\CurrentControlSet\\Services\\ADSDAQ";
static const char kDeviceValueName[] = "DeviceName";
constexpr int kDeviceNumberDigits = 3;
constexpr int kNumberTextMaxWidth = 9;
// Where the device number starts in a subkey name: after "Device".
constexpr size_t kDeviceNumberOffset = 6;
constexpr size_t kDeviceKeyPathSize = sizeof(kServiceKeyPath) + sizeof("\\Device") + kNumberTextMaxWidth;

// =============================================================================================
// Registry access
// =============================================================================================

// Writes number in decimal, right-aligned and zero-filled, in exactly width characters
// (plus the terminator). Fails for a width above 9 or a number with more digits than width.
static int NumberToText(int number, int width, char* out) {
  if (number < 0 || width > kNumberTextMaxWidth || width < 1) return 0;
  out[width] = 0;
  for (int i = width - 1; i >= 0; --i) {
    out[i] = (char)('0' + number % 10);
    number /= 10;
  }
  return number == 0;
}

// "SYSTEM\...\ADSDAQ\Device" + three digits; 0 when the number has no three-digit form.
static int DeviceKeyPath(int deviceNumber, char (&path)[kDeviceKeyPathSize]) {
  char digits[kNumberTextMaxWidth + 1];
  if (!NumberToText(deviceNumber, kDeviceNumberDigits, digits)) return 0;
  snprintf(path, sizeof(path), "%s\\Device%s", kServiceKeyPath, digits);
  return 1;
}

// Reads one string value of a device key; 1 on success.
static int ReadDeviceValue(int deviceNumber, const char* valueName, char* out, size_t size) {
  char path[kDeviceKeyPathSize];
  if (!DeviceKeyPath(deviceNumber, path)) return 0;
  PlatRegKey* key = nullptr;
  if (platRegOpenKey(nullptr, path, &key) != PLAT_REG_OK) return 0;
  int rc = platRegQueryString(key, valueName, out, size, nullptr);
  platRegCloseKey(key);
  return rc == PLAT_REG_OK;
}

// The number that starts after "Device" in a subkey name; reading stops at the first
// non-digit, no digits give 0. A number too large for three digits stays too large.
static int DeviceNumberFromName(const char* name) {
  if (strlen(name) < kDeviceNumberOffset) return 0;
  int number = 0;
  for (const char* c = name + kDeviceNumberOffset; *c >= '0' && *c <= '9'; ++c)
    if (number < 100000000) number = number * 10 + (*c - '0');
  return number;
}

// Walks the device subkeys of the open service key in registry order and calls
// visit(device number, "DeviceName") for each one whose name can be read, until visit
// returns false. The walk ends at the first index the registry does not deliver (no more
// subkeys, a name longer than the buffer, any error).
template <typename Visit>
static void WalkDevices(const PlatRegKey* service, Visit visit) {
  for (uint32_t index = 0;; ++index) {
    char subkey[kCanSubkeyNameSize];
    if (platRegEnumKey(service, index, subkey, sizeof(subkey)) != PLAT_REG_OK) return;
    if (strncmp(subkey, "De", 2) != 0) continue;
    int deviceNumber = DeviceNumberFromName(subkey);
    char deviceName[kCanDeviceNameSize] = "";
    if (!ReadDeviceValue(deviceNumber, kDeviceValueName, deviceName, sizeof(deviceName))) continue;
    if (!visit(deviceNumber, deviceName)) return;
  }
}

// Opens a device for a moment or for good; the three outputs are 0 unless the open succeeds.
struct TrialOpen {
  uint16_t port = 0;
  uint16_t hostId = 0;
  uint16_t presetBaud = 0;
};

static bool TryOpen(int deviceNumber, TrialOpen* out) {
  *out = TrialOpen{};
  return GuardedCall([&] {
           return CANPortOpen((uint16_t)deviceNumber, &out->port, &out->hostId, &out->presetBaud);
         }) == 0;
}

// =============================================================================================
// Enumeration
// =============================================================================================

void CanDeviceListClear(CanDeviceList* list) {
  for (CanDeviceInfo& entry : list->entries) {
    free(entry.name);
    entry = CanDeviceInfo{};
  }
  list->count = 0;
}

static char* DeviceListName(int deviceNumber, const char* deviceName) {
  char path[kDeviceKeyPathSize];
  DeviceKeyPath(deviceNumber, path);
  size_t size = strlen(path) + 1 + strlen(deviceName) + 1;
  char* name = (char*)malloc(size);
  if (!name) {
    ReportError("__CanDeviceEnum", CLIB_ERR_ALLOC);
    return nullptr;
  }
  snprintf(name, size, "%s:%s", path, deviceName);
  return name;
}

int __CanDeviceEnum(CanDeviceList* list) {
  CanDeviceListClear(list);
  // Read afresh: a re-enumeration (REINIT) is how devices registered since start-up are found.
  platRegistryReload();
  LogMessage("---------------------------\nFind Can Devices [max %d] Begin:", kCanDevicesMax);
  PlatRegKey* service = nullptr;
  if (platRegOpenKey(nullptr, kServiceKeyPath, &service) != PLAT_REG_OK) {
    LogMessage("*** Reg. key [%s] not exist... [use setup utility for set know device]",
               kServiceKeyName);
    return 0;
  }
  int count = 0;
  WalkDevices(service, [&](int deviceNumber, const char* deviceName) {
    TrialOpen opened;
    if (!TryOpen(deviceNumber, &opened)) return true;
    if (GuardedCall([&] { return CANPortClose(opened.port); }) == kGuardedCallException)
      LogMessage("__CanDeviceEnum():CANPortClose(): exception...");
    CanDeviceInfo& entry = list->entries[count++];
    entry.state = CAN_DEVICE_FREE;
    entry.deviceNumber = deviceNumber;
    entry.portNumber = opened.port;
    entry.hostId = opened.hostId;
    entry.name = DeviceListName(deviceNumber, deviceName);
    LogMessage("Find: DevName [%s]", entry.name ? entry.name : "");
    LogMessage("      DevNum = %u Port = %u HostID = %u", (unsigned)deviceNumber,
               (unsigned)entry.portNumber, (unsigned)entry.hostId);
    return count < kCanDevicesMax;
  });
  platRegCloseKey(service);
  list->count = count;
  LogMessage("---------------------------\nFind [%d] Can Devices End", count);
  // The card library's reasons for the devices that did not open, after the enumeration's own
  // lines (the walk itself skips them silently).
  Ads841ExtOpenFailures([](const char* line, void*) { LogMessage("%s", line); }, nullptr);
  return count != 0;
}

// =============================================================================================
// Queries
// =============================================================================================

int QueryConfigDeviceData(int deviceNumber, char* out, size_t size) {
  if (size) out[0] = 0;
  if (!ReadDeviceValue(deviceNumber, kDeviceValueName, out, size)) {
    if (size) out[0] = 0;
    LogMessage("QueryConfigDeviceData(): error");
    return 0;
  }
  return 1;
}

int CanFindPortDevice(CanPort* port, uint32_t cardPort) {
  bool deviceOpen = port->openState == kCanPortDeviceOpen;
  if (deviceOpen && port->cardPort == cardPort) return 1;
  PlatRegKey* service = nullptr;
  if (platRegOpenKey(nullptr, kServiceKeyPath, &service) != PLAT_REG_OK) {
    LogMessage("RegOpenKeyEx(): error");
    return 0;
  }
  int found = 0;
  WalkDevices(service, [&](int deviceNumber, const char* deviceName) {
    if (deviceOpen && deviceNumber == port->deviceNumber) return true;
    TrialOpen opened;
    if (!TryOpen(deviceNumber, &opened)) return true;
    if (opened.port != cardPort) {
      GuardedCall([&] { return CANPortClose(opened.port); });
      return true;
    }
    CanPortCloseDevice(port);
    free(port->deviceName);
    port->deviceName = strdup(deviceName);
    if (!port->deviceName) ReportError("CanFindPortDevice", CLIB_ERR_ALLOC);
    LogMessage("**** DevName [%s]", deviceName);
    port->deviceNumber = deviceNumber;
    port->cardPort = opened.port;
    port->hostId = opened.hostId;
    port->presetBaud = opened.presetBaud;
    port->openState = kCanPortDeviceOpen;
    LogMessage("**** DevNum = %u Port = %u HostID = %u BaudRate = 0x%X\n", (unsigned)deviceNumber,
               (unsigned)opened.port, (unsigned)opened.hostId, (unsigned)opened.presetBaud);
    found = 1;
    return false;
  });
  platRegCloseKey(service);
  return found;
}

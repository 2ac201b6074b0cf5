// device_enum.h - the CAN devices that the card driver registered: the device list filled at
// start-up and on REINIT, the "DeviceName" of a device, and the search for the device that
// serves a given card port.
//
// Devices are the subkeys of the driver's service key whose names begin with "De"; the device
// number is read from the name after "Device", and the device's values live in the key
// "Device" + the number in three digits (a subkey Device3 leads to Device003). Only the
// registry is read, never written.
//
// Leaves out: configuring an adopted device (the port object does that, port.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct CanPort;

constexpr int kCanDevicesMax = 4;
constexpr size_t kCanDeviceNameSize = 60;  // "DeviceName" buffer, terminator included
constexpr size_t kCanSubkeyNameSize = 80;  // subkey name buffer, terminator included

enum : int {
  CAN_DEVICE_EMPTY = 0,
  CAN_DEVICE_TAKEN = 1,  // taken by a port slot
  CAN_DEVICE_FREE = 2,   // found and free
};

struct CanDeviceInfo {
  int state;
  int deviceNumber;
  uint32_t portNumber;  // low 16 bits: the card port number CANPortOpen reported
  uint16_t hostId;
  char* name;  // device key path + ":" + "DeviceName"
};

struct CanDeviceList {
  int count;
  CanDeviceInfo entries[kCanDevicesMax];
};

// Fills the list with up to four devices that open; 1 if at least one was recorded.
int __CanDeviceEnum(CanDeviceList* list);
// Frees every name and clears the list.
void CanDeviceListClear(CanDeviceList* list);
// The "DeviceName" value of a device into out; 0 with an empty text and a log line on failure.
int QueryConfigDeviceData(int deviceNumber, char* out, size_t size);
// 1 when the port now has a device open whose card port number is cardPort.
int CanFindPortDevice(CanPort* port, uint32_t cardPort);

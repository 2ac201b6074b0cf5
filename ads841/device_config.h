// device_config.h - one registered device as the card library reads it from the registry:
// key SYSTEM\CurrentControlSet\Services\ADSDAQ\DeviceNNN (NNN = the device number, three
// digits at least).
//
// Values: "Port", "HostID", "Baud" (dwords, 16 bits used; "Port" is required), "Backend"
// ("sim" when missing, or "socketcan"), "Bus" (simulated bus name, "default" when missing),
// "Interface" (SocketCAN interface), "Generator" (traffic source of the simulated bus),
// "DataBaud" (dword: the simulated card's FD data bit rate in bit/s, which
// ads841ControllerState reports; 0 when missing).
#pragma once

#include <stdint.h>

#include <string>

struct DeviceConfig {
  uint16_t device;
  uint16_t port;
  uint16_t hostId;
  uint16_t presetBaud;
  uint32_t dataBaud;
  std::string backend;
  std::string bus;
  std::string interfaceName;
  std::string generator;
};

// The registry key of device.
std::string DeviceKeyPath(uint16_t device);

// Fills config from the registry; 0 or ADS841_ERR_NO_DEVICE (missing key, missing or
// out-of-range "Port", out-of-range "HostID"/"Baud", value of the wrong type) with *why saying
// which value and why ("\"Port\"=70000: out of range 0..65535").
int DeviceConfigRead(uint16_t device, DeviceConfig* config, std::string* why);

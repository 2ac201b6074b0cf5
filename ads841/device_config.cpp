// device_config.cpp - reads a device's registry values.
#include "ads841/device_config.h"

#include <stdio.h>

#include "ads841/card_errors.h"
#include "plat/registry.h"

namespace {

const char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\ADSDAQ";
const char kDefaultBackend[] = "sim";
const char kDefaultBus[] = "default";
const size_t kMaxText = 512;

struct KeyHandle {
  PlatRegKey* key = nullptr;
  ~KeyHandle() { platRegCloseKey(key); }
};

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

// A missing value leaves *out as it was; a present one must be a dword.
bool ReadDword(const PlatRegKey* key, const char* name, bool required, uint32_t* out,
               std::string* why) {
  uint32_t value = 0;
  int rc = platRegQueryDword(key, name, &value);
  if (rc == PLAT_REG_NOT_FOUND) {
    if (required) *why = Quoted(name) + ": missing";
    return !required;
  }
  if (rc != PLAT_REG_OK) {
    *why = Quoted(name) + ": not a dword value";
    return false;
  }
  *out = value;
  return true;
}

// As ReadDword, for a value of 16 bits.
bool ReadWord(const PlatRegKey* key, const char* name, bool required, uint16_t* out,
              std::string* why) {
  uint32_t value = *out;
  if (!ReadDword(key, name, required, &value, why)) return false;
  if (value > 0xFFFF) {
    *why = Quoted(name) + "=" + std::to_string(value) + ": out of range 0..65535";
    return false;
  }
  *out = static_cast<uint16_t>(value);
  return true;
}

bool ReadText(const PlatRegKey* key, const char* name, std::string* out, std::string* why) {
  char text[kMaxText];
  int rc = platRegQueryString(key, name, text, sizeof(text), nullptr);
  if (rc == PLAT_REG_NOT_FOUND) return true;
  if (rc != PLAT_REG_OK) {
    *why = Quoted(name) + (rc == PLAT_REG_MORE_DATA ? ": longer than 511 characters"
                                                    : ": not a string value");
    return false;
  }
  *out = text;
  return true;
}

}  // namespace

std::string DeviceKeyPath(uint16_t device) {
  char path[sizeof(kServiceKey) + 16];
  snprintf(path, sizeof(path), "%s\\Device%03u", kServiceKey, static_cast<unsigned>(device));
  return path;
}

int DeviceConfigRead(uint16_t device, DeviceConfig* config, std::string* why) {
  KeyHandle key;
  if (platRegOpenKey(nullptr, DeviceKeyPath(device).c_str(), &key.key) != PLAT_REG_OK) {
    *why = "no such registry key";
    return ADS841_ERR_NO_DEVICE;
  }
  *config = DeviceConfig{device, 0, 0, 0, 0, kDefaultBackend, kDefaultBus, {}, {}};
  bool ok = ReadWord(key.key, "Port", true, &config->port, why) &&
            ReadWord(key.key, "HostID", false, &config->hostId, why) &&
            ReadWord(key.key, "Baud", false, &config->presetBaud, why) &&
            ReadDword(key.key, "DataBaud", false, &config->dataBaud, why) &&
            ReadText(key.key, "Backend", &config->backend, why) &&
            ReadText(key.key, "Bus", &config->bus, why) &&
            ReadText(key.key, "Interface", &config->interfaceName, why) &&
            ReadText(key.key, "Generator", &config->generator, why);
  return ok ? 0 : ADS841_ERR_NO_DEVICE;
}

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

// A missing value leaves *out as it was; a present one must be a dword of 16 bits.
bool ReadWord(const PlatRegKey* key, const char* name, bool required, uint16_t* out) {
  uint32_t value = 0;
  int rc = platRegQueryDword(key, name, &value);
  if (rc == PLAT_REG_NOT_FOUND) return !required;
  if (rc != PLAT_REG_OK || value > 0xFFFF) return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

bool ReadText(const PlatRegKey* key, const char* name, std::string* out) {
  char text[kMaxText];
  int rc = platRegQueryString(key, name, text, sizeof(text), nullptr);
  if (rc == PLAT_REG_NOT_FOUND) return true;
  if (rc != PLAT_REG_OK) return false;
  *out = text;
  return true;
}

}  // namespace

int DeviceConfigRead(uint16_t device, DeviceConfig* config) {
  char path[sizeof(kServiceKey) + 16];
  snprintf(path, sizeof(path), "%s\\Device%03u", kServiceKey, static_cast<unsigned>(device));
  KeyHandle key;
  if (platRegOpenKey(nullptr, path, &key.key) != PLAT_REG_OK) return ADS841_ERR_NO_DEVICE;
  *config = DeviceConfig{device, 0, 0, 0, kDefaultBackend, kDefaultBus, {}, {}};
  bool ok = ReadWord(key.key, "Port", true, &config->port) &&
            ReadWord(key.key, "HostID", false, &config->hostId) &&
            ReadWord(key.key, "Baud", false, &config->presetBaud) &&
            ReadText(key.key, "Backend", &config->backend) &&
            ReadText(key.key, "Bus", &config->bus) &&
            ReadText(key.key, "Interface", &config->interfaceName) &&
            ReadText(key.key, "Generator", &config->generator);
  return ok ? 0 : ADS841_ERR_NO_DEVICE;
}

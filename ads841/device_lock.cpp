// device_lock.cpp - held devices and card ports as held names (card_names.h).
#include "ads841/device_lock.h"

#include "ads841/card_errors.h"
#include "ads841/card_names.h"
#include "ads841/card_state.h"

namespace {

std::string InUseName(const std::string& name) { return "in-use/" + name; }

// Whether the holder of name (under prefix) has marked it in use.
bool MarkedInUse(const std::string& prefix, const std::string& name) {
  return CardNameMarked(prefix + InUseName(name));
}

// Takes the in-use mark of name into *held unless it is there already.
void Mark(const std::string& prefix, const std::string& name, CardName* held) {
  if (*held != kNoCardName) return;
  std::string why;
  CardNameClaim(prefix + InUseName(name), true, "", held, &why);
}

std::string DeviceName(uint16_t device) { return "device/" + std::to_string(device); }
std::string PortName(uint16_t port) { return "port/" + std::to_string(port); }

}  // namespace

int DeviceLockTake(uint16_t device, uint16_t port, std::string* why, bool* notInUse) {
  *notInUse = false;
  const std::string prefix = CardNamePrefix(why);
  if (prefix.empty()) return ADS841_ERR_IO;
  DeviceClaims& c = Card().claims;
  std::lock_guard<std::mutex> guard(c.lock);
  CardName deviceHeld, portHeld;
  int rc = CardNameClaim(prefix + DeviceName(device), false, "device open in another process", &deviceHeld, why);
  if (rc != 0) {
    *notInUse = rc == ADS841_ERR_BUSY && !MarkedInUse(prefix, DeviceName(device));
    return rc;
  }
  rc = CardNameClaim(prefix + PortName(port), false, "card port open in another process", &portHeld, why);
  if (rc != 0) {
    CardNameRelease(deviceHeld);
    *notInUse = rc == ADS841_ERR_BUSY && !MarkedInUse(prefix, PortName(port));
    return rc;
  }
  HeldNames& h = c.held[{device, port}];
  h = HeldNames{};
  h.prefix = prefix;
  h.device = deviceHeld;
  h.port = portHeld;
  return 0;
}

// A mark that could not be bound (its name still held for a moment by a holder that is just
// closing) is tried again at the next setting call.
void DeviceLockMarkInUse(uint16_t device, uint16_t port) {
  DeviceClaims& c = Card().claims;
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.held.find({device, port});
  if (it == c.held.end()) return;
  HeldNames& h = it->second;
  Mark(h.prefix, DeviceName(device), &h.deviceInUse);
  Mark(h.prefix, PortName(port), &h.portInUse);
}

// The marks go first: a process that takes the names next must find them free to mark its own.
void DeviceLockRelease(uint16_t device, uint16_t port) {
  DeviceClaims& c = Card().claims;
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.held.find({device, port});
  if (it == c.held.end()) return;
  CardNameRelease(it->second.deviceInUse);
  CardNameRelease(it->second.portInUse);
  CardNameRelease(it->second.device);
  CardNameRelease(it->second.port);
  c.held.erase(it);
}

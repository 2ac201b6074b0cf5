// card.cpp - the ten calls of the card interface: the table of open ports, the controller's
// state machine, and the hand-over to the port's backend.
//
//   1. Open ports
//   2. Controller state machine
//   3. The ten calls
//
// Lock order: the table lock may be held while a backend takes its own locks (opening), never
// the other way round. A port's register lock is taken without the table lock.
#include "ads841/card.h"

#include <string.h>
#include <strings.h>

#include <map>
#include <string>

#include "ads841/ads841.h"
#include "ads841/card_errors.h"
#include "ads841/fault.h"

namespace {

// ---- 1. Open ports -------------------------------------------------------------------------

const CardBackend* const kBackends[] = {&kSimBackend, &kSocketCanBackend};

struct PortTable {
  std::mutex lock;
  std::map<uint16_t, std::shared_ptr<OpenPort>> byPort;
};

PortTable& Ports() {
  static PortTable table;
  return table;
}

const CardBackend* FindBackend(const std::string& name) {
  for (const CardBackend* b : kBackends) {
    if (strcasecmp(b->name, name.c_str()) == 0) return b;
  }
  return nullptr;
}

// Takes the port out of the table and off its bus; its record goes when the last call on it
// returns.
int ClosePort(uint16_t port) {
  std::shared_ptr<OpenPort> p;
  {
    PortTable& t = Ports();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.byPort.find(port);
    if (it == t.byPort.end()) return ADS841_ERR_NOT_OPEN;
    p = it->second;
    t.byPort.erase(it);
  }
  p->backend->close(p->state);
  return 0;
}

// ---- 2. Controller state machine -----------------------------------------------------------

// Runs change on a copy of the port's registers and hands the result to the backend; the
// registers change only when the backend takes them. Returns the first failure.
template <typename Change>
int ChangeRegs(uint16_t port, Change change) {
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  std::lock_guard<std::mutex> guard(p->regsLock);
  ControllerRegs next = p->regs;
  if (int rc = change(next)) return rc;
  if (int rc = p->backend->apply(p->state, next)) return rc;
  p->regs = next;
  return 0;
}

}  // namespace

std::shared_ptr<OpenPort> CardFindPort(uint16_t port) {
  PortTable& t = Ports();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.byPort.find(port);
  return it == t.byPort.end() ? nullptr : it->second;
}

void CardCloseAll() {
  std::map<uint16_t, std::shared_ptr<OpenPort>> all;
  {
    PortTable& t = Ports();
    std::lock_guard<std::mutex> guard(t.lock);
    all.swap(t.byPort);
  }
  for (auto& entry : all) entry.second->backend->close(entry.second->state);
}

// ---- 3. The ten calls ----------------------------------------------------------------------

extern "C" {

int CANPortOpen(uint16_t device, uint16_t* port, uint16_t* hostId, uint16_t* presetBaud) {
  if (int rc = FaultCheck(CardCall::PortOpen)) return rc;
  if (!port || !hostId || !presetBaud) return ADS841_ERR_ARGUMENT;
  DeviceConfig config;
  if (int rc = DeviceConfigRead(device, &config)) return rc;
  const CardBackend* backend = FindBackend(config.backend);
  if (!backend) return ADS841_ERR_NO_DEVICE;
  PortTable& t = Ports();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const auto& entry : t.byPort) {
    if (entry.second->device == device) return ADS841_ERR_BUSY;
  }
  if (t.byPort.count(config.port)) return ADS841_ERR_BUSY;
  void* state = nullptr;
  if (int rc = backend->open(config, &state)) return rc;
  t.byPort[config.port] = std::make_shared<OpenPort>(backend, state, device, config.port);
  *port = config.port;
  *hostId = config.hostId;
  *presetBaud = config.presetBaud;
  return 0;
}

int CANPortClose(uint16_t port) {
  if (int rc = FaultCheck(CardCall::PortClose)) return rc;
  return ClosePort(port);
}

int CANReset(uint16_t port) {
  if (int rc = FaultCheck(CardCall::Reset)) return rc;
  return ChangeRegs(port, [](ControllerRegs& r) {
    r.initialised = false;
    r.operating = false;
    return 0;
  });
}

int CANInit(uint16_t port, uint16_t btr0, uint16_t btr1, uint8_t intMask) {
  if (int rc = FaultCheck(CardCall::Init)) return rc;
  return ChangeRegs(port, [&](ControllerRegs& r) {
    r.initialised = true;
    r.operating = false;
    r.btr0 = btr0;
    r.btr1 = btr1;
    r.intMask = intMask;
    return 0;
  });
}

int CANSetBaud(uint16_t port, uint16_t btr0, uint16_t btr1) {
  if (int rc = FaultCheck(CardCall::SetBaud)) return rc;
  return ChangeRegs(port, [&](ControllerRegs& r) {
    r.operating = false;
    r.btr0 = btr0;
    r.btr1 = btr1;
    return 0;
  });
}

int CANSetAcp(uint16_t port, uint8_t code, uint8_t mask) {
  if (int rc = FaultCheck(CardCall::SetAcp)) return rc;
  return ChangeRegs(port, [&](ControllerRegs& r) {
    r.operating = false;
    r.acpCode = code;
    r.acpMask = mask;
    return 0;
  });
}

int CANSetOutCtrl(uint16_t port, uint16_t outCtrl) {
  if (int rc = FaultCheck(CardCall::SetOutCtrl)) return rc;
  return ChangeRegs(port, [&](ControllerRegs& r) {
    r.operating = false;
    r.outCtrl = outCtrl;
    return 0;
  });
}

int CANSetNormal(uint16_t port) {
  if (int rc = FaultCheck(CardCall::SetNormal)) return rc;
  return ChangeRegs(port, [](ControllerRegs& r) {
    if (!r.initialised) return static_cast<int>(ADS841_ERR_STATE);
    r.operating = true;
    return 0;
  });
}

int CANSendMsg(uint16_t port, const uint8_t* msg, uint32_t wait) {
  if (int rc = FaultCheck(CardCall::SendMsg)) return rc;
  if (!msg) return ADS841_ERR_ARGUMENT;
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  return p->backend->send(p->state, msg, wait);
}

int CANQueryMsg(uint16_t port, uint8_t* ready, uint8_t* msg) {
  if (int rc = FaultCheck(CardCall::QueryMsg)) return rc;
  if (!ready || !msg) return ADS841_ERR_ARGUMENT;
  *ready = 0;
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  return p->backend->query(p->state, ready, msg);
}

}  // extern "C"

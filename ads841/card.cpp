// card.cpp - the ten calls of the card interface: the table of open ports, the controller's
// state machine, and the hand-over to the port's backend; and the timed query, the port
// counters, the skipped frames, the frame calls and the controller state of the extension calls
// (ads841_ext.h). The backends carry frame records; the ten calls pack and unpack the 10-byte
// image here, and CANQueryMsg passes over the frames the image cannot hold.
//
//   1. Open ports
//   2. Controller state machine
//   3. Frames and the image
//   4. The ten calls and the extension calls
//
// A device is held by one process at a time: within the process the table says so, across
// processes the device lock (device_lock.h). A failed open leaves its reason for
// ads841OpenFailures.
//
// Lock order: the table lock may be held while a backend or the device lock takes its own locks
// (opening), never the other way round. A port's register lock is taken without the table lock.
#include "ads841/card.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

#include <chrono>
#include <string>
#include <thread>

#include "ads841/ads841.h"
#include "ads841/card_errors.h"
#include "ads841/card_state.h"
#include "ads841/device_lock.h"
#include "ads841/fault.h"
#include "ads841/msg_image.h"
#include "ads841/open_failures.h"

namespace {

// ---- 1. Open ports -------------------------------------------------------------------------

const CardBackend* const kBackends[] = {&kSimBackend, &kSocketCanBackend};

const CardBackend* FindBackend(const std::string& name) {
  for (const CardBackend* b : kBackends) {
    if (strcasecmp(b->name, name.c_str()) == 0) return b;
  }
  return nullptr;
}

// The reason for a failed backend open that left no account of its own (the SocketCAN
// backend): the interface value and what the result code means; error is errno as the open
// left it.
std::string BackendFailure(const DeviceConfig& config, int rc, int error) {
  std::string value = OpenFailureStringValue("Interface", config.interfaceName);
  switch (rc) {
    case ADS841_ERR_NO_DEVICE:
      return value + (config.interfaceName.empty() ? ": missing" : ": no such CAN interface");
    case ADS841_ERR_IO:
      return value + ": the system refused a CAN socket: " + strerror(error);
    default:
      return value + ": open failed with code " + std::to_string(rc);
  }
}

// Takes the port out of the table and off its bus; its record goes when the last call on it
// returns.
int ClosePort(uint16_t port) {
  std::shared_ptr<OpenPort> p;
  {
    PortTable& t = Card().ports;
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.byPort.find(port);
    if (it == t.byPort.end()) return ADS841_ERR_NOT_OPEN;
    p = it->second;
    t.byPort.erase(it);
  }
  p->backend->close(p->state);
  DeviceLockRelease(p->device, p->port);
  return 0;
}

// Opens device with its backend and enters it into the table, unless it or its card port is
// open already; never waits. 0, or the failure with *why, and *notInUse as DeviceLockTake gives
// it.
int EnterPort(uint16_t device, const DeviceConfig& config, const CardBackend* backend,
              std::shared_ptr<OpenPort>* opened, std::string* why, bool* notInUse) {
  const std::string portValue = "\"Port\"=" + std::to_string(config.port);
  PortTable& t = Card().ports;
  std::lock_guard<std::mutex> guard(t.lock);
  for (const auto& entry : t.byPort) {
    if (entry.second->device == device) {
      *why = portValue + ": device open already";
      return ADS841_ERR_BUSY;
    }
  }
  if (t.byPort.count(config.port)) {
    *why = portValue + ": card port open already by another device";
    return ADS841_ERR_BUSY;
  }
  std::string held;
  if (int rc = DeviceLockTake(device, config.port, &held, notInUse)) {
    *why = portValue + ": " + held;
    return rc;
  }
  void* state = nullptr;
  OpenFailureTakeExplanation();
  if (int rc = backend->open(config, &state)) {
    int error = errno;
    DeviceLockRelease(device, config.port);
    *why = OpenFailureTakeExplanation();
    if (why->empty()) *why = BackendFailure(config, rc, error);
    return rc;
  }
  *opened = std::make_shared<OpenPort>(backend, state, device, config.port, config.hostId,
                                       config.presetBaud);
  t.byPort[config.port] = *opened;
  return 0;
}

// Opens device. 0, or the failure with *why: the registry value at fault and the reason, as a
// line of ads841OpenFailures shows them. Another process's open that has not set the device up
// is likely a trial open about to close: it is waited for (device_lock.h), polling without the
// table lock, so that this process's ports go on meanwhile.
int OpenPortOf(uint16_t device, std::shared_ptr<OpenPort>* opened, std::string* why) {
  DeviceConfig config;
  if (int rc = DeviceConfigRead(device, &config, why)) return rc;
  const CardBackend* backend = FindBackend(config.backend);
  if (!backend) {
    *why = OpenFailureStringValue("Backend", config.backend) + ": unknown backend (sim, socketcan)";
    return ADS841_ERR_NO_DEVICE;
  }
  const auto giveUp = std::chrono::steady_clock::now() + kTrialOpenWait;
  for (;;) {
    bool notInUse = false;
    int rc = EnterPort(device, config, backend, opened, why, &notInUse);
    if (!notInUse || std::chrono::steady_clock::now() >= giveUp) return rc;
    std::this_thread::sleep_for(kTrialOpenPoll);
  }
}

// ---- 2. Controller state machine -----------------------------------------------------------

// Runs change on a copy of the port's registers and hands the result to the backend; the
// registers change only when the backend takes them. Returns the first failure. A setting call
// marks the device in use for other processes' opens.
template <typename Change>
int ChangeRegs(uint16_t port, Change change) {
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  DeviceLockMarkInUse(p->device, p->port);
  std::lock_guard<std::mutex> guard(p->regsLock);
  ControllerRegs next = p->regs;
  if (int rc = change(next)) return rc;
  if (int rc = p->backend->apply(p->state, next)) return rc;
  p->regs = next;
  return 0;
}

// ---- 3. Frames and the image ---------------------------------------------------------------

void CountSkipped(OpenPort& p, const Ads841Frame& f) {
  std::atomic<uint64_t>& counter = (f.flags & ADS841_FRAME_ERROR) ? p.skippedError
                                   : (f.flags & ADS841_FRAME_FD)  ? p.skippedFd
                                                                  : p.skippedExtended;
  counter.fetch_add(1, std::memory_order_relaxed);
}

// The oldest queued frame that the image can hold, as an image; the others on the way are
// passed over and counted.
int QueryImage(uint16_t port, uint8_t* ready, uint8_t* msg, uint64_t* timeUs) {
  if (int rc = FaultCheck(CardCall::QueryMsg)) return rc;
  if (!ready || !msg || !timeUs) return ADS841_ERR_ARGUMENT;
  *ready = 0;
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  Ads841Frame frame;
  for (;;) {
    if (int rc = p->backend->query(p->state, ready, &frame)) return rc;
    if (!*ready) return 0;
    if (MsgImageHolds(frame)) break;
    *ready = 0;
    CountSkipped(*p, frame);
  }
  MsgImageFromFrame(frame, msg);
  *timeUs = frame.timeUs;
  return 0;
}

int SendFrame(uint16_t port, const Ads841Frame& frame, uint32_t wait) {
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  return p->backend->send(p->state, frame, wait);
}

}  // namespace

std::shared_ptr<OpenPort> CardFindPort(uint16_t port) {
  PortTable& t = Card().ports;
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.byPort.find(port);
  return it == t.byPort.end() ? nullptr : it->second;
}

void CardCloseAll() {
  std::map<uint16_t, std::shared_ptr<OpenPort>> all;
  {
    PortTable& t = Card().ports;
    std::lock_guard<std::mutex> guard(t.lock);
    all.swap(t.byPort);
  }
  for (auto& entry : all) {
    entry.second->backend->close(entry.second->state);
    DeviceLockRelease(entry.second->device, entry.second->port);
  }
}

// ---- 4. The ten calls and the extension calls ----------------------------------------------

extern "C" {

int CANPortOpen(uint16_t device, uint16_t* port, uint16_t* hostId, uint16_t* presetBaud) {
  if (int rc = FaultCheck(CardCall::PortOpen)) return rc;
  if (!port || !hostId || !presetBaud) return ADS841_ERR_ARGUMENT;
  std::string why;
  std::shared_ptr<OpenPort> p;
  if (int rc = OpenPortOf(device, &p, &why)) {
    OpenFailureRecord(device, why);
    return rc;
  }
  OpenFailureClear(device);
  *port = p->port;
  *hostId = p->hostId;
  *presetBaud = p->presetBaud;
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
  Ads841Frame frame;
  MsgImageToFrame(msg, &frame);
  return SendFrame(port, frame, wait);
}

int CANQueryMsg(uint16_t port, uint8_t* ready, uint8_t* msg) {
  uint64_t timeUs = 0;
  return QueryImage(port, ready, msg, &timeUs);
}

int ads841QueryMsgTimed(uint16_t port, uint8_t* ready, uint8_t* msg, uint64_t* timeUs) {
  return QueryImage(port, ready, msg, timeUs);
}

int ads841QueryFrame(uint16_t port, uint8_t* ready, Ads841Frame* frame) {
  if (int rc = FaultCheck(CardCall::QueryMsg)) return rc;
  if (!ready || !frame) return ADS841_ERR_ARGUMENT;
  *ready = 0;
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  return p->backend->query(p->state, ready, frame);
}

int ads841SendFrame(uint16_t port, const Ads841Frame* frame, uint32_t wait) {
  if (int rc = FaultCheck(CardCall::SendMsg)) return rc;
  if (!frame || !Ads841FrameSendable(*frame)) return ADS841_ERR_ARGUMENT;
  Ads841Frame sent = *frame;
  sent.timeUs = 0;
  sent.reserved = 0;
  if (!(sent.flags & ADS841_FRAME_REMOTE)) {
    memset(sent.data + sent.len, 0, sizeof(sent.data) - sent.len);
  } else {
    memset(sent.data, 0, sizeof(sent.data));
  }
  return SendFrame(port, sent, wait);
}

int ads841PortCounters(uint16_t port, Ads841PortCounters* counters) {
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p || !counters) return ADS841_ERR_NOT_OPEN;
  return p->backend->counters(p->state, counters);
}

int ads841SkippedFrames(uint16_t port, Ads841SkippedFrames* skipped) {
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p || !skipped) return ADS841_ERR_NOT_OPEN;
  skipped->extended = p->skippedExtended.load(std::memory_order_relaxed);
  skipped->error = p->skippedError.load(std::memory_order_relaxed);
  skipped->fd = p->skippedFd.load(std::memory_order_relaxed);
  return 0;
}

int ads841ControllerState(uint16_t port, Ads841ControllerState* state) {
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  if (!p || !state) return ADS841_ERR_NOT_OPEN;
  return p->backend->controller(p->state, state);
}

}  // extern "C"

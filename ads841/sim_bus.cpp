// sim_bus.cpp - the simulated card: this process's buses, ports, delivery, and the bus's
// traffic generator.
//
//   1. Records and the bus directory
//   2. Delivery of one frame and the controllers' error reports
//   3. Backend table
//   4. Test controls
//
// Everything of a bus and of its ports (the port table, every port's registers, queue and
// counters) lives in the bus's shared segment under its one lock (shared_bus.h); this
// process's own records of the bus (its generator, its count of ports) are kept under the same
// lock. Sends, polls and generators of all processes therefore see one order of events, which
// is what keeps each sender's frames in order. A generator is stopped (its thread joined) only
// with no bus lock held, since its thread takes the bus lock.
#include "ads841/sim_bus.h"

#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ads841/ads841.h"
#include "ads841/backend.h"
#include "ads841/card_errors.h"
#include "ads841/card_state.h"
#include "ads841/fault_confinement.h"
#include "ads841/generator.h"
#include "ads841/open_failures.h"
#include "ads841/shared_bus.h"
#include "plat/clock.h"

// ---- 1. Records and the bus directory ------------------------------------------------------

// This process on one bus. It leaves the bus when the last record that uses it goes.
struct SimBus {
  SharedBus share;
  // Under the bus lock:
  Generator* generator = nullptr;  // the generator this process runs on the bus
  bool generatorOfPorts = false;   // came with a device's "Generator": ends with our last port
  int ports = 0;                   // our open ports on the bus

  ~SimBus() {
    GeneratorStop(generator);
    SharedBusLeave(&share);
  }
};

namespace {

struct SimPort {
  std::shared_ptr<SimBus> bus;
  uint32_t slot = 0;
  uint64_t openId = 0;
  uint32_t dataBaud = 0;  // the device's "DataBaud"
  bool open = true;       // under the bus lock
};

// This process's record of bus name, joining the bus when it has none. Null with *rc and *why
// when the bus cannot be joined.
std::shared_ptr<SimBus> FindBus(const std::string& name, bool pin, int* rc, std::string* why) {
  BusDirectory& d = Card().buses;
  std::lock_guard<std::mutex> guard(d.lock);
  std::shared_ptr<SimBus> bus = d.byName[name].lock();
  if (!bus) {
    bus = std::make_shared<SimBus>();
    *rc = SharedBusJoin(name, &bus->share, why);
    if (*rc != 0) return nullptr;
    d.byName[name] = bus;
  }
  if (pin) d.pinned[name] = bus;
  return bus;
}

// ---- 2. Delivery of one frame and the controllers' error reports ---------------------------

bool Operating(const BusPort& p) { return p.used && p.regs.initialised && p.regs.operating; }

// A controller in bus-off takes no part in the bus: it neither acknowledges nor receives.
bool OnBus(const BusPort& p) { return Operating(p) && p.errors.state != ADS841_STATE_BUS_OFF; }

// BasicCAN acceptance: the code is compared with identifier bits 10..3 wherever the mask has a
// 0 bit. Extended frames all pass, as on a SocketCAN port.
bool Accepts(const ControllerRegs& regs, const Ads841Frame& f) {
  if (f.flags & ADS841_FRAME_EXTENDED) return true;
  return (((f.id >> 3) ^ regs.acpCode) & ~regs.acpMask & 0xFF) == 0;
}

// Queues f with its delivery time, or counts an overrun. False when the queue was full.
bool Enqueue(BusPort& p, const Ads841Frame& f, uint64_t wallNow) {
  if (p.queue.count == kQueueDepth) {
    ++p.counters.overruns;
    return false;
  }
  Ads841Frame& queued = p.frames[RingTail(p.queue, kQueueDepth)];
  queued = f;
  queued.timeUs = wallNow;
  ++p.queue.count;
  ++p.counters.delivered;
  return true;
}

// The port's own controller reports a change of its error state. Under the bus lock.
void ReportErrors(BusPort& p, const Ads841Frame& report) {
  Enqueue(p, report, platWallMicroseconds());
}

// Liveness of the processes on the bus, each asked once per delivery.
struct ProcCheck {
  const SharedBus& bus;
  uint64_t asked = 0, alive = 0;
  bool Alive(int32_t proc) {
    uint64_t bit = 1ull << proc;
    if (!(asked & bit)) {
      asked |= bit;
      if (SharedBusProcAlive(bus, proc)) alive |= bit;
    }
    return alive & bit;
  }
};
static_assert(kBusProcs <= 64);

// Puts frame on the bus as sent by the port in slot sender (-1: a node outside the card). Every
// other port on the bus with the same timing acknowledges it; those whose filter accepts it queue
// it. A port whose process is gone is taken off the bus instead. The caller holds the bus lock.
// True when acknowledged.
bool Deliver(SharedBus& bus, int sender, const Ads841Frame& frame, uint16_t btr0, uint16_t btr1) {
  bool acknowledged = false;
  uint64_t now = platMicroseconds();
  uint64_t wallNow = platWallMicroseconds();
  ProcCheck procs{bus};
  for (int i = 0; i < static_cast<int>(kBusPorts); ++i) {
    BusPort& p = bus.seg->ports[i];
    if (i == sender || !OnBus(p) || p.regs.btr0 != btr0 || p.regs.btr1 != btr1) continue;
    if (!procs.Alive(p.proc)) {
      p.used = 0;
      continue;
    }
    acknowledged = true;
    if (!Accepts(p.regs, frame) || !Enqueue(p, frame, wallNow)) continue;
    if (p.times.count == kTimeLogDepth) RingPop(p.times, kTimeLogDepth);
    p.timeLog[RingTail(p.times, kTimeLogDepth)] = now;
    ++p.times.count;
  }
  return acknowledged;
}

bool EmitGenerated(void* context, const Ads841Frame& frame, uint16_t btr0, uint16_t btr1) {
  SimBus* bus = static_cast<SimBus*>(context);
  SharedBusLock lock(bus->share);
  BusSegment& seg = *bus->share.seg;
  if (!Deliver(bus->share, -1, frame, btr0, btr1)) {
    ++seg.counters.unacknowledged;
    return false;
  }
  ++seg.counters.generated;
  return true;
}

// ---- 3. Backend table ----------------------------------------------------------------------

SimPort* AsPort(void* state) { return static_cast<SimPort*>(state); }

// The port's slot while the port is open, else null. Under the bus lock.
BusPort* Slot(SimPort* port) {
  BusPort& p = port->bus->share.seg->ports[port->slot];
  return port->open && p.used && p.openId == port->openId ? &p : nullptr;
}

int SimOpen(const DeviceConfig& config, void** state) {
  GeneratorSettings settings;
  bool withGenerator = !config.generator.empty();
  if (withGenerator && !GeneratorParse(config.generator, &settings)) {
    OpenFailureExplain(OpenFailureStringValue("Generator", config.generator) +
                       ": not a traffic description (rate=N;ids=...;data=...;dlc=...)");
    return ADS841_ERR_NO_DEVICE;
  }
  int rc = 0;
  std::string why;
  std::shared_ptr<SimBus> bus = FindBus(config.bus, false, &rc, &why);
  if (!bus) {
    OpenFailureExplain(OpenFailureStringValue("Bus", config.bus) + ": " + why);
    return rc;
  }
  SharedBusLock lock(bus->share);
  BusSegment& seg = *bus->share.seg;
  SharedBusReap(bus->share);
  for (uint32_t i = 0; i < kBusPorts; ++i) {
    BusPort& p = seg.ports[i];
    if (p.used) continue;
    p.proc = bus->share.proc;
    p.openId = ++seg.nextOpenId;
    p.regs = ControllerRegs{};
    p.errors = ControllerErrors{};
    p.queue = p.times = RingIndex{};
    p.counters = Ads841PortCounters{};
    p.used = 1;
    ++bus->ports;
    if (withGenerator && seg.generatorProc == kNoProc) {
      bus->generator = GeneratorStart(settings, EmitGenerated, bus.get());
      bus->generatorOfPorts = true;
      seg.generatorProc = bus->share.proc;
    }
    *state = new SimPort{bus, i, p.openId, config.dataBaud, true};
    return 0;
  }
  OpenFailureExplain(OpenFailureStringValue("Bus", config.bus) + ": " +
                     std::to_string(kBusPorts) + " ports are open on it already");
  return ADS841_ERR_BUSY;
}

void SimClose(void* state) {
  SimPort* port = AsPort(state);
  SimBus& bus = *port->bus;
  Generator* ended = nullptr;
  {
    SharedBusLock lock(bus.share);
    if (!port->open) return;
    if (BusPort* p = Slot(port)) p->used = 0;
    port->open = false;
    if (--bus.ports == 0 && bus.generatorOfPorts) {
      ended = bus.generator;
      bus.generator = nullptr;
      bus.generatorOfPorts = false;
      bus.share.seg->generatorProc = kNoProc;
    }
  }
  GeneratorStop(ended);
}

void SimDestroy(void* state) { delete AsPort(state); }

// A reset (the controller no longer initialised) empties the queue and starts the controller's
// fault confinement afresh, leaving bus-off; the error frame of that change is queued after.
int SimApply(void* state, const ControllerRegs& regs) {
  SimPort* port = AsPort(state);
  SharedBusLock lock(port->bus->share);
  BusPort* p = Slot(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  p->regs = regs;
  if (!regs.initialised) {
    p->queue = RingIndex{};
    Ads841Frame report;
    if (FaultConfinementReset(&p->errors, &report)) ReportErrors(*p, report);
  }
  return 0;
}

// The wait flag asks to wait for a free transmit buffer; the simulated bus never keeps one busy.
// In bus-off the controller does not send.
int SimSend(void* state, const Ads841Frame& frame, uint32_t) {
  SimPort* port = AsPort(state);
  SharedBusLock lock(port->bus->share);
  BusPort* p = Slot(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  if (!OnBus(*p)) return ADS841_ERR_STATE;
  bool acknowledged =
      Deliver(port->bus->share, static_cast<int>(port->slot), frame, p->regs.btr0, p->regs.btr1);
  TransmitOutcome outcome =
      acknowledged ? TransmitOutcome::Acknowledged : TransmitOutcome::NoAcknowledge;
  Ads841Frame report;
  if (FaultConfinementSend(&p->errors, outcome, &report)) ReportErrors(*p, report);
  if (!acknowledged) {
    ++p->counters.unacknowledged;
    return ADS841_ERR_NO_ACK;
  }
  ++p->counters.sent;
  return 0;
}

int SimQuery(void* state, uint8_t* ready, Ads841Frame* frame) {
  SimPort* port = AsPort(state);
  SharedBusLock lock(port->bus->share);
  BusPort* p = Slot(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  *ready = 0;
  if (p->queue.count == 0) return 0;
  *frame = p->frames[RingPop(p->queue, kQueueDepth)];
  *ready = 1;
  ++p->counters.taken;
  return 0;
}

int SimCounters(void* state, Ads841PortCounters* counters) {
  SimPort* port = AsPort(state);
  SharedBusLock lock(port->bus->share);
  BusPort* p = Slot(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  *counters = p->counters;
  counters->queued = p->queue.count;
  return 0;
}

int SimController(void* state, Ads841ControllerState* controller) {
  SimPort* port = AsPort(state);
  SharedBusLock lock(port->bus->share);
  BusPort* p = Slot(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  *controller = Ads841ControllerState{p->errors.state, p->errors.tec, p->errors.rec,
                                      port->dataBaud, p->errors.errorFrames};
  return 0;
}

}  // namespace

extern const CardBackend kSimBackend = {
    "sim",   SimOpen,  SimClose,    SimDestroy,    SimApply,
    SimSend, SimQuery, SimCounters, SimController,
};


// ---- 4. Test controls ----------------------------------------------------------------------

#ifdef ADS841_TEST_BUILD

namespace {

std::shared_ptr<SimBus> PinnedBus(const char* name) {
  int rc = 0;
  std::string why;
  return name ? FindBus(name, true, &rc, &why) : nullptr;
}

}  // namespace

size_t SimTakeDeliveryTimes(void* state, uint64_t* times, size_t max) {
  SimPort* port = AsPort(state);
  SharedBusLock lock(port->bus->share);
  BusPort* p = Slot(port);
  size_t n = 0;
  while (p && n < max && p->times.count > 0) times[n++] = p->timeLog[RingPop(p->times, kTimeLogDepth)];
  return n;
}

int SimGeneratorStart(const char* bus, const char* description) {
  GeneratorSettings settings;
  if (!bus || !description || !GeneratorParse(description, &settings)) return ADS841_ERR_ARGUMENT;
  std::shared_ptr<SimBus> b = PinnedBus(bus);
  if (!b) return ADS841_ERR_IO;
  SharedBusLock lock(b->share);
  SharedBusReap(b->share);
  if (b->share.seg->generatorProc != kNoProc) return ADS841_ERR_BUSY;
  b->generator = GeneratorStart(settings, EmitGenerated, b.get());
  b->generatorOfPorts = false;
  b->share.seg->generatorProc = b->share.proc;
  return 0;
}

int SimGeneratorStop(const char* bus) {
  std::shared_ptr<SimBus> b;
  if (bus) {
    BusDirectory& d = Card().buses;
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.byName.find(bus);
    if (it != d.byName.end()) b = it->second.lock();
  }
  if (!b) return ADS841_ERR_ARGUMENT;
  Generator* ended = nullptr;
  {
    SharedBusLock lock(b->share);
    ended = b->generator;
    b->generator = nullptr;
    if (ended) b->share.seg->generatorProc = kNoProc;
  }
  if (!ended) return ADS841_ERR_STATE;
  GeneratorStop(ended);
  return 0;
}

int SimInject(const char* bus, const Ads841Frame* frame, uint16_t btr0, uint16_t btr1) {
  if (!frame) return ADS841_ERR_ARGUMENT;
  std::shared_ptr<SimBus> b = PinnedBus(bus);
  if (!b) return ADS841_ERR_ARGUMENT;
  SharedBusLock lock(b->share);
  BusSegment& seg = *b->share.seg;
  ++seg.counters.injected;
  if (Deliver(b->share, -1, *frame, btr0, btr1)) return 0;
  ++seg.counters.unacknowledged;
  return ADS841_ERR_NO_ACK;
}

int SimBitErrors(void* state, uint32_t count) {
  SimPort* port = AsPort(state);
  SharedBusLock lock(port->bus->share);
  BusPort* p = Slot(port);
  if (!p) return ADS841_ERR_NOT_OPEN;
  if (!OnBus(*p)) return ADS841_ERR_STATE;
  for (uint32_t i = 0; i < count; ++i) {
    Ads841Frame report;
    if (FaultConfinementSend(&p->errors, TransmitOutcome::BitError, &report))
      ReportErrors(*p, report);
  }
  return 0;
}

int SimBusCounters(const char* bus, Ads841BusCounters* counters) {
  std::shared_ptr<SimBus> b = counters ? PinnedBus(bus) : nullptr;
  if (!b) return ADS841_ERR_ARGUMENT;
  SharedBusLock lock(b->share);
  *counters = b->share.seg->counters;
  return 0;
}

int SimHoldBusLock(const char* bus) {
  std::shared_ptr<SimBus> b = PinnedBus(bus);
  if (!b) return ADS841_ERR_ARGUMENT;
  return SharedBusHoldLock(b->share) ? 0 : ADS841_ERR_STATE;
}

void SimReset() {
  std::map<std::string, std::weak_ptr<SimBus>> all;
  std::map<std::string, std::shared_ptr<SimBus>> pinned;
  {
    BusDirectory& d = Card().buses;
    std::lock_guard<std::mutex> guard(d.lock);
    all.swap(d.byName);
    pinned.swap(d.pinned);
  }
  for (auto& entry : all) {
    std::shared_ptr<SimBus> b = entry.second.lock();
    if (!b) continue;
    Generator* ended = nullptr;
    {
      SharedBusLock lock(b->share);
      ended = b->generator;
      b->generator = nullptr;
      if (ended) b->share.seg->generatorProc = kNoProc;
    }
    GeneratorStop(ended);
  }
}

#endif  // ADS841_TEST_BUILD

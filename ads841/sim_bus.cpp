// sim_bus.cpp - the simulated card: buses, ports, delivery, and the bus's traffic generator.
//
//   1. Records and the bus directory
//   2. Delivery of one frame
//   3. Backend table
//   4. Test controls
//
// One lock per bus guards everything of the bus and of its ports: the port list, every port's
// registers, queue and counters. Sends, polls and the generator of one bus therefore see one
// order of events, which is what keeps each sender's frames in order. A generator is stopped
// (its thread joined) only with no bus lock held, since its thread takes the bus lock.
#include "ads841/sim_bus.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ads841/ads841.h"
#include "ads841/backend.h"
#include "ads841/card_errors.h"
#include "ads841/generator.h"
#include "plat/clock.h"

namespace {

// ---- 1. Records and the bus directory ------------------------------------------------------

// Receive queue depth per port. A driver buffers received frames so that a reader that is
// late by a few scheduler periods loses nothing: 4096 frames hold about 190 ms of a 1 Mbit/s
// bus at its full rate of 21,277 frames/s (47-bit frames without data), far beyond the 1 ms
// poll period plus a receive thread held up by a synchronous window notification (about one
// frame drawn, 10 to 30 ms).
const size_t kQueueDepth = 4096;
// Delivery time stamps kept per port for the test interface (about 3 s at the full rate).
const size_t kTimeLogDepth = 65536;

struct Frame {
  uint8_t image[ADS841_MSG_SIZE];
};

// A fixed-capacity FIFO that never allocates after its creation.
template <typename T>
struct Ring {
  std::vector<T> slots;
  size_t head = 0;
  size_t count = 0;

  explicit Ring(size_t capacity) : slots(capacity) {}
  bool Full() const { return count == slots.size(); }
  void Push(const T& v) {
    slots[(head + count) % slots.size()] = v;
    ++count;
  }
  // Pushes, dropping the oldest entry when full.
  void PushOver(const T& v) {
    if (Full()) Pop();
    Push(v);
  }
  T Pop() {
    T v = slots[head];
    head = (head + 1) % slots.size();
    --count;
    return v;
  }
  void Clear() { head = count = 0; }
};

struct SimBus;

struct SimPort {
  std::shared_ptr<SimBus> bus;
  // Everything below is guarded by bus->lock.
  bool open = true;
  ControllerRegs regs{};
  Ring<Frame> queue{kQueueDepth};
  Ring<uint64_t> times{kTimeLogDepth};
  Ads841PortCounters counters{};
};

struct SimBus {
  std::mutex lock;
  std::vector<SimPort*> ports;  // open ports, in opening order
  Ads841BusCounters counters{};
  Generator* generator = nullptr;
  bool generatorOfPorts = false;  // came with a device's "Generator": ends with the last port
};

struct BusDirectory {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<SimBus>> byName;
};

BusDirectory& Buses() {
  static BusDirectory directory;
  return directory;
}

std::shared_ptr<SimBus> FindBus(const char* name, bool create) {
  BusDirectory& d = Buses();
  std::lock_guard<std::mutex> guard(d.lock);
  auto it = d.byName.find(name);
  if (it != d.byName.end()) return it->second;
  if (!create) return nullptr;
  auto bus = std::make_shared<SimBus>();
  d.byName[name] = bus;
  return bus;
}

// ---- 2. Delivery of one frame --------------------------------------------------------------

bool Operating(const SimPort* p) { return p->open && p->regs.initialised && p->regs.operating; }

// BasicCAN acceptance: the code is compared with identifier bits 10..3 (image byte 0) wherever
// the mask has a 0 bit.
bool Accepts(const ControllerRegs& regs, uint8_t id8) {
  return ((id8 ^ regs.acpCode) & ~regs.acpMask & 0xFF) == 0;
}

// Puts image on the bus as sent by sender (null: a node outside the card). Every other
// operating port with the same timing acknowledges it; those whose filter accepts it queue it.
// The caller holds the bus lock. True when acknowledged.
bool Deliver(SimBus& bus, const SimPort* sender, const uint8_t* image, uint16_t btr0,
             uint16_t btr1) {
  bool acknowledged = false;
  uint64_t now = platMicroseconds();
  Frame frame;
  memcpy(frame.image, image, ADS841_MSG_SIZE);
  for (SimPort* p : bus.ports) {
    if (p == sender || !Operating(p) || p->regs.btr0 != btr0 || p->regs.btr1 != btr1) continue;
    acknowledged = true;
    if (!Accepts(p->regs, image[0])) continue;
    if (p->queue.Full()) {
      ++p->counters.overruns;
      continue;
    }
    p->queue.Push(frame);
    p->times.PushOver(now);
    ++p->counters.delivered;
  }
  return acknowledged;
}

bool EmitGenerated(void* context, const uint8_t* image, uint16_t btr0, uint16_t btr1) {
  SimBus* bus = static_cast<SimBus*>(context);
  std::lock_guard<std::mutex> guard(bus->lock);
  if (!Deliver(*bus, nullptr, image, btr0, btr1)) {
    ++bus->counters.unacknowledged;
    return false;
  }
  ++bus->counters.generated;
  return true;
}

// ---- 3. Backend table ----------------------------------------------------------------------

SimPort* AsPort(void* state) { return static_cast<SimPort*>(state); }

int SimOpen(const DeviceConfig& config, void** state) {
  GeneratorSettings settings;
  bool withGenerator = !config.generator.empty();
  if (withGenerator && !GeneratorParse(config.generator, &settings)) return ADS841_ERR_NO_DEVICE;
  std::shared_ptr<SimBus> bus = FindBus(config.bus.c_str(), true);
  SimPort* port = new SimPort;
  port->bus = bus;
  std::lock_guard<std::mutex> guard(bus->lock);
  bus->ports.push_back(port);
  if (withGenerator && !bus->generator) {
    bus->generator = GeneratorStart(settings, EmitGenerated, bus.get());
    bus->generatorOfPorts = true;
  }
  *state = port;
  return 0;
}

void SimClose(void* state) {
  SimPort* port = AsPort(state);
  SimBus& bus = *port->bus;
  Generator* ended = nullptr;
  {
    std::lock_guard<std::mutex> guard(bus.lock);
    if (!port->open) return;
    port->open = false;
    port->queue.Clear();
    bus.ports.erase(std::find(bus.ports.begin(), bus.ports.end(), port));
    if (bus.ports.empty() && bus.generatorOfPorts) {
      ended = bus.generator;
      bus.generator = nullptr;
      bus.generatorOfPorts = false;
    }
  }
  GeneratorStop(ended);
}

void SimDestroy(void* state) { delete AsPort(state); }

int SimApply(void* state, const ControllerRegs& regs) {
  SimPort* port = AsPort(state);
  std::lock_guard<std::mutex> guard(port->bus->lock);
  if (!port->open) return ADS841_ERR_NOT_OPEN;
  port->regs = regs;
  if (!regs.initialised) port->queue.Clear();
  return 0;
}

// The wait flag asks to wait for a free transmit buffer; the simulated bus never keeps one busy.
int SimSend(void* state, const uint8_t* msg, uint32_t) {
  SimPort* port = AsPort(state);
  std::lock_guard<std::mutex> guard(port->bus->lock);
  if (!port->open) return ADS841_ERR_NOT_OPEN;
  if (!Operating(port)) return ADS841_ERR_STATE;
  if (!Deliver(*port->bus, port, msg, port->regs.btr0, port->regs.btr1)) {
    ++port->counters.unacknowledged;
    return ADS841_ERR_NO_ACK;
  }
  ++port->counters.sent;
  return 0;
}

int SimQuery(void* state, uint8_t* ready, uint8_t* msg) {
  SimPort* port = AsPort(state);
  std::lock_guard<std::mutex> guard(port->bus->lock);
  if (!port->open) return ADS841_ERR_NOT_OPEN;
  *ready = 0;
  if (port->queue.count == 0) return 0;
  Frame frame = port->queue.Pop();
  memcpy(msg, frame.image, ADS841_MSG_SIZE);
  *ready = 1;
  ++port->counters.taken;
  return 0;
}

}  // namespace

extern const CardBackend kSimBackend = {
    "sim", SimOpen, SimClose, SimDestroy, SimApply, SimSend, SimQuery,
};

// ---- 4. Test controls ----------------------------------------------------------------------

int SimPortCounters(void* state, Ads841PortCounters* counters) {
  SimPort* port = AsPort(state);
  std::lock_guard<std::mutex> guard(port->bus->lock);
  if (!port->open) return ADS841_ERR_NOT_OPEN;
  *counters = port->counters;
  counters->queued = static_cast<uint32_t>(port->queue.count);
  return 0;
}

size_t SimTakeDeliveryTimes(void* state, uint64_t* times, size_t max) {
  SimPort* port = AsPort(state);
  std::lock_guard<std::mutex> guard(port->bus->lock);
  size_t n = 0;
  while (n < max && port->times.count > 0) times[n++] = port->times.Pop();
  return n;
}

int SimGeneratorStart(const char* bus, const char* description) {
  GeneratorSettings settings;
  if (!bus || !description || !GeneratorParse(description, &settings)) return ADS841_ERR_ARGUMENT;
  std::shared_ptr<SimBus> b = FindBus(bus, true);
  std::lock_guard<std::mutex> guard(b->lock);
  if (b->generator) return ADS841_ERR_BUSY;
  b->generator = GeneratorStart(settings, EmitGenerated, b.get());
  b->generatorOfPorts = false;
  return 0;
}

int SimGeneratorStop(const char* bus) {
  std::shared_ptr<SimBus> b = bus ? FindBus(bus, false) : nullptr;
  if (!b) return ADS841_ERR_ARGUMENT;
  Generator* ended = nullptr;
  {
    std::lock_guard<std::mutex> guard(b->lock);
    ended = b->generator;
    b->generator = nullptr;
  }
  if (!ended) return ADS841_ERR_STATE;
  GeneratorStop(ended);
  return 0;
}

int SimInject(const char* bus, const uint8_t* msg, uint16_t btr0, uint16_t btr1) {
  if (!bus || !msg) return ADS841_ERR_ARGUMENT;
  std::shared_ptr<SimBus> b = FindBus(bus, true);
  std::lock_guard<std::mutex> guard(b->lock);
  ++b->counters.injected;
  if (Deliver(*b, nullptr, msg, btr0, btr1)) return 0;
  ++b->counters.unacknowledged;
  return ADS841_ERR_NO_ACK;
}

int SimBusCounters(const char* bus, Ads841BusCounters* counters) {
  std::shared_ptr<SimBus> b = bus ? FindBus(bus, false) : nullptr;
  if (!b || !counters) return ADS841_ERR_ARGUMENT;
  std::lock_guard<std::mutex> guard(b->lock);
  *counters = b->counters;
  return 0;
}

void SimReset() {
  std::map<std::string, std::shared_ptr<SimBus>> all;
  {
    BusDirectory& d = Buses();
    std::lock_guard<std::mutex> guard(d.lock);
    all.swap(d.byName);
  }
  for (auto& entry : all) {
    Generator* ended = nullptr;
    {
      std::lock_guard<std::mutex> guard(entry.second->lock);
      ended = entry.second->generator;
      entry.second->generator = nullptr;
    }
    GeneratorStop(ended);
  }
}

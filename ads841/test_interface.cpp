// test_interface.cpp - the test-only calls of ads841_test.h over the card, the faults and the
// simulated buses. Compiled into the test build of the library only.
#include "ads841/ads841_test.h"

#include "ads841/card.h"
#include "ads841/card_errors.h"
#include "ads841/card_state.h"
#include "ads841/fault.h"
#include "ads841/msg_image.h"
#include "ads841/sim_bus.h"
#include "plat/registry.h"

namespace {

// The open simulated port with that card port number, or null.
std::shared_ptr<OpenPort> FindSimPort(uint16_t port) {
  std::shared_ptr<OpenPort> p = CardFindPort(port);
  return p && p->backend == &kSimBackend ? p : nullptr;
}

}  // namespace

extern "C" {

int ads841TestFault(const char* function, int mode, uint32_t count) {
  return FaultArm(function, mode, count);
}

void ads841TestReset(const char* registryPath) {
  CardReset();
  platRegistryLoad(registryPath);
}

int ads841TestGeneratorStart(const char* bus, const char* description) {
  return SimGeneratorStart(bus, description);
}

int ads841TestGeneratorStop(const char* bus) { return SimGeneratorStop(bus); }

int ads841TestInject(const char* bus, const uint8_t* msg, uint16_t btr0, uint16_t btr1) {
  if (!msg) return ADS841_ERR_ARGUMENT;
  Ads841Frame frame;
  MsgImageToFrame(msg, &frame);
  return SimInject(bus, &frame, btr0, btr1);
}

int ads841TestInjectFrame(const char* bus, const Ads841Frame* frame, uint16_t btr0,
                          uint16_t btr1) {
  if (frame && !Ads841FrameSendable(*frame)) return ADS841_ERR_ARGUMENT;
  return SimInject(bus, frame, btr0, btr1);
}

int ads841TestBitErrors(uint16_t port, uint32_t count) {
  std::shared_ptr<OpenPort> p = FindSimPort(port);
  return p ? SimBitErrors(p->state, count) : ADS841_ERR_NOT_OPEN;
}

int ads841TestPortCounters(uint16_t port, Ads841PortCounters* counters) {
  return ads841PortCounters(port, counters);
}

int ads841TestBusCounters(const char* bus, Ads841BusCounters* counters) {
  return SimBusCounters(bus, counters);
}

int ads841TestHoldBusLock(const char* bus) { return SimHoldBusLock(bus); }

size_t ads841TestTakeDeliveryTimes(uint16_t port, uint64_t* times, size_t max) {
  std::shared_ptr<OpenPort> p = FindSimPort(port);
  if (!p || !times) return 0;
  return SimTakeDeliveryTimes(p->state, times, max);
}

}  // extern "C"

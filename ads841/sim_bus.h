// sim_bus.h - the simulated card (backend "sim", table in backend.h) and what the test
// interface reads and drives on it.
//
// Ports that name the same "Bus" are wired together, whichever process of the user opened them
// (shared_bus.h: one shared segment per bus); each behaves like a classic CAN controller in
// BasicCAN mode: acceptance filter on identifier bits 10..3, frames heard only with equal bus
// timing, acknowledge needed from another operating port, a bounded receive queue that counts
// overruns. A frame takes no bus time: a send is delivered at once. The bus carries frame
// records of every kind (extended, remote, FD); the acceptance filter applies to 11-bit
// identifiers, extended frames all pass. Each port's controller keeps its error counters and
// state (fault_confinement.h) and queues the error frames of its state changes among its received
// frames; in bus-off it neither sends, acknowledges nor receives until a reset.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ads841/ads841_test.h"

// This process on one bus (sim_bus.cpp).
struct SimBus;

// This process's buses by name (CardState::buses). A bus is left when its last port closes,
// unless a test control named it.
struct BusDirectory {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<SimBus>> byName;
  std::map<std::string, std::shared_ptr<SimBus>> pinned;  // named by test controls
};

#ifdef ADS841_TEST_BUILD
size_t SimTakeDeliveryTimes(void* state, uint64_t* times, size_t max);

// Test controls by bus name (see ads841_test.h). A bus named here stays joined until SimReset.
int SimGeneratorStart(const char* bus, const char* description);
int SimGeneratorStop(const char* bus);
int SimInject(const char* bus, const Ads841Frame* frame, uint16_t btr0, uint16_t btr1);
// count bit errors of the port's controller while sending (state the port's backend record).
int SimBitErrors(void* state, uint32_t count);
int SimBusCounters(const char* bus, Ads841BusCounters* counters);
int SimHoldBusLock(const char* bus);

// Stops this process's generators and leaves every bus; the card's ports are closed before.
void SimReset();
#endif

// ads841_test.h - TEST-ONLY interface of the card library. Exported from libAds841.so for the
// test programs and benchmarks; the monitor never calls it, and another card library need not
// have it.
//
// It controls the simulated card: fault injection into the ten calls, a reset of the whole
// card, traffic generators, frames injected as if another node sent them, counters and the
// delivery time stamps of received frames. Port arguments are card port numbers as
// CANPortOpen returned them; bus arguments are "Bus" names of the registry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ads841/ads841_ext.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ADS841_TEST_API __attribute__((visibility("default")))

enum {
  ADS841_FAULT_FAIL = 1,   // the call returns a non-zero result without doing anything
  ADS841_FAULT_THROW = 2,  // the call throws a C++ exception (std::runtime_error)
};

typedef struct Ads841BusCounters {
  uint64_t generated;       // frames the bus's generators sent with acknowledge
  uint64_t injected;        // frames injected through ads841TestInject
  uint64_t unacknowledged;  // generator and injected sends that no port acknowledged
} Ads841BusCounters;

// Makes the next count calls of function ("CANSendMsg", "CANPortOpen", ...) fail or throw
// (mode ADS841_FAULT_*); count 0 disarms it. 0 on success.
ADS841_TEST_API int ads841TestFault(const char* function, int mode, uint32_t count);

// Closes every port of this process, stops its generators, leaves all buses (a bus that no
// other process uses is removed with its counters), clears the faults and the lines of devices
// that did not open (ads841OpenFailures), and reads the registry
// again from registryPath (null: the usual search, TORVIK_REGISTRY first).
ADS841_TEST_API void ads841TestReset(const char* registryPath);

// Starts a generator on bus (created if no port uses it yet) from a description such as
// "rate=5000;ids=0x100-0x10F;data=counter;dlc=8;count=0" (see generator.h for every key). It
// runs until stopped or reset. 0 on success; non-zero for a bad description or when the bus has
// a generator already.
ADS841_TEST_API int ads841TestGeneratorStart(const char* bus, const char* description);
ADS841_TEST_API int ads841TestGeneratorStop(const char* bus);

// Puts one frame image on bus as if a node with bus timing btr0/btr1 had sent it. 0 when some
// port acknowledged it.
ADS841_TEST_API int ads841TestInject(const char* bus, const uint8_t* msg, uint16_t btr0,
                                     uint16_t btr1);

// The same for a frame record of any kind but error frames (ADS841_ERR_ARGUMENT for a frame
// ads841SendFrame would refuse).
ADS841_TEST_API int ads841TestInjectFrame(const char* bus, const Ads841Frame* frame,
                                          uint16_t btr0, uint16_t btr1);

// count bit errors detected by the open simulated port's controller while sending, as a fault
// of its transceiver: each raises the transmit error counter by 8, error-passive or not, so 32
// from a fresh controller drive it to bus-off. The error frames of the state changes are queued
// on the port. 0 on success; ADS841_ERR_STATE when the controller is not on the bus.
ADS841_TEST_API int ads841TestBitErrors(uint16_t port, uint32_t count);

// Counters of an open port (as ads841PortCounters: simulated, or SocketCAN with what a socket
// knows) / of a simulated bus. 0 on success. A bus named here stays joined by this process
// until the reset.
ADS841_TEST_API int ads841TestPortCounters(uint16_t port, Ads841PortCounters* counters);
ADS841_TEST_API int ads841TestBusCounters(const char* bus, Ads841BusCounters* counters);

// Holds the lock of bus in the calling thread and never releases it: a process that calls it
// and is then killed shows that a dead holder does not wedge the bus. 0 on success.
ADS841_TEST_API int ads841TestHoldBusLock(const char* bus);

// Moves the oldest (at most max) delivery time stamps of frames received by an open simulated
// port into times (microseconds of the monotonic clock, plat/clock.h). The port keeps the last
// 65536 stamps. Returns the number moved.
ADS841_TEST_API size_t ads841TestTakeDeliveryTimes(uint16_t port, uint64_t* times, size_t max);

#ifdef __cplusplus
}
#endif

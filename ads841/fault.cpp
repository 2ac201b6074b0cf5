// fault.cpp - injected faults of the card library's calls.
//
// The check on every call is one atomic load while nothing is armed, so the receive and send
// threads pay nothing for it.
#include "ads841/fault.h"

#include <string.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "ads841/ads841_test.h"
#include "ads841/card_errors.h"

namespace {

const char* const kCallNames[] = {
    "CANPortOpen", "CANPortClose", "CANReset",    "CANInit",    "CANSetBaud",
    "CANSetAcp",   "CANSetOutCtrl", "CANSetNormal", "CANSendMsg", "CANQueryMsg",
};
static_assert(sizeof(kCallNames) / sizeof(kCallNames[0]) == static_cast<size_t>(CardCall::Count));

struct Fault {
  std::atomic<int> mode{0};
  std::atomic<uint32_t> remaining{0};
};

Fault gFaults[static_cast<size_t>(CardCall::Count)];

}  // namespace

int FaultCheck(CardCall call) {
  Fault& f = gFaults[static_cast<size_t>(call)];
  uint32_t left = f.remaining.load(std::memory_order_acquire);
  do {
    if (left == 0) return 0;
  } while (!f.remaining.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel));
  if (f.mode.load(std::memory_order_acquire) == ADS841_FAULT_THROW)
    throw std::runtime_error(std::string(kCallNames[static_cast<size_t>(call)]) +
                             ": injected exception");
  return ADS841_ERR_INJECTED;
}

int FaultArm(const char* function, int mode, uint32_t count) {
  if (!function || (mode != ADS841_FAULT_FAIL && mode != ADS841_FAULT_THROW))
    return ADS841_ERR_ARGUMENT;
  for (size_t i = 0; i < static_cast<size_t>(CardCall::Count); ++i) {
    if (strcmp(kCallNames[i], function) == 0) {
      gFaults[i].remaining.store(0, std::memory_order_release);
      gFaults[i].mode.store(mode, std::memory_order_release);
      gFaults[i].remaining.store(count, std::memory_order_release);
      return 0;
    }
  }
  return ADS841_ERR_ARGUMENT;
}

void FaultClearAll() {
  for (Fault& f : gFaults) f.remaining.store(0, std::memory_order_release);
}

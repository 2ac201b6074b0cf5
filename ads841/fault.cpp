// fault.cpp - injected faults of the card library's calls.
#include "ads841/fault.h"

#include <string.h>

#include <stdexcept>
#include <string>

#include "ads841/ads841_test.h"
#include "ads841/card_errors.h"
#include "ads841/card_state.h"

namespace {

const char* const kCallNames[] = {
    "CANPortOpen", "CANPortClose", "CANReset",    "CANInit",    "CANSetBaud",
    "CANSetAcp",   "CANSetOutCtrl", "CANSetNormal", "CANSendMsg", "CANQueryMsg",
};
static_assert(sizeof(kCallNames) / sizeof(kCallNames[0]) == static_cast<size_t>(CardCall::Count));

}  // namespace

int FaultCheck(CardCall call) {
  FaultTable::Fault& f = Card().faults.byCall[static_cast<size_t>(call)];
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
      FaultTable::Fault& f = Card().faults.byCall[i];
      f.remaining.store(0, std::memory_order_release);
      f.mode.store(mode, std::memory_order_release);
      f.remaining.store(count, std::memory_order_release);
      return 0;
    }
  }
  return ADS841_ERR_ARGUMENT;
}

void FaultClearAll() {
  for (FaultTable::Fault& f : Card().faults.byCall) f.remaining.store(0, std::memory_order_release);
}

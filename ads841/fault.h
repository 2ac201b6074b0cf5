// fault.h - faults injected by tests into the card library's calls: the next call(s) of a named
// function fail with ADS841_ERR_INJECTED or throw a C++ exception from inside the call.
//
// Only the test build of the library (ADS841_TEST_BUILD) has them; in the shipped build the
// check is an inline 0 and fault.cpp is not compiled.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

enum class CardCall : int {
  PortOpen, PortClose, Reset, Init, SetBaud, SetAcp, SetOutCtrl, SetNormal, SendMsg, QueryMsg,
  Count
};

#ifdef ADS841_TEST_BUILD
// The armed faults, one per call (CardState::faults). The check is one atomic load while
// nothing is armed, so the receive and send threads pay nothing for it.
struct FaultTable {
  struct Fault {
    std::atomic<int> mode{0};
    std::atomic<uint32_t> remaining{0};
  };
  Fault byCall[static_cast<size_t>(CardCall::Count)];
};

// 0 when no fault is armed for call; ADS841_ERR_INJECTED for an armed failure. Throws
// std::runtime_error for an armed exception.
int FaultCheck(CardCall call);
#else
inline int FaultCheck(CardCall) { return 0; }
#endif

// Arms mode (ADS841_FAULT_FAIL or ADS841_FAULT_THROW) for the next count calls of the function
// with that name ("CANSendMsg"); count 0 disarms. 0 on success, ADS841_ERR_ARGUMENT for an
// unknown name or mode.
int FaultArm(const char* function, int mode, uint32_t count);
void FaultClearAll();

// fault_confinement.h - a CAN controller's fault confinement: its error counters and error state,
// the error frames that report a change of state as SocketCAN reports them (linux/can/error.h),
// and the state read back from such error frames.
//
// The simulated card's controllers follow the rules for the errors the simulation produces:
//   a send nobody acknowledges   transmit counter + 8, except in error-passive (an acknowledge
//                                error of an error-passive sender does not count)
//   a bit error while sending    transmit counter + 8 (the faults tests inject)
//   a successful send            transmit counter - 1 (not below 0)
// error-warning from 96, error-passive from 128, bus-off at 256; bus-off is left only by a
// reset, which starts the controller afresh. The simulation has no receive errors: the receive
// counter stays 0. A SocketCAN port keeps the same record from the error frames it receives.
#pragma once

#include <stdint.h>

#include "ads841/ads841_ext.h"

constexpr uint32_t kErrorWarningLimit = 96;
constexpr uint32_t kErrorPassiveLimit = 128;
constexpr uint32_t kBusOffLimit = 256;
constexpr uint32_t kTransmitErrorStep = 8;

// One controller's counters and state; a zeroed record is a fresh, error-active controller.
struct ControllerErrors {
  uint32_t state;  // ADS841_STATE_*
  uint32_t tec;
  uint32_t rec;
  uint64_t errorFrames;  // error frames reported
};

enum class TransmitOutcome { Acknowledged, NoAcknowledge, BitError };

// Applies one send's outcome. True when the state changed: *report is then the error frame that
// tells it (id the class bits, counters in bytes 6 and 7), and errorFrames counts it.
bool FaultConfinementSend(ControllerErrors* c, TransmitOutcome outcome, Ads841Frame* report);

// A reset: counters 0, error-active. True when the controller was not error-active; *report
// is then the error frame that tells the restart (CAN_ERR_RESTARTED) or the return to
// error-active (CAN_ERR_CRTL_ACTIVE).
bool FaultConfinementReset(ControllerErrors* c, Ads841Frame* report);

// Follows an error frame the interface reported (a frame with ADS841_FRAME_ERROR): the state
// from its controller, bus-off and restart classes, the counters from bytes 6 and 7 with
// CAN_ERR_CNT. Counts it.
void FaultConfinementRead(ControllerErrors* c, const Ads841Frame& errorFrame);

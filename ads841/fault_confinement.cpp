// fault_confinement.cpp - error counters, error states and their error frames
// (fault_confinement.h).
#include "ads841/fault_confinement.h"

#include <string.h>

#include "ads841/can_error_bits.h"

namespace {

// The counter value a report carries in one byte.
uint8_t CounterByte(uint32_t counter) {
  return counter > 0xFF ? 0xFF : static_cast<uint8_t>(counter);
}

uint32_t StateOf(const ControllerErrors& c) {
  if (c.state == ADS841_STATE_BUS_OFF || c.tec >= kBusOffLimit) return ADS841_STATE_BUS_OFF;
  uint32_t worst = c.tec > c.rec ? c.tec : c.rec;
  if (worst >= kErrorPassiveLimit) return ADS841_STATE_ERROR_PASSIVE;
  if (worst >= kErrorWarningLimit) return ADS841_STATE_ERROR_WARNING;
  return ADS841_STATE_ERROR_ACTIVE;
}

// The controller-class byte for one direction's state, as the kernel's state change reports.
uint8_t ControllerBits(uint32_t state, bool transmit) {
  switch (state) {
    case ADS841_STATE_ERROR_WARNING:
      return transmit ? CAN_ERR_CRTL_TX_WARNING : CAN_ERR_CRTL_RX_WARNING;
    case ADS841_STATE_ERROR_PASSIVE:
      return transmit ? CAN_ERR_CRTL_TX_PASSIVE : CAN_ERR_CRTL_RX_PASSIVE;
    default:
      return CAN_ERR_CRTL_ACTIVE;
  }
}

void Report(ControllerErrors* c, uint32_t classes, uint8_t controller, Ads841Frame* f) {
  memset(f, 0, sizeof(*f));
  f->flags = ADS841_FRAME_ERROR;
  f->id = classes | CAN_ERR_CNT;
  f->len = CAN_ERR_DLC;
  f->data[1] = controller;
  f->data[6] = CounterByte(c->tec);
  f->data[7] = CounterByte(c->rec);
  ++c->errorFrames;
}

// Reports the change to the state the counters give, if any.
bool Change(ControllerErrors* c, Ads841Frame* report) {
  uint32_t next = StateOf(*c);
  if (next == c->state) return false;
  c->state = next;
  if (next == ADS841_STATE_BUS_OFF) {
    Report(c, CAN_ERR_BUSOFF, 0, report);
  } else {
    Report(c, CAN_ERR_CRTL, ControllerBits(next, c->tec >= c->rec), report);
  }
  return true;
}

}  // namespace

bool FaultConfinementSend(ControllerErrors* c, TransmitOutcome outcome, Ads841Frame* report) {
  if (c->state == ADS841_STATE_BUS_OFF) return false;
  switch (outcome) {
    case TransmitOutcome::Acknowledged:
      if (c->tec > 0) --c->tec;
      break;
    case TransmitOutcome::NoAcknowledge:
      if (c->state != ADS841_STATE_ERROR_PASSIVE) c->tec += kTransmitErrorStep;
      break;
    case TransmitOutcome::BitError:
      c->tec += kTransmitErrorStep;
      break;
  }
  if (c->tec > kBusOffLimit) c->tec = kBusOffLimit;
  return Change(c, report);
}

bool FaultConfinementReset(ControllerErrors* c, Ads841Frame* report) {
  uint32_t was = c->state;
  c->tec = c->rec = 0;
  c->state = ADS841_STATE_ERROR_ACTIVE;
  if (was == ADS841_STATE_ERROR_ACTIVE) return false;
  if (was == ADS841_STATE_BUS_OFF) {
    Report(c, CAN_ERR_RESTARTED, 0, report);
  } else {
    Report(c, CAN_ERR_CRTL, CAN_ERR_CRTL_ACTIVE, report);
  }
  return true;
}

void FaultConfinementRead(ControllerErrors* c, const Ads841Frame& f) {
  ++c->errorFrames;
  if (f.id & CAN_ERR_CNT) {
    c->tec = f.data[6];
    c->rec = f.data[7];
  }
  if (f.id & CAN_ERR_BUSOFF) {
    c->state = ADS841_STATE_BUS_OFF;
  } else if (f.id & CAN_ERR_RESTARTED) {
    c->state = ADS841_STATE_ERROR_ACTIVE;
  } else if (f.id & CAN_ERR_CRTL) {
    uint8_t bits = f.data[1];
    if (bits & (CAN_ERR_CRTL_TX_PASSIVE | CAN_ERR_CRTL_RX_PASSIVE)) {
      c->state = ADS841_STATE_ERROR_PASSIVE;
    } else if (bits & (CAN_ERR_CRTL_TX_WARNING | CAN_ERR_CRTL_RX_WARNING)) {
      c->state = ADS841_STATE_ERROR_WARNING;
    } else if (bits & CAN_ERR_CRTL_ACTIVE) {
      c->state = ADS841_STATE_ERROR_ACTIVE;
    }
  }
}

// bus_state.cpp - error frames by class, the controller state they give (bus_state.h).
#include "app/can/bus_state.h"

#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>

#include "ads841/can_error_bits.h"
#include "plat/files.h"

const char* const kBusStateNames[kBusStates] = {"error-active", "error-warning", "error-passive", "bus-off"};

const char* BusStateName(uint32_t state) { return state < kBusStates ? kBusStateNames[state] : "unknown"; }

// The kernel's detail bytes: data[1] the controller's problem, data[2] the protocol violation.
constexpr uint8_t kControllerByte = 1;
constexpr uint8_t kProtocolByte = 2;
constexpr int8_t kNoState = -1;

const BusErrorWord kBusErrorWordTable[kBusErrorWords] = {
    {CAN_ERR_BUSOFF, 0, 0, ADS841_STATE_BUS_OFF, "bus off"},
    {CAN_ERR_RESTARTED, 0, 0, ADS841_STATE_ERROR_ACTIVE, "restarted"},
    {CAN_ERR_CRTL, kControllerByte, CAN_ERR_CRTL_TX_PASSIVE, ADS841_STATE_ERROR_PASSIVE, "controller: tx error-passive"},
    {CAN_ERR_CRTL, kControllerByte, CAN_ERR_CRTL_RX_PASSIVE, ADS841_STATE_ERROR_PASSIVE, "controller: rx error-passive"},
    {CAN_ERR_CRTL, kControllerByte, CAN_ERR_CRTL_TX_WARNING, ADS841_STATE_ERROR_WARNING, "controller: tx error-warning"},
    {CAN_ERR_CRTL, kControllerByte, CAN_ERR_CRTL_RX_WARNING, ADS841_STATE_ERROR_WARNING, "controller: rx error-warning"},
    {CAN_ERR_CRTL, kControllerByte, CAN_ERR_CRTL_ACTIVE, ADS841_STATE_ERROR_ACTIVE, "controller: error-active"},
    {CAN_ERR_CRTL, kControllerByte, CAN_ERR_CRTL_RX_OVERFLOW, kNoState, "controller: rx overflow"},
    {CAN_ERR_CRTL, kControllerByte, CAN_ERR_CRTL_TX_OVERFLOW, kNoState, "controller: tx overflow"},
    {CAN_ERR_CRTL, kControllerByte, 0, kNoState, "controller"},
    {CAN_ERR_PROT, kProtocolByte, CAN_ERR_PROT_BIT, kNoState, "protocol: bit error"},
    {CAN_ERR_PROT, kProtocolByte, CAN_ERR_PROT_FORM, kNoState, "protocol: form error"},
    {CAN_ERR_PROT, kProtocolByte, CAN_ERR_PROT_STUFF, kNoState, "protocol: stuff error"},
    {CAN_ERR_PROT, kProtocolByte, CAN_ERR_PROT_BIT0, kNoState, "protocol: dominant bit error"},
    {CAN_ERR_PROT, kProtocolByte, CAN_ERR_PROT_BIT1, kNoState, "protocol: recessive bit error"},
    {CAN_ERR_PROT, kProtocolByte, CAN_ERR_PROT_OVERLOAD, kNoState, "protocol: overload"},
    {CAN_ERR_PROT, kProtocolByte, CAN_ERR_PROT_ACTIVE, kNoState, "protocol: active error"},
    {CAN_ERR_PROT, kProtocolByte, 0, kNoState, "protocol"},
    {CAN_ERR_ACK, 0, 0, kNoState, "no acknowledge"},
    {CAN_ERR_LOSTARB, 0, 0, kNoState, "lost arbitration"},
    {CAN_ERR_TX_TIMEOUT, 0, 0, kNoState, "tx timeout"},
    {CAN_ERR_TRX, 0, 0, kNoState, "transceiver"},
    {CAN_ERR_BUSERROR, 0, 0, kNoState, "bus error"},
};

void BusStateErrorFrame(BusState* bus, const Ads841Frame& f) {
  if (!(f.flags & ADS841_FRAME_ERROR)) return;
  ++bus->errorFrames;
  int state = kNoState;
  uint8_t detailSeen[3] = {};  // per detail byte: a known bit of it matched
  for (int i = 0; i < kBusErrorWords; ++i) {
    const BusErrorWord& w = kBusErrorWordTable[i];
    if (!(f.id & w.classBit)) continue;
    if (w.detailByte) {
      const uint8_t detail = f.len > w.detailByte ? f.data[w.detailByte] : 0;
      if (w.detailBit ? !(detail & w.detailBit) : detailSeen[w.detailByte]) continue;
      detailSeen[w.detailByte] = 1;
    }
    ++bus->byWord[i];
    if (state == kNoState) state = w.state;
  }
  if ((f.id & CAN_ERR_CNT) && f.len >= CAN_ERR_DLC) {
    bus->tec = f.data[6];
    bus->rec = f.data[7];
    bus->countersKnown = 1;
  }
  if (state == kNoState || state == bus->state) return;
  bus->state = (uint8_t)state;
  bus->changes[bus->changeNext] = BusStateChange{(uint8_t)state, f.timeUs};
  bus->changeNext = (uint8_t)((bus->changeNext + 1) % kBusChangesKept);
  if (bus->changeCount < kBusChangesKept) ++bus->changeCount;
}

void BusStateRestart(BusState* bus) {
  const BusState was = *bus;
  *bus = BusState{};
  bus->state = was.state;
  bus->tec = was.tec;
  bus->rec = was.rec;
  bus->countersKnown = was.countersKnown;
}

bool BusStateChangeAt(const BusState& bus, int i, BusStateChange* out) {
  if (i < 0 || i >= bus.changeCount) return false;
  *out = bus.changes[(bus.changeNext + kBusChangesKept - 1 - i) % kBusChangesKept];
  return true;
}

namespace {

// Appends to out (size bytes, out[*used] the end) as snprintf would; the text stops at the end.
void Append(char* out, size_t size, size_t* used, const char* format, ...) __attribute__((format(printf, 4, 5)));
void Append(char* out, size_t size, size_t* used, const char* format, ...) {
  if (*used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(out + *used, size - *used, format, args);
  va_end(args);
  if (n > 0) *used = std::min(size - 1, *used + (size_t)n);
}

}  // namespace

void BusStateText(const BusState& bus, const Ads841ControllerState* live, char* out, size_t size) {
  if (!size) return;
  out[0] = 0;
  size_t used = 0;
  const uint32_t state = live ? live->state : bus.state;
  Append(out, size, &used, "bus %s", BusStateName(state));
  if (live)
    Append(out, size, &used, " tec %u rec %u", (unsigned)live->tec, (unsigned)live->rec);
  else if (bus.countersKnown)
    Append(out, size, &used, " tec %u rec %u", (unsigned)bus.tec, (unsigned)bus.rec);
  if (bus.errorFrames) {
    Append(out, size, &used, "  error frames %llu", (unsigned long long)bus.errorFrames);
    const char* sep = ": ";
    for (int i = 0; i < kBusErrorWords; ++i) {
      if (!bus.byWord[i]) continue;
      Append(out, size, &used, "%s%s %llu", sep, kBusErrorWordTable[i].words, (unsigned long long)bus.byWord[i]);
      sep = ", ";
    }
  }
  const char* sep = "  ";
  BusStateChange c{};
  for (int i = 0; BusStateChangeAt(bus, i, &c); ++i) {
    const time_t seconds = (time_t)(c.timeUs / 1000000);
    struct tm local {};
    platLocalTime(seconds, &local);
    Append(out, size, &used, "%s%s at %02d:%02d:%02d.%03u", sep, BusStateName(c.state), local.tm_hour, local.tm_min,
           local.tm_sec, (unsigned)(c.timeUs / 1000 % 1000));
    sep = ", ";
  }
}

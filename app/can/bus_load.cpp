// bus_load.cpp - frame length on the wire (CRC-15 and bit stuffing) and the bus-load meter.
//
//   Frame length    CanFrameWireBits
//   Meter           BusLoadReset, BusLoadAdd, BusLoadRead
#include "app/can/bus_load.h"

#include <string.h>

// =============================================================================================
// Frame length
// =============================================================================================

constexpr uint16_t kCrc15Poly = 0x4599;  // x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1
constexpr int kStuffRun = 5;             // equal bits after which the transmitter stuffs
// CRC delimiter, acknowledge slot and delimiter, end of frame (7), intermission (3).
constexpr uint32_t kTrailerBits = 1 + 1 + 1 + 7 + 3;
constexpr int kMaxStuffedFieldBits = 1 + 11 + 3 + 4 + 64 + 15;

// The bits from the start of frame to the end of the CRC, each stored as 0 or 1, and how many.
struct FrameBits {
  uint8_t bit[kMaxStuffedFieldBits];
  int count;
};

static void PutBits(FrameBits* f, uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) f->bit[f->count++] = (uint8_t)((value >> i) & 1);
}

// The CAN CRC as the controller computes it: a shift register fed from the start of frame to
// the last data bit.
static uint16_t Crc15(const FrameBits& f) {
  uint16_t crc = 0;
  for (int i = 0; i < f.count; ++i) {
    bool feedback = (f.bit[i] ^ (crc >> 14)) & 1;
    crc = (uint16_t)((crc << 1) & 0x7FFF);
    if (feedback) crc ^= kCrc15Poly;
  }
  return crc;
}

// After five equal bits the transmitter inserts one of the opposite value, which itself starts
// the next run.
static uint32_t StuffBits(const FrameBits& f) {
  uint32_t stuffed = 0;
  int run = 0;
  uint8_t last = 2;
  for (int i = 0; i < f.count; ++i) {
    if (f.bit[i] == last) {
      ++run;
    } else {
      last = f.bit[i];
      run = 1;
    }
    if (run == kStuffRun) {
      ++stuffed;
      last ^= 1;
      run = 1;
    }
  }
  return stuffed;
}

uint32_t CanFrameWireBits(uint16_t id, bool rtr, uint8_t dlc, const uint8_t* data) {
  FrameBits f;
  f.count = 0;
  PutBits(&f, 0, 1);           // start of frame (dominant)
  PutBits(&f, id & 0x7FF, 11);
  PutBits(&f, rtr ? 1 : 0, 1);
  PutBits(&f, 0, 2);           // IDE and r0, dominant in a base frame
  PutBits(&f, dlc & 0x0F, 4);
  int bytes = rtr ? 0 : (dlc > 8 ? 8 : dlc);
  for (int i = 0; i < bytes; ++i) PutBits(&f, data[i], 8);
  PutBits(&f, Crc15(f), 15);
  return (uint32_t)f.count + StuffBits(f) + kTrailerBits;
}

// =============================================================================================
// Meter
// =============================================================================================

void BusLoadReset(BusLoadMeter* meter) { memset(meter, 0, sizeof(*meter)); }

// Moves the slot being filled forward to the one that holds tUs, clearing the slots passed.
static void Advance(BusLoadMeter* m, uint64_t tUs) {
  if (tUs < m->slotStartUs + kBusSlotUs) return;
  uint64_t steps = (tUs - m->slotStartUs) / kBusSlotUs;
  if (steps >= (uint64_t)kBusSlots) {
    memset(m->bits, 0, sizeof(m->bits));
    memset(m->frames, 0, sizeof(m->frames));
  } else {
    for (uint64_t s = 0; s < steps; ++s) {
      m->current = (m->current + 1) % kBusSlots;
      m->bits[m->current] = 0;
      m->frames[m->current] = 0;
    }
  }
  m->slotStartUs += steps * kBusSlotUs;
}

void BusLoadAdd(BusLoadMeter* meter, uint64_t tUs, uint32_t bits) {
  if (!meter->started) {
    meter->started = true;
    meter->slotStartUs = tUs - tUs % kBusSlotUs;
  }
  Advance(meter, tUs);
  meter->bits[meter->current] += bits;
  meter->frames[meter->current] += 1;
}

// Slot `back` whole slots before the one being filled.
static int SlotBefore(const BusLoadMeter& m, int back) { return (m.current - back + kBusSlots) % kBusSlots; }

BusLoadFigures BusLoadRead(const BusLoadMeter& meter, uint64_t nowUs, uint32_t bitRate) {
  BusLoadFigures out{0, 0, 0};
  if (!meter.started || bitRate == 0) return out;
  BusLoadMeter m = meter;
  Advance(&m, nowUs);
  uint64_t windowBits = 0;
  uint32_t windowFrames = 0;
  for (int back = 1; back <= kBusSlotsPerSecond; ++back) {
    windowBits += m.bits[SlotBefore(m, back)];
    windowFrames += m.frames[SlotBefore(m, back)];
  }
  out.framesPerSecond = windowFrames;
  out.loadPercent = 100.0 * (double)windowBits / bitRate;
  // Slide the one-second window back over the whole ring: add the slot entering, drop the one
  // leaving.
  uint64_t peakBits = windowBits;
  for (int end = 2; end + kBusSlotsPerSecond - 1 < kBusSlots; ++end) {
    windowBits += m.bits[SlotBefore(m, end + kBusSlotsPerSecond - 1)];
    windowBits -= m.bits[SlotBefore(m, end - 1)];
    if (windowBits > peakBits) peakBits = windowBits;
  }
  out.peakPercent = 100.0 * (double)peakBits / bitRate;
  return out;
}

// bus_load.cpp - frame length on the wire (bit streams, CRC-15, bit stuffing) and the bus-load
// meter.
//
//   Frame length    CanWireBits, CanFrameWireBits
//   Meter           BusLoadReset, BusLoadAdd, BusLoadRead
#include "app/can/bus_load.h"

#include <string.h>

// =============================================================================================
// Frame length
// =============================================================================================

constexpr uint16_t kCrc15Poly = 0x4599;  // x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1
constexpr int kCrc15Bits = 15;
constexpr int kCrc17Bits = 17;
constexpr int kCrc21Bits = 21;
constexpr uint8_t kFdCrc17MaxBytes = 16;  // longer FD frames carry CRC-21
constexpr int kStuffCountBits = 4;        // Gray-coded count mod 8 and its parity
constexpr int kFixedStuffEvery = 4;       // bits of stuff count and CRC between fixed stuff bits
constexpr int kStuffRun = 5;              // equal bits after which the transmitter stuffs
constexpr int kClassicMaxBytes = 8;
constexpr uint32_t kAckToEndBits = 1 + 1 + 7 + 3;  // ACK slot and delimiter, EOF, intermission
// CRC delimiter, then the above.
constexpr uint32_t kTrailerBits = 1 + kAckToEndBits;
// Active error flag, error delimiter, intermission.
constexpr uint32_t kErrorFrameBits = 6 + 8 + 3;
// Start of an extended FD frame up to the data, 64 bytes of data, room for a CRC-15.
constexpr int kMaxFrameBits = 41 + 8 * ADS841_FRAME_DATA_MAX + kCrc15Bits;

// The bits of a frame as its fields lay them out, before stuffing, each stored as 0 or 1.
struct FrameBits {
  uint8_t bit[kMaxFrameBits];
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

// The stuff bits the transmitter inserts after the bits before index end: after five equal
// bits one of the opposite value, which itself starts the next run.
static uint32_t StuffBitsBefore(const FrameBits& f, int end) {
  uint32_t stuffed = 0;
  int run = 0;
  uint8_t last = 2;
  for (int i = 0; i < end; ++i) {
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

// Start of frame to the end of the data field. *brsAt := index of the BRS bit, -1 without.
static void PutHeadAndData(const Ads841Frame& frame, FrameBits* f, int* brsAt) {
  const bool extended = frame.flags & ADS841_FRAME_EXTENDED;
  const bool fd = frame.flags & ADS841_FRAME_FD;
  // FD has no remote frames: its RRS bit is always dominant.
  const bool remote = !fd && (frame.flags & ADS841_FRAME_REMOTE);
  f->count = 0;
  PutBits(f, 0, 1);  // start of frame (dominant)
  if (extended) {
    PutBits(f, frame.id >> 18, 11);
    PutBits(f, 1, 1);  // SRR (recessive)
    PutBits(f, 1, 1);  // IDE (recessive)
    PutBits(f, frame.id, 18);
    PutBits(f, remote ? 1 : 0, 1);  // RTR, or RRS in FD
  } else {
    PutBits(f, frame.id, 11);
    PutBits(f, remote ? 1 : 0, 1);  // RTR, or RRS in FD
    PutBits(f, 0, 1);               // IDE (dominant)
  }
  uint8_t dlc;
  int bytes;
  *brsAt = -1;
  if (fd) {
    PutBits(f, 1, 1);  // FDF (recessive)
    PutBits(f, 0, 1);  // res
    *brsAt = f->count;
    PutBits(f, (frame.flags & ADS841_FRAME_BRS) ? 1 : 0, 1);
    PutBits(f, (frame.flags & ADS841_FRAME_ESI) ? 1 : 0, 1);
    dlc = Ads841FdDlc(frame.len);
    bytes = Ads841FdLength(dlc);
  } else {
    if (extended) PutBits(f, 0, 1);  // r1
    PutBits(f, 0, 1);                // r0
    bool coded = frame.len >= kClassicMaxBytes && frame.len8Dlc > kClassicMaxBytes;
    dlc = coded ? frame.len8Dlc : frame.len < kClassicMaxBytes ? frame.len : kClassicMaxBytes;
    bytes = remote ? 0 : dlc < kClassicMaxBytes ? dlc : kClassicMaxBytes;
  }
  PutBits(f, dlc, 4);
  for (int i = 0; i < bytes; ++i) PutBits(f, frame.data[i], 8);
}

CanWireLength CanWireBits(const Ads841Frame& frame) {
  if (frame.flags & ADS841_FRAME_ERROR) return {kErrorFrameBits, 0};
  FrameBits f;
  int brsAt;
  PutHeadAndData(frame, &f, &brsAt);
  if (brsAt < 0) {
    PutBits(&f, Crc15(f), kCrc15Bits);
    return {(uint32_t)f.count + StuffBitsBefore(f, f.count) + kTrailerBits, 0};
  }
  const int dataBytes = Ads841FdLength(Ads841FdDlc(frame.len));
  const int crcBits = dataBytes > kFdCrc17MaxBytes ? kCrc21Bits : kCrc17Bits;
  const int fixedStuff = (kStuffCountBits + crcBits + kFixedStuffEvery - 1) / kFixedStuffEvery;
  // A stuff bit due after the last data bit is the first fixed stuff bit, counted there.
  const uint32_t total = (uint32_t)f.count + StuffBitsBefore(f, f.count - 1) + fixedStuff +
                         kStuffCountBits + crcBits + kTrailerBits;
  if (!(frame.flags & ADS841_FRAME_BRS)) return {total, 0};
  const uint32_t nominal = (uint32_t)brsAt + 1 + StuffBitsBefore(f, brsAt) + kAckToEndBits;
  return {nominal, total - nominal};
}

uint32_t CanFrameWireBits(uint16_t id, bool rtr, uint8_t dlc, const uint8_t* data) {
  Ads841Frame frame;
  memset(&frame, 0, sizeof(frame));
  frame.id = id & ADS841_ID_STANDARD_MAX;
  frame.flags = rtr ? ADS841_FRAME_REMOTE : 0;
  dlc &= 0x0F;
  frame.len = dlc < kClassicMaxBytes ? dlc : kClassicMaxBytes;
  frame.len8Dlc = dlc > kClassicMaxBytes ? dlc : 0;
  if (!rtr && frame.len) memcpy(frame.data, data, frame.len);
  return CanWireBits(frame).nominal;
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
    memset(m->dataBits, 0, sizeof(m->dataBits));
    memset(m->frames, 0, sizeof(m->frames));
  } else {
    for (uint64_t s = 0; s < steps; ++s) {
      m->current = (m->current + 1) % kBusSlots;
      m->bits[m->current] = 0;
      m->dataBits[m->current] = 0;
      m->frames[m->current] = 0;
    }
  }
  m->slotStartUs += steps * kBusSlotUs;
}

void BusLoadAdd(BusLoadMeter* meter, uint64_t tUs, CanWireLength length) {
  if (!meter->started) {
    meter->started = true;
    meter->slotStartUs = tUs - tUs % kBusSlotUs;
  }
  Advance(meter, tUs);
  meter->bits[meter->current] += length.nominal;
  meter->dataBits[meter->current] += length.data;
  meter->frames[meter->current] += 1;
}

void BusLoadAdd(BusLoadMeter* meter, uint64_t tUs, uint32_t bits) {
  BusLoadAdd(meter, tUs, CanWireLength{bits, 0});
}

// Slot `back` whole slots before the one being filled.
static int SlotBefore(const BusLoadMeter& m, int back) { return (m.current - back + kBusSlots) % kBusSlots; }

// Bits sent in one second, as the percentage of the second they took: data-phase bits in
// nominal bit times.
static double LoadPercent(uint64_t bits, uint64_t dataBits, uint32_t bitRate,
                          uint32_t dataBitRate) {
  double busBits = (double)bits;
  if (dataBits) {
    busBits += dataBitRate == 0 || dataBitRate == bitRate
                   ? (double)dataBits
                   : (double)dataBits * bitRate / dataBitRate;
  }
  return 100.0 * busBits / bitRate;
}

BusLoadFigures BusLoadRead(const BusLoadMeter& meter, uint64_t nowUs, uint32_t bitRate,
                           uint32_t dataBitRate) {
  BusLoadFigures out{0, 0, 0};
  if (!meter.started || bitRate == 0) return out;
  BusLoadMeter m = meter;
  Advance(&m, nowUs);
  uint64_t windowBits = 0;
  uint64_t windowDataBits = 0;
  uint32_t windowFrames = 0;
  for (int back = 1; back <= kBusSlotsPerSecond; ++back) {
    windowBits += m.bits[SlotBefore(m, back)];
    windowDataBits += m.dataBits[SlotBefore(m, back)];
    windowFrames += m.frames[SlotBefore(m, back)];
  }
  out.framesPerSecond = windowFrames;
  out.loadPercent = LoadPercent(windowBits, windowDataBits, bitRate, dataBitRate);
  // Slide the one-second window back over the whole ring: add the slot entering, drop the one
  // leaving.
  out.peakPercent = out.loadPercent;
  for (int end = 2; end + kBusSlotsPerSecond - 1 < kBusSlots; ++end) {
    int entering = SlotBefore(m, end + kBusSlotsPerSecond - 1);
    int leaving = SlotBefore(m, end - 1);
    windowBits += m.bits[entering];
    windowBits -= m.bits[leaving];
    windowDataBits += m.dataBits[entering];
    windowDataBits -= m.dataBits[leaving];
    double load = LoadPercent(windowBits, windowDataBits, bitRate, dataBitRate);
    if (load > out.peakPercent) out.peakPercent = load;
  }
  return out;
}

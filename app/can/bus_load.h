// bus_load.h - how long a frame of any kind occupies the bus, and a meter of the bus load.
//
// CanWireBits counts a frame record bit by bit as it travels, from the start of frame to the
// end of the 3-bit intermission, in two parts: bits at the nominal bit rate and bits of an FD
// frame's data phase, sent at the data bit rate when BRS is set.
// - Classic frames, base and extended format (SRR, IDE, 18-bit extension, RTR, r1, r0), data and
//   remote: stuff bits are those the transmitter inserts from the start of frame to the end of
//   the CRC-15, computed from the frame's actual bits (the CRC included), so the count is exact,
//   not a worst-case estimate. A data length code of 9 to 15 (len8Dlc) is sent as such and
//   carries 8 bytes.
// - FD frames (RRS, IDE, FDF, res, BRS, ESI, DLC, data, the stuff count, CRC-17 up to 16 bytes
//   and CRC-21 above): dynamic stuff bits from the start of frame to the end of the data field,
//   from the actual bits; then the stuff count and the CRC with a fixed stuff bit before the
//   first bit and after every fourth (6 with CRC-17, 7 with CRC-21). A dynamic stuff bit due
//   after the last data bit stands in for the first fixed one. The fixed stuff bits sit at fixed
//   places whatever the values, so neither the stuff count's nor the CRC's value changes the
//   length and neither is computed. A length that is no FD length is sent padded to the next.
// - Error frames: the error flag (6), the error delimiter (8) and the intermission (3), 17 bits.
//   Neither the bits of the frame the error cut short nor the flags other nodes superpose on
//   the first (up to 6 more) are known, so neither is counted.
// With BRS the switch happens at the sample point of the BRS bit and back at the sample point
// of the CRC delimiter; BRS at the nominal rate and the CRC delimiter at the data rate add up to
// the same time whatever the two sample points, so that is how they are counted.
//
// BusLoadMeter sums the bits of the frames it is told of in 100 ms slots over the last 11 s;
// BusLoadRead turns a copy of it into frames/s and load over the last second (the fraction of
// bus time the frames occupied) and the highest load of any one-second window of the last 10
// seconds. The meter never allocates; adding a frame is O(1) (a silent gap costs at most one
// pass over the slots).
//
// Leaves out: overload frames, which the card does not report.
#pragma once

#include <stdint.h>

#include "ads841/ads841_ext.h"

constexpr uint32_t kBusSlotUs = 100000;  // one slot of the meter
constexpr int kBusSlotsPerSecond = 10;
constexpr int kBusPeakSeconds = 10;
// The slots of the peak window plus the one being filled.
constexpr int kBusSlots = kBusPeakSeconds * kBusSlotsPerSecond + 1;

// A frame's length on the wire: bits at the nominal rate and bits of the data phase.
struct CanWireLength {
  uint32_t nominal;
  uint32_t data;  // 0 unless FD with BRS
};

CanWireLength CanWireBits(const Ads841Frame& frame);

// Bits of a base-format classic frame on the wire, stuff bits and intermission included. dlc is
// the data length code as sent (0..15); a data frame carries min(dlc, 8) bytes of data, a
// remote frame none.
uint32_t CanFrameWireBits(uint16_t id, bool rtr, uint8_t dlc, const uint8_t* data);

struct BusLoadMeter {
  bool started;          // a frame was seen since the reset
  uint64_t slotStartUs;  // start of the slot being filled
  int current;           // index of that slot in the ring
  uint64_t bits[kBusSlots];      // at the nominal rate
  uint64_t dataBits[kBusSlots];  // in FD data phases with BRS
  uint32_t frames[kBusSlots];
};

struct BusLoadFigures {
  double framesPerSecond;  // frames in the last second
  double loadPercent;      // share of the last second the frames occupied the bus
  double peakPercent;      // highest one-second load of the last 10 seconds
};

void BusLoadReset(BusLoadMeter* meter);
// A frame ending at time tUs (times never go back within a run): of that many nominal bits, or
// of that length.
void BusLoadAdd(BusLoadMeter* meter, uint64_t tUs, uint32_t bits);
void BusLoadAdd(BusLoadMeter* meter, uint64_t tUs, CanWireLength length);
// The figures at time nowUs (the meter's clock) for a bus running at bitRate bit/s, with FD data
// phases at dataBitRate bit/s (0, or equal to bitRate: no switch). The last second is the ten
// whole slots before the one nowUs falls in.
BusLoadFigures BusLoadRead(const BusLoadMeter& meter, uint64_t nowUs, uint32_t bitRate,
                           uint32_t dataBitRate = 0);

// bus_load.h - how long a classic CAN frame occupies the bus, and a meter of the bus load.
//
// CanFrameWireBits counts a base-format (11-bit) frame bit by bit as it travels: start of frame,
// identifier, RTR, IDE, r0, data length code, data, CRC-15, CRC delimiter, acknowledge slot and
// delimiter, end of frame and the 3-bit intermission. Stuff bits are those the transmitter
// inserts from the start of frame to the end of the CRC sequence, computed from the frame's
// actual bits (the CRC included), so the count is exact, not a worst-case estimate.
//
// BusLoadMeter sums the bits of the frames it is told of in 100 ms slots over the last 11 s;
// BusLoadRead turns a copy of it into frames/s and load over the last second and the highest
// load of any one-second window of the last 10 seconds. The meter never allocates; adding a
// frame is O(1) (a silent gap costs at most one pass over the slots).
//
// Leaves out: extended (29-bit) and CAN FD frames, which the card never delivers; error and
// overload frames, which the card does not report.
#pragma once

#include <stdint.h>

constexpr uint32_t kBusSlotUs = 100000;  // one slot of the meter
constexpr int kBusSlotsPerSecond = 10;
constexpr int kBusPeakSeconds = 10;
// The slots of the peak window plus the one being filled.
constexpr int kBusSlots = kBusPeakSeconds * kBusSlotsPerSecond + 1;

// Bits of a base-format frame on the wire, stuff bits and intermission included. dlc is the
// data length code as sent (0..15); a data frame carries min(dlc, 8) bytes of data, a remote
// frame none.
uint32_t CanFrameWireBits(uint16_t id, bool rtr, uint8_t dlc, const uint8_t* data);

struct BusLoadMeter {
  bool started;          // a frame was seen since the reset
  uint64_t slotStartUs;  // start of the slot being filled
  int current;           // index of that slot in the ring
  uint64_t bits[kBusSlots];
  uint32_t frames[kBusSlots];
};

struct BusLoadFigures {
  double framesPerSecond;  // frames in the last second
  double loadPercent;      // bits in the last second against the bit rate
  double peakPercent;      // highest one-second load of the last 10 seconds
};

void BusLoadReset(BusLoadMeter* meter);
// A frame of that many bits ending at time tUs (times never go back within a run).
void BusLoadAdd(BusLoadMeter* meter, uint64_t tUs, uint32_t bits);
// The figures at time nowUs (the meter's clock) for a bus running at bitRate bit/s. The last
// second is the ten whole slots before the one nowUs falls in.
BusLoadFigures BusLoadRead(const BusLoadMeter& meter, uint64_t nowUs, uint32_t bitRate);

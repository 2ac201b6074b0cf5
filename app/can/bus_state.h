// bus_state.h - what a port's controller told about the bus: its error frames counted by class
// in words, the state they give and the last few state changes with their times.
//
// The receive thread feeds every error frame (a frame with ADS841_FRAME_ERROR: id the class
// bits, data the details as the kernel's CAN error frames carry them) into the port's BusState
// (BusStateErrorFrame: O(1), no allocation) under the statistics lock; readers copy it under
// the same lock (CanBusStateCopy). One table, kBusErrorWords, turns a class bit (and for the
// controller and protocol classes, a bit of their detail byte) into words and into the state
// it reports.
//
// Leaves out: the counters of a controller that reports no error frames (readers ask the card,
// ads841ControllerState, for the live figures).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ads841/ads841_ext.h"

constexpr int kBusStates = 4;  // ADS841_STATE_*
// "error-active", "error-warning", "error-passive", "bus-off"
extern const char* const kBusStateNames[kBusStates];
// The name of an ADS841_STATE_* value; "unknown" for another.
const char* BusStateName(uint32_t state);

struct BusErrorWord {
  uint32_t classBit;  // the class bit of the frame's id
  uint8_t detailByte; // 0: the class alone; else the data byte whose bit detailBit tells more
  uint8_t detailBit;  // 0 with detailByte: the class when none of its known detail bits is set
  int8_t state;       // the ADS841_STATE_* the word reports, -1 none
  const char* words;
};
constexpr int kBusErrorWords = 23;
// In the order a frame's state is taken: the first word of a frame that reports a state gives it.
extern const BusErrorWord kBusErrorWordTable[kBusErrorWords];

constexpr int kBusChangesKept = 4;
struct BusStateChange {
  uint8_t state;    // ADS841_STATE_* entered
  uint64_t timeUs;  // the error frame's bus time (microseconds since the epoch)
};

// A zeroed record: no error frames, error-active.
struct BusState {
  uint64_t errorFrames;
  uint64_t byWord[kBusErrorWords];  // error frames per entry of kBusErrorWordTable
  uint8_t state;                    // ADS841_STATE_* the latest error frames gave
  uint8_t changeNext;               // ring of the last changes
  uint8_t changeCount;
  BusStateChange changes[kBusChangesKept];
  uint32_t tec, rec;  // the counters the latest frame with CAN_ERR_CNT carried (bytes 6, 7)
  uint8_t countersKnown;
};

// Counts one error frame (frames of other kinds are ignored) and follows the state it reports.
void BusStateErrorFrame(BusState* bus, const Ads841Frame& frame);
// A new run: counts and changes start afresh; the state and counters stay the controller's.
void BusStateRestart(BusState* bus);
// The bus line of a window: "bus STATE tec T rec R", then when error frames came
// "  error frames N: WORDS n, WORDS n" and when the state changed "  STATE at HH:MM:SS.mmm, ..."
// (latest first, local time). live: the controller's figures when the card tells them, else
// (null) the record's own from its error frames.
void BusStateText(const BusState& bus, const Ads841ControllerState* live, char* out, size_t size);
// The i-th latest change (0 the latest); false past the changes kept.
bool BusStateChangeAt(const BusState& bus, int i, BusStateChange* out);

// generator.h - a traffic source of the simulated bus: a node that sends frames at an exact
// rate from its own thread.
//
// Description: "key=value" items separated by ';', e.g.
// "rate=5000;ids=0x100-0x10F;data=counter;dlc=8;count=0".
//   rate   frames per second, 1..1000000 (required)
//   ids    identifiers in turn: items separated by ',', each an identifier or a range lo-hi
//          (decimal or 0x hexadecimal, 0..0x7FF, with ext=1 0..0x1FFFFFFF), up to 16,384 in
//          all; default 0x100
//   ext    1: 29-bit identifiers; default 0
//   fd     1: CAN FD frames; default 0
//   brs    1: FD frames with a bit-rate switch (needs fd=1); default 0
//   data   "counter" (the frame's number, little-endian), "random", or fixed bytes as hex
//          digits, up to 16 (with fd=1 up to 128), the rest 0 (data=1122AABB); default counter
//   dlc    data length code 0..15: classic frames carry 8 bytes from 8 on and keep the code,
//          FD frames the code's FD length; default 8
//   len    data bytes instead of a code: 0..8, with fd=1 also 12, 16, 20, 24, 32, 48, 64
//   rtr    0 or 1 (remote frames, not with fd=1); default 0
//   count  frames to send, then stop; 0 (default) = no limit
//   btr    the node's two bus timing values as one hex number, btr0 in the high byte; only
//          ports with the same timing hear it; default 0x011C (250 kbit/s)
//
// Pacing follows absolute deadlines (slot k is due at start + k / rate): a late thread uses the
// slots it owes in a burst, and the rate never drifts. A frame that nobody acknowledges is sent
// again in the next slot, as a controller repeats an unacknowledged frame; frame numbers (the
// counter pattern, the identifier turn, the count) advance only with an acknowledge.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "ads841/ads841_ext.h"

enum class GeneratorData { Counter, Random, Fixed };

struct GeneratorSettings {
  uint32_t rate = 0;
  std::vector<uint32_t> ids;
  GeneratorData data = GeneratorData::Counter;
  uint8_t fixed[ADS841_FRAME_DATA_MAX] = {};
  size_t fixedBytes = 0;
  uint8_t dlc = 8;
  bool rtr = false;
  bool extended = false;
  bool fd = false;
  bool brs = false;
  uint64_t count = 0;
  uint16_t btr0 = 0x01;
  uint16_t btr1 = 0x1C;
};

// False for an unknown key, a bad value or a missing rate.
bool GeneratorParse(const std::string& description, GeneratorSettings* settings);

// Frame number n (0-based); its time is left 0.
void GeneratorFrame(const GeneratorSettings& settings, uint64_t n, Ads841Frame* frame);

// Called from the generator's thread for every slot; true when the frame was acknowledged.
using GeneratorEmit = bool (*)(void* context, const Ads841Frame& frame, uint16_t btr0,
                               uint16_t btr1);

struct Generator;
Generator* GeneratorStart(const GeneratorSettings& settings, GeneratorEmit emit, void* context);
// Stops the thread, waits for it and frees the generator (null is allowed).
void GeneratorStop(Generator* generator);

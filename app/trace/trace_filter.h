// trace_filter.h - the frame filter expressions of the trace window and of triggered capture:
// parsed once into a small program, evaluated per frame without allocation.
//
// An expression is terms joined with "and", "or" and "not" (that order of binding, "not" the
// tightest), with parentheses. Identifiers and bytes are hex ("0x" optional). Terms:
//   id=100          one identifier (an 11-bit and a 29-bit frame of that number both match)
//   id=100-1FF      a range, both ends included
//   id=18FEF100/00FFFF00   value/mask: the identifier's bits under the mask equal the value's
//   kind=fd|ext     frame kinds, any of them: std (11-bit), ext (29-bit), fd, rtr (remote), err
//   dir=tx  dir=rx  sent or received
//   data=11..33     the first data bytes: two hex digits a byte, ".." any byte; a frame with
//                   fewer bytes does not match
//   msg=EngineData  the frames of a database's message (its identifier and kind); needs one
// Words are case-blind. An error frame carries class bits where others carry an identifier:
// only kind=err, dir and data match it.
//
// A bad expression is refused with a message that names what was wrong and where (the
// character position, 1 for the first).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/can/can_frame.h"

struct DbcDatabase;

constexpr int kTraceFilterOpsMax = 64;  // terms and operators of one expression
constexpr size_t kTraceFilterErrorMax = 120;

enum TraceFilterKindBit : uint8_t {
  TRACE_KIND_STD = 1,
  TRACE_KIND_EXT = 2,
  TRACE_KIND_FD = 4,
  TRACE_KIND_RTR = 8,
  TRACE_KIND_ERR = 16,
};

enum TraceFilterOpCode : uint8_t {
  TRACE_OP_ID_RANGE,  // a <= id <= b
  TRACE_OP_ID_MASK,   // (id & b) == a
  TRACE_OP_MSG,       // id == a, extended == (b != 0)
  TRACE_OP_KIND,      // kinds & a
  TRACE_OP_DIR,       // dir == a
  TRACE_OP_DATA,      // data[i] & care[i] == bytes[i] for i < count
  TRACE_OP_AND,
  TRACE_OP_OR,
  TRACE_OP_NOT,
};

struct TraceFilterOp {
  uint8_t code;
  uint8_t count;  // TRACE_OP_DATA: bytes compared
  uint32_t a, b;
  uint8_t bytes[ADS841_FRAME_DATA_MAX];
  uint8_t care[ADS841_FRAME_DATA_MAX];
};

// The compiled expression: its operations in postfix order. An empty filter (count 0) takes
// every frame.
struct TraceFilter {
  int count;
  TraceFilterOp ops[kTraceFilterOpsMax];
};

// Compiles text (blank: every frame). db may be null: msg= then fails. 1, or 0 with the reason
// in error, e.g. "unknown word 'kin' at 1" or "expected a hex byte or '..' at 6".
int TraceFilterCompile(const char* text, const DbcDatabase* db, TraceFilter* out, char* error, size_t errorSize);

// The kinds of a frame (TRACE_KIND_*).
inline uint8_t TraceFrameKinds(uint8_t flags) {
  if (flags & ADS841_FRAME_ERROR) return TRACE_KIND_ERR;
  uint8_t k = (flags & ADS841_FRAME_EXTENDED) ? TRACE_KIND_EXT : TRACE_KIND_STD;
  if (flags & ADS841_FRAME_FD) k |= TRACE_KIND_FD;
  if (flags & ADS841_FRAME_REMOTE) k |= TRACE_KIND_RTR;
  return k;
}

// True when the frame passes (every frame for an empty filter). The frame's parts are given
// singly so that a compact store can be filtered without building records.
bool TraceFilterMatchParts(const TraceFilter& f, uint32_t id, uint8_t flags, uint8_t dir, uint8_t len,
                           const uint8_t* data);
inline bool TraceFilterMatch(const TraceFilter& f, const CanFrame& c) {
  return TraceFilterMatchParts(f, c.frame.id, c.frame.flags, c.dir, c.frame.len, c.frame.data);
}
// The most data bytes a data= term of the filter looks at (a compact store keeps those beyond
// the eighth apart).
int TraceFilterDataReach(const TraceFilter& f);

// id_expect_file.h - the file of expected periods that the identifiers window and torvikctl ids
// save and load.
//
// A text file, one identifier a line: the identifier in hexadecimal (an optional 0x, then 1 to 3
// digits for an 11-bit identifier, at most 7FF, or 8 digits for a 29-bit one, at most
// 1FFFFFFF), blanks, and the expected period in milliseconds (a decimal number, fractions
// allowed, 0.001 to 3600000, rounded to microseconds). Blank lines and lines starting with '#'
// are skipped; a later line for the same identifier replaces an earlier one. For example
//
//   # torvik expected periods: ID PERIOD_MS
//   100 10
//   1A0 20.5
//   18FEF100 100
//
// The periods are those of classic frames: an FD frame's identifier takes its period in the
// window only.
//
// Reading is all or nothing: a bad line leaves the caller's periods as they were and says
// which line and why. Writing goes to a temporary file beside the target, renamed over it once
// it is complete, so a failed save never leaves a half-written file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "app/can/id_stats.h"

struct IdExpectExtended {
  uint32_t id, us;
};

// Expected periods in microseconds, 0 for none; the 29-bit identifiers by identifier, each once.
struct IdExpectations {
  uint32_t us[kIdCount];
  std::vector<IdExpectExtended> extended;
};

// true on success; otherwise error holds "line N: reason" or the system's reason (without the
// path, which the caller names).
bool IdExpectRead(const char* path, IdExpectations* out, char* error, size_t errorSize);
// Writes every classic 11-bit and 29-bit identifier of the table that has an expected period
// set or learned; those of the database are left to it.
bool IdExpectWrite(const char* path, const IdStatsTable& table, char* error, size_t errorSize);
// The file's periods replace those set before: each identifier of the file gets its period,
// one that had a period set (typed in, or an earlier file) but is not in this file learns it
// again; learned periods and those of the database of the others stay. Identifiers that find
// the hash table full are left out.
void IdExpectApply(const IdExpectations& expect, IdStatsTable* table);

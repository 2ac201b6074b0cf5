// id_expect_file.h - the file of expected periods that the identifiers window and torvikctl ids
// save and load.
//
// A text file, one identifier a line: the identifier in hexadecimal (1 to 3 digits, at most
// 7FF, an optional 0x), blanks, and the expected period in milliseconds (a decimal number,
// fractions allowed, 0.001 to 3600000, rounded to microseconds). Blank lines and lines starting with '#' are
// skipped; a later line for the same identifier replaces an earlier one. For example
//
//   # torvik expected periods: ID PERIOD_MS
//   100 10
//   1A0 20.5
//
// Reading is all or nothing: a bad line leaves the caller's periods as they were and says
// which line and why. Writing goes to a temporary file beside the target, renamed over it once
// it is complete, so a failed save never leaves a half-written file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/can/id_stats.h"

// Expected periods in microseconds, 0 for none.
struct IdExpectations {
  uint32_t us[kIdCount];
};

// true on success; otherwise error holds "line N: reason" or the system's reason (without the
// path, which the caller names).
bool IdExpectRead(const char* path, IdExpectations* out, char* error, size_t errorSize);
// Writes every identifier of the table that has an expected period (set or learned).
bool IdExpectWrite(const char* path, const IdStatsTable& table, char* error, size_t errorSize);
// The file's periods replace those set before: each identifier of the file gets its period,
// one that had a period set (typed in, or an earlier file) but is not in this file learns it
// again; learned periods of the others stay.
void IdExpectApply(const IdExpectations& expect, IdStatsTable* table);

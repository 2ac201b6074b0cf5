// dbc_value_text.h - a decoded value as text in its shortest exact form, as torvikctl decode
// prints it and the PLOT window's CSV export writes it: a signal that is not floating point and
// has no scaling prints its raw integer; another whole value of an integer signal prints as an
// integer; any other value in the shortest form that reads back as the same double; a
// floating-point signal's whole value keeps a ".0". A value that is no number prints as
// std::to_chars writes it ("nan", "inf", "-inf"): JSON callers write null instead.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/dbc/dbc_database.h"

constexpr size_t kDbcValueTextRoom = 64;

// Writes the text into text (room kDbcValueTextRoom) and returns its length (no terminator).
size_t DbcValueText(const DbcSignal& s, uint64_t raw, double value, char* text);

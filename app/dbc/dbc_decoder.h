// dbc_decoder.h - a frame's physical signal values through a loaded database.
//
// Decoding works on the compiled tables of the database: per signal a load of the bytes, a
// shift, a mask, a sign extension and a multiply-add; no allocation and no string work per
// frame. A multiplexed signal is decoded only when its multiplexor is present and its value
// lies in one of the signal's selecting ranges (nested multiplexors included). A signal that
// does not lie wholly inside the frame's bytes (a frame shorter than its message) is left out.
#pragma once

#include <stdint.h>

#include <string_view>

#include "app/dbc/dbc_database.h"

struct DbcValue {
  uint32_t signal;  // index into DbcDatabase::signals
  // The raw bits; a signed integer signal's value sign-extended to 64 bits (compare as int64_t).
  uint64_t raw;
  double value;            // physical value: raw (as integer, float or double) * factor + offset
  std::string_view label;  // the value table's label for raw, empty when there is none
};

// Decodes data (length bytes, 0..64) as the message: writes the present signals into values
// (room for message.signalCount entries; DbcDatabase::maxSignals fits every message) in
// decoding order and returns their number.
int DbcDecodeMessage(const DbcDatabase& db, const DbcMessage& message, const uint8_t* data, int length,
                     DbcValue* values);

// The physical value of a signal's raw bits (as DbcValue::raw holds them).
double DbcPhysicalValue(const DbcSignal& s, uint64_t raw);

// A frame as it comes from the bus: identifier (up to 29 bits), kind, length and data. Finds
// its message (null in *message and 0 returned when the database has none) and decodes it.
int DbcDecodeFrame(const DbcDatabase& db, uint32_t id, bool extended, const uint8_t* data, int length,
                   DbcValue* values, const DbcMessage** message);

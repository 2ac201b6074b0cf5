// value_text.h - the texts of value fields: a field's value written as its caption in one of
// the fifteen value formats, and captions read back into values (plain decimal numbers, or
// expressions handed to the evaluator), with the limits of the field applied.
//
// These functions work on texts and plain values only; the widget operations gwValueFormat,
// gwValueParse and gwTextTo... pass a widget's caption, format, maxLength and value slots to
// them. Not here: setting captions, editing, and the value field's widget behaviour.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Value format codes (a widget's format); codes below 5 or above 19 mean a plain text field.
enum : int {
  GW_VALUE_INT32 = 5,     // "%d"
  GW_VALUE_BITS = 6,      // binary digits: 32, or the 8 of the low byte when maxLength < 9
  GW_VALUE_HEX = 7,       // upper-case hexadecimal, digits by maxLength
  GW_VALUE_HEX_0X = 8,    // the same with "0x"
  GW_VALUE_UINT32 = 9,    // "%u"
  GW_VALUE_FLAG = 10,     // "%u" of 0 or 1
  GW_VALUE_TIME_MS = 11,  // uint32 milliseconds as time text
  GW_VALUE_INT64 = 12,
  GW_VALUE_DURATION = 13, // int64 seconds as "1wk 1d 1:01:01"
  GW_VALUE_UINT64 = 14,
  GW_VALUE_FLOAT = 15,    // 9 significant digits
  GW_VALUE_TIME_S = 16,   // double seconds as time text
  GW_VALUE_DEGREES = 17,  // 11 significant digits and the degree sign
  GW_VALUE_PERCENT = 18,  // 11 significant digits and "%"
  GW_VALUE_DOUBLE = 19,   // 12 significant digits
};

// A value slot of a widget (value, minValue, maxValue): 64 bits, read as the format's type;
// 32-bit formats use the low half.
union gwValueSlot {
  int32_t i32;
  uint32_t u32;
  int64_t i64;
  uint64_t u64;
  float f32;
  double f64;
};

// Writes the caption of value in format into buffer (size bytes, always terminated). 1, or
// 0 (buffer untouched) for a plain-text format or no buffer.
int gwValueTextFormat(int format, int maxLength, gwValueSlot value, char* buffer, size_t size);

// Reads text into *value by format, in expression mode when expressions is not 0, and
// clamps it to [minValue, maxValue] when the limits differ. 1, or 0 with *value unchanged
// (no text, plain-text format, text that does not convert).
int gwValueTextParse(int format, const char* text, int expressions, gwValueSlot* value, gwValueSlot minValue,
                     gwValueSlot maxValue);

// ---- Readers: 1 with *out set, or 0 with *out untouched --------------------------------------

// Decimal text. Plain mode: a number that starts with a digit or "." and a digit (no sign).
// Expression mode: anything the evaluator accepts. Results within 1e-307 of 0 become 0.
int gwValueTextToReal(const char* text, double* out, int expressions);
// The decimal reader, saturated to the type. Integers round halves away from zero; the
// unsigned readers give 0 for zero and negative values. Floats saturate at +-3.4028235e38.
int gwValueTextToFloat(const char* text, float* out, int expressions);
int gwValueTextToInt(const char* text, int32_t* out, int expressions);
int gwValueTextToUInt(const char* text, uint32_t* out, int expressions);
int gwValueTextToInt64(const char* text, int64_t* out, int expressions);
int gwValueTextToUInt64(const char* text, uint64_t* out, int expressions);
// Hexadecimal digits with an optional "0x"; saturates at 0xFFFFFFFF.
int gwValueTextToHex(const char* text, uint32_t* out);
// Binary digits; any other digit or letter counts as 1 ("1021" is 0b1011).
int gwValueTextToBin(const char* text, uint32_t* out);
// Time text, aligned to the right: "5:250" is 5250 ms.
int gwValueTextToTime(const char* text, uint32_t* milliseconds);

// Expression mode uses the toolkit's one evaluator state (one evaluation at a time, on the
// window thread). The toolkit's shutdown releases its buffer with this.
void gwValueTextRelease();

// value_text.cpp - value captions written and read back (see value_text.h).
//
// Index
//   1. Helpers
//   2. Formatting
//   3. Readers
//   4. Reading by format, with limits
//
// Every printf-style caption has a fixed maximum width and is cut on the right, so a value
// too wide for its field shows its leading characters. Reals are written in the "C" locale.
#include "gw/toolkit.h"
#include "gw/value_text.h"

#include <float.h>
#include <inttypes.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "Common/calc/calc.h"
#include "Common/clib/time_text.h"

// ---- 1. Helpers ----------------------------------------------------------------------------

// Reals closer to 0 than this are read as 0.
static constexpr double kTinyReal = 1e-307;
static constexpr double kTwoTo63 = 9223372036854775808.0;
static constexpr double kTwoTo64 = 18446744073709551616.0;
static constexpr uint32_t kSecondsPerWeek = 604800;
static constexpr uint32_t kSecondsPerDay = 86400;
// Seconds of a format-16 value beyond which the hours would no longer fit the caption.
static constexpr double kMaxTimeSeconds = 1e15;
static const char kDegreeSign[] = "\xB0";  // code page 1251


void gwValueTextRelease() { calcRelease(&gwTk.calc); }

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

static const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Copies at most width characters of text into buffer, terminated.
static void PutCut(char* buffer, size_t size, const char* text, size_t width) {
  size_t n = strlen(text);
  if (n > width) n = width;
  if (n > size - 1) n = size - 1;
  memcpy(buffer, text, n);
  buffer[n] = 0;
}

static void PutText(char* buffer, size_t size, const char* text) { PutCut(buffer, size, text, size); }

// "%.*g" in the "C" locale: the decimal point stays a point whatever the process locale is.
// %g never leaves a trailing ".", so nothing needs removing before a unit sign.
static void FormatReal(double v, int digits, char* out, size_t size) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  locale_t previous = cLocale ? uselocale(cLocale) : (locale_t)0;
  snprintf(out, size, "%.*g", digits, v);
  if (previous) uselocale(previous);
}

// ---- 2. Formatting -------------------------------------------------------------------------

struct HexCaption {
  int minLength;  // the first row whose minLength <= maxLength applies (rows descending)
  const char* format;
  size_t width;
};

static const HexCaption kHexCaptions[] = {
    {5, "%.8X", 8}, {4, "%.4X", 4}, {3, "%.3X", 3}, {2, "%.2X", 2}, {INT32_MIN, "%.1X", 1},
};
static const HexCaption kHex0xCaptions[] = {
    {16, "0x%.8X", 10}, {13, "0x%.4X", 6}, {8, "0x%.3X", 5}, {5, "0x%.2X", 4}, {INT32_MIN, "0x%.1X", 3},
};
static constexpr int kHex0xLow16MinLength = 13;  // this row shows the low 16 bits only
static constexpr int kHex0xLow16MaxLength = 15;
static constexpr int kBitsAllMinLength = 9;      // below this only the low byte is shown

static const HexCaption& PickHex(const HexCaption* rows, int maxLength) {
  while (maxLength < rows->minLength) ++rows;
  return *rows;
}

static void FormatBits(uint32_t v, int maxLength, char* buffer, size_t size) {
  char text[33];
  int digits = maxLength >= kBitsAllMinLength ? 32 : 8;
  for (int i = 0; i < digits; ++i) text[i] = (v >> (digits - 1 - i)) & 1 ? '1' : '0';
  text[digits] = 0;
  PutText(buffer, size, text);
}

// "1wk 1d 1:01:01": weeks and days only when there are any, hours only with days or weeks or
// hours; negative values show as 0.
static void FormatDuration(int64_t value, char* buffer, size_t size) {
  uint64_t v = value < 0 ? 0 : (uint64_t)value;
  unsigned long long weeks = v / kSecondsPerWeek, days = v / kSecondsPerDay % 7, hours = v / 3600 % 24,
                     minutes = v / 60 % 60, seconds = v % 60;
  char text[64];
  int n = 0;
  if (weeks) n += snprintf(text + n, sizeof text - n, "%lluwk ", weeks);
  if (weeks || days) n += snprintf(text + n, sizeof text - n, "%llud ", days);
  if (weeks || days || hours) snprintf(text + n, sizeof text - n, "%llu:%02llu:%02llu", hours, minutes, seconds);
  else snprintf(text + n, sizeof text - n, "%llu:%02llu", minutes, seconds);
  PutText(buffer, size, text);
}

// Seconds as time text, rounded to the nearest millisecond: a value read from a time text
// (milliseconds times 0.001) shows the same text again.
static void FormatSeconds(double s, char* buffer, size_t size) {
  if (!(s >= 0)) s = 0;
  if (s > kMaxTimeSeconds) s = kMaxTimeSeconds;
  unsigned long long ms = (unsigned long long)llround(s * 1000);
  char text[48];
  snprintf(text, sizeof text, "%.2llu:%.2llu:%.2llu:%.3llu", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
           ms % 1000);
  PutText(buffer, size, text);
}

int gwValueTextFormat(int format, int maxLength, gwValueSlot value, char* buffer, size_t size) {
  if (format < GW_VALUE_INT32 || format > GW_VALUE_DOUBLE || !buffer || size == 0) return 0;
  char text[64];
  switch (format) {
    case GW_VALUE_INT32:
      snprintf(text, sizeof text, "%d", value.i32);
      PutCut(buffer, size, text, 11);
      break;
    case GW_VALUE_BITS:
      FormatBits(value.u32, maxLength, buffer, size);
      break;
    case GW_VALUE_HEX: {
      const HexCaption& row = PickHex(kHexCaptions, maxLength);
      snprintf(text, sizeof text, row.format, value.u32);
      PutCut(buffer, size, text, row.width);
      break;
    }
    case GW_VALUE_HEX_0X: {
      const HexCaption& row = PickHex(kHex0xCaptions, maxLength);
      bool low16 = maxLength >= kHex0xLow16MinLength && maxLength <= kHex0xLow16MaxLength;
      snprintf(text, sizeof text, row.format, low16 ? value.u32 & 0xFFFF : value.u32);
      PutCut(buffer, size, text, row.width);
      break;
    }
    case GW_VALUE_UINT32:
    case GW_VALUE_FLAG:
      snprintf(text, sizeof text, "%u", value.u32);
      PutCut(buffer, size, text, 10);
      break;
    case GW_VALUE_TIME_MS:
      TimeTextFormat(value.u32, text, sizeof text);
      PutText(buffer, size, text);
      break;
    case GW_VALUE_INT64:
      snprintf(text, sizeof text, "%" PRId64, value.i64);
      PutCut(buffer, size, text, 20);
      break;
    case GW_VALUE_DURATION:
      FormatDuration(value.i64, buffer, size);
      break;
    case GW_VALUE_UINT64:
      snprintf(text, sizeof text, "%" PRIu64, value.u64);
      PutCut(buffer, size, text, 21);
      break;
    case GW_VALUE_FLOAT:
      FormatReal(value.f32, 9, text, sizeof text);
      PutText(buffer, size, text);
      break;
    case GW_VALUE_TIME_S:
      FormatSeconds(value.f64, buffer, size);
      break;
    case GW_VALUE_DEGREES:
    case GW_VALUE_PERCENT:
      FormatReal(value.f64, 11, text, sizeof text - 1);
      strcat(text, format == GW_VALUE_DEGREES ? kDegreeSign : "%");
      PutText(buffer, size, text);
      break;
    default:  // GW_VALUE_DOUBLE
      FormatReal(value.f64, 12, text, sizeof text);
      PutText(buffer, size, text);
      break;
  }
  return 1;
}

// ---- 3. Readers ----------------------------------------------------------------------------

static double DropTiny(double v) { return (v > -kTinyReal && v < kTinyReal) ? 0.0 : v; }

int gwValueTextToReal(const char* text, double* out, int expressions) {
  if (!text) return 0;
  const char* p = SkipBlanks(text);
  if (!*p) return 0;
  double v;
  if (expressions) {
    if (!calc(&gwTk.calc, text)) return 0;
    v = gwTk.calc.result.type == CALC_REAL ? DropTiny(gwTk.calc.result.real) : (double)gwTk.calc.result.integer;
  } else {
    if (!IsDigit(p[0]) && !(p[0] == '.' && IsDigit(p[1]))) return 0;
    // Decimal only: "0x10" is the number 0 followed by other text, as in the expression-free
    // reading of every other decimal field.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) v = 0;
    else v = calcParseReal(p, nullptr);
    if (isinf(v)) return 0;
    v = DropTiny(v);
  }
  *out = v;
  return 1;
}

int gwValueTextToFloat(const char* text, float* out, int expressions) {
  double v;
  if (!gwValueTextToReal(text, &v, expressions)) return 0;
  *out = v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : (float)v;
  return 1;
}

int gwValueTextToInt(const char* text, int32_t* out, int expressions) {
  double v;
  if (!gwValueTextToReal(text, &v, expressions)) return 0;
  double r = round(v);
  *out = r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : (int32_t)r;
  return 1;
}

int gwValueTextToUInt(const char* text, uint32_t* out, int expressions) {
  double v;
  if (!gwValueTextToReal(text, &v, expressions)) return 0;
  double r = round(v);
  *out = r <= 0 ? 0 : r >= 4294967295.0 ? UINT32_MAX : (uint32_t)r;
  return 1;
}

int gwValueTextToInt64(const char* text, int64_t* out, int expressions) {
  double v;
  if (!gwValueTextToReal(text, &v, expressions)) return 0;
  double r = round(v);
  *out = r >= kTwoTo63 ? INT64_MAX : r <= -kTwoTo63 ? INT64_MIN : (int64_t)r;
  return 1;
}

int gwValueTextToUInt64(const char* text, uint64_t* out, int expressions) {
  double v;
  if (!gwValueTextToReal(text, &v, expressions)) return 0;
  double r = round(v);
  *out = r <= 0 ? 0 : r >= kTwoTo64 ? UINT64_MAX : (uint64_t)r;
  return 1;
}

int gwValueTextToHex(const char* text, uint32_t* out) {
  if (!text) return 0;
  const char* end;
  uint32_t v = (uint32_t)calcParseInt32(text, &end, 16, CALC_PARSE_UNSIGNED);
  if (end == text) return 0;
  *out = v;
  return 1;
}

int gwValueTextToBin(const char* text, uint32_t* out) {
  if (!text) return 0;
  const char* end;
  uint32_t v = (uint32_t)calcParseInt32(text, &end, 2, CALC_PARSE_UNSIGNED | CALC_PARSE_CLAMP_DIGIT);
  if (end == text) return 0;
  *out = v;
  return 1;
}

int gwValueTextToTime(const char* text, uint32_t* milliseconds) {
  uint32_t ms;
  if (!TimeTextParse(text, &ms)) return 0;
  *milliseconds = ms;
  return 1;
}

// ---- 4. Reading by format, with limits -----------------------------------------------------

template <typename T>
static T Clamp(T v, T low, T high) {
  if (v < low) return low;
  if (v > high) return high;
  return v;
}

int gwValueTextParse(int format, const char* text, int expressions, gwValueSlot* value, gwValueSlot minValue,
                     gwValueSlot maxValue) {
  bool limits32 = minValue.u32 != maxValue.u32;
  bool limits64 = minValue.u64 != maxValue.u64;
  switch (format) {
    case GW_VALUE_INT32: {
      int32_t v;
      if (!gwValueTextToInt(text, &v, expressions)) return 0;
      value->i32 = limits32 ? Clamp(v, minValue.i32, maxValue.i32) : v;
      return 1;
    }
    case GW_VALUE_BITS:
    case GW_VALUE_HEX:
    case GW_VALUE_HEX_0X:
    case GW_VALUE_UINT32: {
      uint32_t v;
      int ok = format == GW_VALUE_BITS  ? gwValueTextToBin(text, &v)
               : format == GW_VALUE_HEX ? gwValueTextToHex(text, &v)
                                        : gwValueTextToUInt(text, &v, expressions);
      if (!ok) return 0;
      value->u32 = limits32 ? Clamp(v, minValue.u32, maxValue.u32) : v;
      return 1;
    }
    case GW_VALUE_FLAG: {
      uint32_t v;
      if (!gwValueTextToUInt(text, &v, expressions)) return 0;
      value->u32 = v > 1 ? 1 : v;
      return 1;
    }
    case GW_VALUE_TIME_MS:
    case GW_VALUE_DURATION:
    case GW_VALUE_TIME_S: {
      uint32_t ms;
      if (!gwValueTextToTime(text, &ms)) return 0;
      if (format == GW_VALUE_TIME_MS) value->u32 = ms;
      else if (format == GW_VALUE_DURATION) value->i64 = ms / 1000;
      else value->f64 = ms * 0.001;
      return 1;
    }
    case GW_VALUE_INT64: {
      int64_t v;
      if (!gwValueTextToInt64(text, &v, expressions)) return 0;
      value->i64 = limits64 ? Clamp(v, minValue.i64, maxValue.i64) : v;
      return 1;
    }
    case GW_VALUE_UINT64: {
      // Compared as unsigned values: a signed comparison would put every value from 2^63 on
      // below the lower limit.
      uint64_t v;
      if (!gwValueTextToUInt64(text, &v, expressions)) return 0;
      value->u64 = limits64 ? Clamp(v, minValue.u64, maxValue.u64) : v;
      return 1;
    }
    case GW_VALUE_FLOAT: {
      float v;
      if (!gwValueTextToFloat(text, &v, expressions)) return 0;
      value->f32 = limits32 ? Clamp(v, minValue.f32, maxValue.f32) : v;
      return 1;
    }
    case GW_VALUE_DEGREES:
    case GW_VALUE_PERCENT:
    case GW_VALUE_DOUBLE: {
      double v;
      if (!gwValueTextToReal(text, &v, expressions)) return 0;
      if (limits64) v = Clamp(v, minValue.f64, maxValue.f64);
      // Degrees wrap after the limits; the remainder keeps the sign of the value.
      if (format == GW_VALUE_DEGREES) v = fmod(v, 360.0);
      value->f64 = v;
      return 1;
    }
    default:
      return 0;
  }
}

// calc_number.cpp - number texts to numbers: calcParseInt64, calcParseInt32 and
// calcParseReal (see calc.h). Bytes above 0x7F are never digits, letters or blanks.
#include <errno.h>
#include <locale.h>
#include <stdlib.h>

#include "Common/calc/calc.h"

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Value of a digit or letter (a/A = 10 ... z/Z = 35), or -1.
static int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

static bool IsDigitOfBase(char c, int base, int flags) {
  int d = DigitValue(c);
  return d >= 0 && (d < base || (flags & CALC_PARSE_CLAMP_DIGIT));
}

// Both widths in one: the magnitude is gathered unsigned and checked against the limit of
// the type, so nothing overflows on the way.
static uint64_t ParseInt(const char* text, const char** end, int base, int flags, int bits) {
  if (end) *end = text;
  if (base < 0 || base == 1 || base > 36) return 0;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsDigitOfBase(p[2], 16, flags);
  if (base == 0) base = hexPrefix ? 16 : p[0] == '0' ? 8 : 10;
  if (base == 16 && hexPrefix) p += 2;

  bool isUnsigned = (flags & CALC_PARSE_UNSIGNED) != 0;
  uint64_t allOnes = bits == 64 ? UINT64_MAX : UINT32_MAX;
  uint64_t signedMax = allOnes >> 1;
  uint64_t limit = isUnsigned ? allOnes : negative ? signedMax + 1 : signedMax;
  uint64_t magnitude = 0;
  bool overflow = false;
  const char* digits = p;
  for (;; ++p) {
    int d = DigitValue(*p);
    if (d < 0) break;
    if (d >= base) {
      if (!(flags & CALC_PARSE_CLAMP_DIGIT)) break;
      d = base - 1;
    }
    if (overflow) continue;
    if (magnitude > (limit - (uint64_t)d) / (uint64_t)base) overflow = true;
    else magnitude = magnitude * (uint64_t)base + (uint64_t)d;
  }
  if (p == digits) return 0;
  if (end) *end = p;
  if (overflow) {
    errno = ERANGE;
    return isUnsigned ? allOnes : negative ? (0 - limit) & allOnes : limit;
  }
  return (negative ? 0 - magnitude : magnitude) & allOnes;
}

int64_t calcParseInt64(const char* text, const char** end, int base, int flags) {
  return (int64_t)ParseInt(text, end, base, flags, 64);
}

int32_t calcParseInt32(const char* text, const char** end, int base, int flags) {
  return (int32_t)(uint32_t)ParseInt(text, end, base, flags, 32);
}

double calcParseReal(const char* text, const char** end) {
  // A "C" locale of our own: the process locale may use a decimal comma.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  char* stop = nullptr;
  double v = cLocale ? strtod_l(text, &stop, cLocale) : strtod(text, &stop);
  if (end) *end = stop;
  return v;
}

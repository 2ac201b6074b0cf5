// Fuzz target: the expression evaluator, the integer reader and the value-caption readers and
// writers on arbitrary bytes. Besides the sanitizers it checks that a successful evaluation
// never hands back a non-finite real and that every caption fits its buffer.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "Common/calc/calc.h"
#include "gw/value_text.h"

static void Check(bool condition) {
  if (!condition) abort();
}

static uint64_t Bits(const uint8_t* data, size_t size) {
  uint64_t v = 0;
  memcpy(&v, data, size < sizeof v ? size : sizeof v);
  return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // terminated; may hold zeros
  const char* t = text.c_str();

  static CalcContext ctx;
  if (calc(&ctx, t)) {
    Check(ctx.result.type == CALC_INT || ctx.result.type == CALC_REAL);
    if (ctx.result.type == CALC_REAL) Check(isfinite(ctx.result.real));
  } else {
    Check(ctx.errorCode != 0);
  }

  int base = size ? data[0] % 40 - 1 : 0;
  int flags = size > 1 ? data[1] & (CALC_PARSE_UNSIGNED | CALC_PARSE_CLAMP_DIGIT) : 0;
  const char* end = nullptr;
  calcParseInt64(t, &end, base, flags);
  Check(end >= t && end <= t + text.size());
  calcParseInt32(t, &end, base, flags);
  Check(end >= t && end <= t + text.size());

  for (int expressions = 0; expressions < 2; ++expressions) {
    double d;
    float f;
    int32_t i;
    uint32_t u;
    int64_t i64;
    uint64_t u64;
    if (gwValueTextToReal(t, &d, expressions)) Check(isfinite(d));
    gwValueTextToFloat(t, &f, expressions);
    gwValueTextToInt(t, &i, expressions);
    gwValueTextToUInt(t, &u, expressions);
    gwValueTextToInt64(t, &i64, expressions);
    gwValueTextToUInt64(t, &u64, expressions);
  }
  uint32_t u;
  gwValueTextToHex(t, &u);
  gwValueTextToBin(t, &u);
  gwValueTextToTime(t, &u);

  // The first bytes also serve as a value, limits and a field width.
  gwValueSlot value, low, high;
  value.u64 = Bits(data, size);
  low.u64 = size > 8 ? Bits(data + 8, size - 8) : 0;
  high.u64 = size > 16 ? Bits(data + 16, size - 16) : 0;
  int maxLength = size > 2 ? data[2] % 24 : 0;
  for (int format = 4; format <= 20; ++format) {
    gwValueSlot v = value;
    gwValueTextParse(format, t, size > 3 && (data[3] & 1), &v, low, high);
    char caption[24];
    memset(caption, 'x', sizeof caption);
    size_t room = size > 4 ? 1 + data[4] % sizeof caption : sizeof caption;
    if (gwValueTextFormat(format, maxLength, value, caption, room)) Check(strlen(caption) < room);
  }
  return 0;
}

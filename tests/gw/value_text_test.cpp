// Value captions: formatting with the cuts of each format, the readers with their rounding
// and saturation, plain versus expression mode, and reading by format with limits.
#include "gw/value_text.h"

#include <float.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

namespace {

// Each helper sets one member of a slot whose members share storage: the tests below write f64 or
// i32 here and compare through u64 or u32.
gwValueSlot I32(int32_t v) { gwValueSlot s{}; s.i32 = v; return s; }
gwValueSlot U32(uint32_t v) { gwValueSlot s{}; s.u32 = v; return s; }
gwValueSlot I64(int64_t v) { gwValueSlot s{}; s.i64 = v; return s; }
gwValueSlot U64(uint64_t v) { gwValueSlot s{}; s.u64 = v; return s; }
gwValueSlot F32(float v) { gwValueSlot s{}; s.f32 = v; return s; }
gwValueSlot F64(double v) { gwValueSlot s{}; s.f64 = v; return s; }

struct FormatCase {
  int format;
  int maxLength;
  gwValueSlot value;
  const char* caption;
};

TEST(ValueText, Format) {
  // 694861 is 604800 + 86400 + 3600 + 60 + 1, hence 1wk 1d 1:01:01. Negative durations and times
  // show as zero, and the hours of a time run on past 99. In the bit format a length of 8 gives
  // the low eight digits, while 9 gives all 32. Plain hex pads to the length but keeps the leading
  // characters, so 0x1AB at 2 is 1A. 1025 * 0.001 has no exact binary form and must still show
  // 025.
  const FormatCase cases[] = {
      {GW_VALUE_INT32, 0, I32(42), "42"},
      {GW_VALUE_INT32, 0, I32(INT32_MIN), "-2147483648"},
      {GW_VALUE_BITS, 8, U32(0x1A5), "10100101"},
      {GW_VALUE_BITS, 9, U32(5), "00000000000000000000000000000101"},
      {GW_VALUE_HEX, 0, U32(0x1AB), "1"},
      {GW_VALUE_HEX, 1, U32(0x1AB), "1"},
      {GW_VALUE_HEX, 2, U32(0x1AB), "1A"},  // cut to two characters
      {GW_VALUE_HEX, 2, U32(0x5), "05"},
      {GW_VALUE_HEX, 3, U32(0x1AB), "1AB"},
      {GW_VALUE_HEX, 4, U32(0xF), "000F"},
      {GW_VALUE_HEX, 4, U32(0x12345), "1234"},
      {GW_VALUE_HEX, 5, U32(0xAB), "000000AB"},
      {GW_VALUE_HEX, 12, U32(0xDEADBEEF), "DEADBEEF"},
      {GW_VALUE_HEX_0X, 4, U32(0x1AB), "0x1"},
      {GW_VALUE_HEX_0X, 5, U32(0x1AB), "0x1A"},
      {GW_VALUE_HEX_0X, 7, U32(0x5), "0x05"},
      {GW_VALUE_HEX_0X, 8, U32(0x5), "0x005"},
      {GW_VALUE_HEX_0X, 12, U32(0x12345), "0x123"},
      {GW_VALUE_HEX_0X, 13, U32(0x12345), "0x2345"},  // the low 16 bits
      {GW_VALUE_HEX_0X, 15, U32(0x5), "0x0005"},
      {GW_VALUE_HEX_0X, 16, U32(0x12345), "0x00012345"},
      {GW_VALUE_UINT32, 0, U32(4294967295u), "4294967295"},
      {GW_VALUE_FLAG, 0, U32(1), "1"},
      {GW_VALUE_TIME_MS, 0, U32(3723500), "01:02:03:500"},
      {GW_VALUE_TIME_MS, 0, U32(45296789), "12:34:56:789"},
      {GW_VALUE_TIME_MS, 0, U32(0), "00:00:00:000"},
      {GW_VALUE_TIME_MS, 0, U32(4294967295u), "1193:02:47:295"},
      {GW_VALUE_INT64, 0, I64(INT64_MIN), "-9223372036854775808"},
      {GW_VALUE_DURATION, 0, I64(694861), "1wk 1d 1:01:01"},
      {GW_VALUE_DURATION, 0, I64(59), "0:59"},
      {GW_VALUE_DURATION, 0, I64(3600), "1:00:00"},
      {GW_VALUE_DURATION, 0, I64(86400), "1d 0:00:00"},
      {GW_VALUE_DURATION, 0, I64(604800), "1wk 0d 0:00:00"},
      {GW_VALUE_DURATION, 0, I64(-5), "0:00"},
      {GW_VALUE_DURATION, 0, I64(INT64_MAX), "15250284452471wk 3d 15:30:07"},
      {GW_VALUE_UINT64, 0, U64(UINT64_MAX), "18446744073709551615"},
      {GW_VALUE_FLOAT, 0, F32(1.0f), "1"},
      {GW_VALUE_FLOAT, 0, F32(0.1f), "0.100000001"},
      {GW_VALUE_FLOAT, 0, F32(FLT_MAX), "3.40282347e+38"},
      {GW_VALUE_TIME_S, 0, F64(3723.5), "01:02:03:500"},
      {GW_VALUE_TIME_S, 0, F64(1025 * 0.001), "00:00:01:025"},
      {GW_VALUE_TIME_S, 0, F64(-1), "00:00:00:000"},
      {GW_VALUE_DEGREES, 0, F64(90), "90\xB0"},
      {GW_VALUE_DEGREES, 0, F64(12.5), "12.5\xB0"},
      {GW_VALUE_PERCENT, 0, F64(50), "50%"},
      {GW_VALUE_PERCENT, 0, F64(1.0 / 3), "0.33333333333%"},
      {GW_VALUE_DOUBLE, 0, F64(1.0 / 3), "0.333333333333"},
      {GW_VALUE_DOUBLE, 0, F64(1e20), "1e+20"},
      {GW_VALUE_DOUBLE, 0, F64(-2.5e-300), "-2.5e-300"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", caption " << c.caption);
    char buffer[64];
    // The fill removes chance zero bytes, and ASSERT stops before the comparison, because a
    // refused format would leave 64 x's without a terminator.
    memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(gwValueTextFormat(c.format, c.maxLength, c.value, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, c.caption);
  }
}

TEST(ValueText, FormatPlainTextAndSmallBuffers) {
  char buffer[8] = "keep";
  // 4 and 20 are not value formats: the call returns 0 and leaves the caller's text in the buffer.
  EXPECT_EQ(gwValueTextFormat(4, 0, I32(1), buffer, sizeof buffer), 0);
  EXPECT_EQ(gwValueTextFormat(20, 0, I32(1), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "keep");
  // A cut caption still returns 1. Size 3 holds two characters and the terminator; the eight bytes
  // below hold seven, trailing space included.
  EXPECT_EQ(gwValueTextFormat(GW_VALUE_INT32, 0, I32(12345), buffer, 3), 1);
  EXPECT_STREQ(buffer, "12");
  EXPECT_EQ(gwValueTextFormat(GW_VALUE_DURATION, 0, I64(694861), buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "1wk 1d ");
}

// What a time field shows is what it reads back.
TEST(ValueText, TimeCaptionsRoundTrip) {
  // Both limits zero means no limit.
  gwValueSlot none{};
  // 7 shares no factor with 1000, so the steps reach every millisecond remainder from 0 to 999,
  // and the range is long enough to carry into the minutes.
  for (uint32_t ms = 0; ms < 200000; ms += 7) {
    for (int format : {GW_VALUE_TIME_MS, GW_VALUE_TIME_S}) {
      gwValueSlot v = format == GW_VALUE_TIME_MS ? U32(ms) : F64(ms * 0.001);
      char caption[32];
      ASSERT_EQ(gwValueTextFormat(format, 0, v, caption, sizeof caption), 1);
      gwValueSlot back{};
      ASSERT_EQ(gwValueTextParse(format, caption, 0, &back, none, none), 1);
      char again[32];
      // Captions are compared instead of slots, because the parsed double may differ from ms *
      // 0.001 in its last bits and still show the same time.
      gwValueTextFormat(format, 0, back, again, sizeof again);
      ASSERT_STREQ(again, caption) << ms;
    }
  }
}

struct RealCase {
  const char* text;
  int expressions;
  int ok;
  double value;
};

TEST(ValueText, ToReal) {
  // Plain mode reads the leading number and ignores the rest, so 1,5 gives 1. A number too large
  // for a double fails, while 1e-310, below the smallest normal double, succeeds as 0. Expression
  // mode takes signs and hexadecimal, refuses an unfinished 2+, and divides integers as integers,
  // so 7/2 is 3.
  const RealCase cases[] = {
      {"1.5", 0, 1, 1.5},
      {"  2", 0, 1, 2},
      {".5", 0, 1, 0.5},
      {"12.5%", 0, 1, 12.5},
      {"1,5", 0, 1, 1},
      {"0x10", 0, 1, 0},  // hexadecimal needs expression mode
      {"1e-310", 0, 1, 0},
      {"-5", 0, 0, 0},    // no sign in plain mode
      {"+5", 0, 0, 0},
      {". 5", 0, 0, 0},
      {"abc", 0, 0, 0},
      {"", 0, 0, 0},
      {"   ", 0, 0, 0},
      {"1e400", 0, 0, 0},
      {"-5", 1, 1, -5},
      {"0x10+1", 1, 1, 17},
      {"7/2", 1, 1, 3},
      {"1e-310", 1, 1, 0},
      {"sin(0)", 1, 1, 0},
      {"2+", 1, 0, 0},
      {"   ", 1, 0, 0},
      {"", 1, 0, 0},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" expressions " << c.expressions);
    // -99 is no row's result, so a failed read that still writes its output is caught.
    double v = -99;
    EXPECT_EQ(gwValueTextToReal(c.text, &v, c.expressions), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : -99);
  }
  double v = -99;
  EXPECT_EQ(gwValueTextToReal(nullptr, &v, 0), 0);
  EXPECT_EQ(gwValueTextToReal(nullptr, &v, 1), 0);
  EXPECT_EQ(v, -99);
}

struct IntCase {
  const char* text;
  int expressions;
  int64_t value;
};

TEST(ValueText, IntegerReadersRoundAndSaturate) {
  // Halves round away from zero, 2.5 to 3 and -2.5 to -3. Results outside the type stop at the
  // nearest limit and still return 1. Negative rows need expression mode, since plain mode takes
  // no sign.
  const IntCase ints[] = {
      {"2.5", 0, 3}, {"2.4", 0, 2}, {"-2.5", 1, -3}, {"-2.4", 1, -2},
      {"3000000000", 0, INT32_MAX}, {"-3000000000", 1, INT32_MIN}, {"2147483647.4", 0, INT32_MAX},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    int32_t v = 0;
    ASSERT_EQ(gwValueTextToInt(c.text, &v, c.expressions), 1);
    EXPECT_EQ(v, c.value);
  }
  // Negative values give 0 instead of wrapping. 4294967294.5 rounds up to the maximum, and
  // 4294967295.4 must not run over to 0.
  const IntCase uints[] = {
      {"4294967296", 0, 4294967295}, {"4294967295.4", 0, 4294967295}, {"4294967294.5", 0, 4294967295},
      {"1e30", 0, 4294967295},       {"0.5", 0, 1},                   {"0.4", 0, 0},
      {"-7", 1, 0},                  {"-0.4", 1, 0},                  {"0x10", 1, 16},
  };
  for (const IntCase& c : uints) {
    SCOPED_TRACE(c.text);
    uint32_t v = 99;
    ASSERT_EQ(gwValueTextToUInt(c.text, &v, c.expressions), 1);
    EXPECT_EQ(v, (uint32_t)c.value);
  }
  const IntCase int64s[] = {
      {"2.5", 0, 3}, {"-2.5", 1, -3}, {"1e19", 0, INT64_MAX}, {"-1e19", 1, INT64_MIN}, {"9007199254740992", 0, 9007199254740992},
  };
  for (const IntCase& c : int64s) {
    SCOPED_TRACE(c.text);
    int64_t v = 0;
    ASSERT_EQ(gwValueTextToInt64(c.text, &v, c.expressions), 1);
    EXPECT_EQ(v, c.value);
  }
  // UINT64_MAX does not fit IntCase, hence the separate row type. 9223372036854775808 is one above
  // INT64_MAX and must come through unchanged, which a signed conversion on the way would spoil.
  const struct {
    const char* text;
    int expressions;
    uint64_t value;
  } uint64s[] = {
      {"2.5", 0, 3}, {"-1", 1, 0}, {"1e20", 0, UINT64_MAX}, {"18446744073709551616", 0, UINT64_MAX},
      {"9223372036854775808", 0, 9223372036854775808u},
  };
  for (const auto& c : uint64s) {
    SCOPED_TRACE(c.text);
    uint64_t v = 0;
    ASSERT_EQ(gwValueTextToUInt64(c.text, &v, c.expressions), 1);
    EXPECT_EQ(v, c.value);
  }
}

TEST(ValueText, FloatReaderSaturates) {
  // 1e39 exceeds FLT_MAX, about 3.4e38, and stops there with its sign instead of becoming
  // infinite; 1e-50 is too small for a float and becomes 0. Both count as success.
  const struct {
    const char* text;
    int expressions;
    float value;
  } cases[] = {{"1.5", 0, 1.5f}, {"1e39", 0, FLT_MAX}, {"-1e39", 1, -FLT_MAX}, {"1e-50", 0, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float v = -1;
    ASSERT_EQ(gwValueTextToFloat(c.text, &v, c.expressions), 1);
    EXPECT_EQ(v, c.value);
  }
}

struct DigitsCase {
  const char* text;
  int ok;
  uint32_t value;
};

TEST(ValueText, HexAndBinReaders) {
  // Nine digits saturate instead of losing the high ones, and -1 gives all bits set. Reading stops
  // at the first character that is not hexadecimal, so a bare 0x succeeds with its 0.
  const DigitsCase hex[] = {
      {"1A", 1, 0x1A},  {"0x1a", 1, 0x1A},  {"  ff", 1, 0xFF},   {"123456789", 1, 0xFFFFFFFF},
      {"-1", 1, 0xFFFFFFFF}, {"0x", 1, 0},  {"12G", 1, 0x12},    {"", 0, 0},
      {"xyz", 0, 0},    {" ", 0, 0},
  };
  for (const DigitsCase& c : hex) {
    SCOPED_TRACE(c.text);
    uint32_t v = 77;
    EXPECT_EQ(gwValueTextToHex(c.text, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 77u);
  }
  // Each digit or letter shifts in one bit, and a 2 counts as 1 too, so 1021 becomes 1011. A space
  // after the first digit ends the number; a first character such as # or - fails.
  const DigitsCase bin[] = {
      {"1021", 1, 0b1011}, {" 101", 1, 5}, {"1 1", 1, 1}, {"xyz", 1, 7},  // letters count as 1
      {"", 0, 0},          {"-", 0, 0},    {"#1", 0, 0},
  };
  for (const DigitsCase& c : bin) {
    SCOPED_TRACE(c.text);
    uint32_t v = 77;
    EXPECT_EQ(gwValueTextToBin(c.text, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 77u);
  }
  uint32_t v = 77;
  EXPECT_EQ(gwValueTextToHex(nullptr, &v), 0);
  EXPECT_EQ(gwValueTextToBin(nullptr, &v), 0);
}

TEST(ValueText, TimeReaderAlignsToTheRight) {
  // The last number is milliseconds and those before it are seconds, minutes and hours, so 5:250
  // is 5 * 1000 + 250. Each part is clamped by itself, hours included: 99:99:99:9999 reads as
  // 59:59:59:999.
  const DigitsCase cases[] = {
      {"12:34:56:789", 1, 45296789},
      {"5:250", 1, 5250},
      {"250", 1, 250},
      {"1:2:3:4:5", 1, 3723004},  // only four numbers are read
      {" 1 : 2 ", 1, 1002},
      {"99:99:99:9999", 1, 59 * 3600000 + 59 * 60000 + 59 * 1000 + 999},
      {"", 0, 0},
      {"abc", 0, 0},
  };
  for (const DigitsCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t v = 77;
    EXPECT_EQ(gwValueTextToTime(c.text, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 77u);
  }
  uint32_t v = 77;
  EXPECT_EQ(gwValueTextToTime(nullptr, &v), 0);
}

struct ParseCase {
  int format;
  const char* text;
  int expressions;
  gwValueSlot minValue, maxValue;
  int ok;
  gwValueSlot expected;
};

TEST(ValueText, ParseByFormatWithLimits) {
  // A non-zero pattern, so a failed parse that clears or half writes the slot is caught.
  const gwValueSlot old = U64(0x5A5A5A5A5A5A5A5Au);
  // Two zero limits switch clamping off. Otherwise the comparison uses the format's own type:
  // 3000000000 under 4000000000 stays, though both would be negative as signed numbers. Degrees
  // wrap after the clamp, so 370 gives 10 but 800 is cut to 720 and gives 0. A duration is typed
  // as a time with milliseconds and stored in seconds.
  const ParseCase cases[] = {
      {GW_VALUE_DEGREES, "370", 0, F64(0), F64(720), 1, F64(10)},
      {GW_VALUE_DEGREES, "800", 0, F64(0), F64(720), 1, F64(0)},  // clamped to 720, then wrapped
      {GW_VALUE_DEGREES, "-30", 1, F64(0), F64(0), 1, F64(-30)},
      {GW_VALUE_PERCENT, "150", 0, F64(0), F64(100), 1, F64(100)},
      {GW_VALUE_DOUBLE, "1e400", 0, F64(0), F64(0), 0, old},
      {GW_VALUE_BITS, "1021", 0, U32(0), U32(0), 1, U32(0b1011)},
      {GW_VALUE_BITS, "11111111", 0, U32(0), U32(0x7F), 1, U32(0x7F)},
      {GW_VALUE_INT32, "50", 0, I32(-10), I32(10), 1, I32(10)},
      {GW_VALUE_INT32, "-50", 0, I32(-10), I32(10), 0, old},
      {GW_VALUE_INT32, "-50", 1, I32(-10), I32(10), 1, I32(-10)},
      {GW_VALUE_INT32, "50", 0, I32(0), I32(0), 1, I32(50)},
      {GW_VALUE_HEX, "FF", 0, U32(0), U32(0x7F), 1, U32(0x7F)},
      {GW_VALUE_HEX_0X, "0x10", 0, U32(0), U32(0), 1, U32(0)},
      {GW_VALUE_HEX_0X, "0x10", 1, U32(0), U32(0), 1, U32(16)},
      {GW_VALUE_UINT32, "0x10+1", 1, U32(0), U32(0), 1, U32(17)},
      {GW_VALUE_UINT32, "3000000000", 0, U32(0), U32(4000000000u), 1, U32(3000000000u)},  // unsigned
      {GW_VALUE_FLAG, "5", 0, U32(0), U32(0), 1, U32(1)},
      {GW_VALUE_TIME_MS, "1:0", 0, U32(0), U32(0), 1, U32(1000)},
      {GW_VALUE_INT64, "-5", 1, I64(-3), I64(3), 1, I64(-3)},
      {GW_VALUE_DURATION, "1:00:00:000", 0, I64(0), I64(0), 1, I64(3600)},
      {GW_VALUE_UINT64, "5", 0, U64(0), U64(UINT64_MAX), 1, U64(5)},
      {GW_VALUE_UINT64, "1e20", 0, U64(0), U64(1000), 1, U64(1000)},
      {GW_VALUE_FLOAT, "2.5", 0, F32(0), F32(1), 1, F32(1)},
      {GW_VALUE_TIME_S, "00:00:01:500", 0, F64(0), F64(0), 1, F64(1.5)},
      {4, "12", 1, U32(0), U32(0), 0, old},
      {GW_VALUE_INT32, nullptr, 1, U32(0), U32(0), 0, old},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", text " << (c.text ? c.text : "(null)"));
    gwValueSlot v = old;
    EXPECT_EQ(gwValueTextParse(c.format, c.text, c.expressions, &v, c.minValue, c.maxValue), c.ok);
    // Doubles need the whole slot compared, since 10.0 for instance has a zero low half. Failed
    // rows compare all 64 bits to show that nothing changed. Successful 32-bit rows use the low
    // half, because v's upper half started as the pattern. The >= test depends on the order of the
    // format numbers.
    bool wide = c.format == GW_VALUE_INT64 || c.format == GW_VALUE_DURATION || c.format == GW_VALUE_UINT64 ||
                c.format == GW_VALUE_TIME_S || c.format >= GW_VALUE_DEGREES || !c.ok;
    if (wide) EXPECT_EQ(v.u64, c.expected.u64);
    else EXPECT_EQ(v.u32, c.expected.u32);
  }
}

}  // namespace

// Integer number texts: bases, prefixes, signs, saturation, the clamped-digit mode.
#include <errno.h>
#include <gtest/gtest.h>

#include "Common/calc/calc.h"

namespace {

// Checks the 64-bit and 32-bit integer readers against rows that hold a text, a base and flags
// next to the expected value, consumed length and ERANGE state. Both tests run the same loop:
// clear errno, parse, compare. One row type serves both widths, since a 32-bit result widens to
// int64_t unchanged.
struct ParseCase {
  const char* text;
  int base;
  int flags;
  int64_t value;
  int consumed;  // characters up to the end pointer
  bool range;    // ERANGE expected
};

TEST(CalcNumber, ParseInt64) {
  // With the clamp flag a digit too large for base 2 counts as 1, so "1021" reads as 1, 0, 1, 1 =
  // 11 and uses all four characters; without it reading stops at the "2" with value 2. The
  // literals "\xC0" "1" stay apart because in one literal the 1 would join the hex escape.
  const ParseCase cases[] = {
      {"123", 0, 0, 123, 3, false},
      {"  -42x", 0, 0, -42, 5, false},
      {"+7", 10, 0, 7, 2, false},
      {"0x1F", 0, 0, 31, 4, false},
      {"0X1f", 16, 0, 31, 4, false},
      {"1f", 16, 0, 31, 2, false},
      {"017", 0, 0, 15, 3, false},
      {"019", 0, 0, 1, 2, false},
      {"0x", 0, 0, 0, 1, false},  // the "0" is the number
      {"zz", 36, 0, 35 * 36 + 35, 2, false},
      {"", 0, 0, 0, 0, false},
      {"  -", 0, 0, 0, 0, false},
      {"abc", 10, 0, 0, 0, false},
      {"12", 1, 0, 0, 0, false},   // invalid bases
      {"12", 37, 0, 0, 0, false},
      {"12", -2, 0, 0, 0, false},
      {"9223372036854775807", 0, 0, INT64_MAX, 19, false},
      {"9223372036854775808", 0, 0, INT64_MAX, 19, true},
      {"-9223372036854775808", 0, 0, INT64_MIN, 20, false},
      {"-9223372036854775809", 0, 0, INT64_MIN, 20, true},
      {"99999999999999999999999", 10, 0, INT64_MAX, 23, true},
      {"18446744073709551615", 10, CALC_PARSE_UNSIGNED, -1, 20, false},
      {"18446744073709551616", 10, CALC_PARSE_UNSIGNED, -1, 20, true},
      {"-1", 10, CALC_PARSE_UNSIGNED, -1, 2, false},  // negated modulo 2^64
      {"1021", 2, CALC_PARSE_CLAMP_DIGIT, 0b1011, 4, false},
      {"1a1z", 2, CALC_PARSE_CLAMP_DIGIT, 0b1111, 4, false},
      {"1021", 2, 0, 0b10, 2, false},
      {"\xC0" "1", 10, 0, 0, 0, false},  // bytes above 0x7F are neither blanks nor digits
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    // A successful call need not reset errno, so an ERANGE left by a saturating row would spoil
    // the next one.
    errno = 0;
    EXPECT_EQ(calcParseInt64(c.text, &end, c.base, c.flags), c.value);
    // Blanks and the sign count too: "  -42x" ends at 5. Without a number the end goes back to the
    // very start, so "  -" gives 0.
    EXPECT_EQ(end - c.text, c.consumed);
    EXPECT_EQ(errno == ERANGE, c.range);
  }
}

// 4294967295 and 4294967296 both give -1 and consume 10 characters, so ERANGE alone tells the full
// range from saturation.
TEST(CalcNumber, ParseInt32) {
  const ParseCase cases[] = {
      {"2147483647", 10, 0, INT32_MAX, 10, false},
      {"2147483648", 10, 0, INT32_MAX, 10, true},
      {"-2147483648", 10, 0, INT32_MIN, 11, false},
      {"-2147483649", 10, 0, INT32_MIN, 11, true},
      {"4294967295", 10, CALC_PARSE_UNSIGNED, -1, 10, false},
      {"4294967296", 10, CALC_PARSE_UNSIGNED, -1, 10, true},
      {"0xFFFFFFFF", 16, CALC_PARSE_UNSIGNED, -1, 10, false},
      {"11111111111111111111111111111111", 2, CALC_PARSE_UNSIGNED | CALC_PARSE_CLAMP_DIGIT, -1, 32, false},
      {"111111111111111111111111111111111", 2, CALC_PARSE_UNSIGNED | CALC_PARSE_CLAMP_DIGIT, -1, 33, true},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    errno = 0;
    EXPECT_EQ(calcParseInt32(c.text, &end, c.base, c.flags), c.value);
    EXPECT_EQ(end - c.text, c.consumed);
    EXPECT_EQ(errno == ERANGE, c.range);
  }
}

}  // namespace

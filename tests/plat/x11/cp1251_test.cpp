// Code page 1251 <-> Unicode, UTF-8 and Latin-1.
#include <gtest/gtest.h>

#include "plat/cp1251.h"

namespace {

TEST(Cp1251, EveryAssignedByteRoundTripsThroughUnicode) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // the one unassigned byte
    EXPECT_EQ(Cp1251FromUnicode(Cp1251ToUnicode(static_cast<uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(Cp1251ToUnicode(0xC0), 0x0410u);  // А
  EXPECT_EQ(Cp1251ToUnicode(0xFF), 0x044Fu);  // я
  EXPECT_EQ(Cp1251ToUnicode(0xA8), 0x0401u);  // Ё
  EXPECT_EQ(Cp1251ToUnicode(0xB9), 0x2116u);  // №
}

TEST(Cp1251, Utf8ConversionsByTable) {
  struct Case {
    std::string cp1251, utf8;
  } const cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xc0\xe1\xe2", "\xd0\x90\xd0\xb1\xd0\xb2"},
      {"\x88", "\xe2\x82\xac"},  // euro sign
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
    EXPECT_EQ(Cp1251FromUtf8(c.utf8), c.cp1251);
  }
  // Outside the code page, and malformed input, become '?'.
  EXPECT_EQ(Cp1251FromUtf8("\xe4\xb8\xad"), "?");
  EXPECT_EQ(Cp1251FromUtf8("a\xc3"), "a?");
  EXPECT_EQ(Cp1251FromUtf8("\xc0\x80"), "?");  // overlong form
  EXPECT_EQ(Cp1251FromLatin1("\xe9"), "?");
  EXPECT_EQ(Cp1251ToLatin1("\xa0\xc0"), "\xa0?");
}

}  // namespace

// Text measurement against a font with hand-made metrics (no display needed).
#include <gtest/gtest.h>

#include <memory>

#include "gw/text_measure.h"

namespace {

// Metrics: advance, right bearing, left bearing, height, top, bottom.
std::unique_ptr<gwFont> TestFont(int units = kFontUnitsPixels, int extents = 1) {
  auto font = std::make_unique<gwFont>();
  font->units = units;
  font->figures.perCharExtents = extents;
  font->figures.maxAdvance = 10;
  font->figures.descent = 2;
  font->figures.glyphHeight = 9;
  // Every glyph gets plain metrics first, so characters not listed below still measure 6 wide and
  // 7 high.
  for (gwGlyphMetrics& m : font->metrics) {
    m = {6, 0, 0, 7, 7, 0};
  }
  font->metrics['a'] = {5, 1, 1, 5, 5, 0};
  font->metrics['b'] = {4, 1, 0, 8, 8, 0};
  // The bottom is negative because the glyph reaches below the baseline: 5 - (-3) gives its height
  // of 8. The caret sign below is the opposite case, floating from 5 to 8.
  font->metrics['g'] = {6, 1, 1, 8, 5, -3};
  font->metrics['i'] = {2, 0, 1, 7, 7, 0};
  font->metrics['W'] = {10, 0, 0, 7, 7, 0};
  font->metrics['.'] = {2, 0, 1, 1, 1, 0};
  font->metrics['^'] = {4, 0, 0, 3, 8, 5};
  return font;
}

TEST(TextMeasure, WidthsAndHeights) {
  auto f = TestFont();
  // Trimming removes the first character's left bearing and the last one's right bearing: "ab" is
  // 5 + 4 - 1 - 1 = 7. The ink height runs from the highest top to the lowest bottom, so "ag" is 5
  // + 3 = 8 with a descent of 3.
  struct Case {
    const char* text;
    float advance, trimmed, ink, inkDescent, glyph, lowest, minAdvance;
  };
  const Case cases[] = {
      {"", 0, 0, 0, 0, 0, 0, 0},
      {"a", 5, 3, 5, 0, 5, 0, 5},
      {"ab", 9, 7, 8, 0, 8, 0, 4},
      {"ag", 11, 9, 8, 3, 8, 0 - 3, 5},
      {"^", 4, 4, 3, 0, 3, 5, 4},
      {"i.", 4, 3, 7, 0, 7, 0, 2},
      {"WW", 20, 20, 7, 0, 7, 0, 10},
      {"\xC0\xFF", 12, 12, 7, 0, 7, 0, 6},  // upper half: default metrics
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The -1 is a value no call should leave behind, so a descent that was never written would
    // show.
    float descent = -1;
    EXPECT_EQ(gwTextAdvance(f.get(), c.text), c.advance);
    EXPECT_EQ(gwTextWidth(f.get(), c.text, 0), c.advance);
    EXPECT_EQ(gwTextWidth(f.get(), c.text, 1), c.trimmed);
    EXPECT_EQ(gwTextInkHeight(f.get(), c.text, &descent), c.ink);
    EXPECT_EQ(descent, c.inkDescent);
    EXPECT_EQ(gwTextGlyphHeight(f.get(), c.text, &descent), c.glyph);
    EXPECT_EQ(descent, c.inkDescent);
    EXPECT_EQ(gwTextLowest(f.get(), c.text), c.lowest);
    EXPECT_EQ(gwTextMinAdvance(f.get(), c.text), c.minAdvance);
  }
}

TEST(TextMeasure, TrimNeverNegativeAndCountLimits) {
  auto f = TestFont();
  // Trimming gives 1 - 2 - 2 = -3 here, which has to be raised to 0.
  f->metrics['x'] = {1, 2, 2, 1, 1, 0};
  EXPECT_EQ(gwTextWidth(f.get(), "x", 1), 0);
  EXPECT_EQ(gwTextWidthN(f.get(), "abg", 2, 0), 9);
  // With a count of 2 the last character is 'b', so its right bearing is the one removed: 9 - 1 -
  // 1 = 7.
  EXPECT_EQ(gwTextWidthN(f.get(), "abg", 2, 1), 7);
  // A count beyond the end of the text stops at the end.
  EXPECT_EQ(gwTextWidthN(f.get(), "ab", 10, 0), 9);
  EXPECT_EQ(gwTextWidthN(f.get(), "ab", 0, 1), 0);
  EXPECT_EQ(gwTextAdvance(f.get(), "a\0b"), 5);  // the zero byte ends the text
  EXPECT_EQ(gwTextAdvance(nullptr, "ab"), 0);
}

TEST(TextMeasure, WithoutExtentsUsesHeightsAndFontDescent) {
  auto f = TestFont(kFontUnitsPixels, 0);
  float descent = -1;
  // Without extents the height is the largest glyph height, 8 from 'b', and the descent is the
  // font's own 2. The glyph height then comes from the font's figure of 9, not from the 5 of 'a'.
  EXPECT_EQ(gwTextInkHeight(f.get(), "ab", &descent), 8);
  EXPECT_EQ(descent, 2);
  EXPECT_EQ(gwTextGlyphHeight(f.get(), "a", &descent), 9);
  EXPECT_EQ(descent, 2);
  EXPECT_EQ(gwTextLowest(f.get(), "g"), 0);
  // Empty text gives 0 for both; the font's descent is not used for it.
  EXPECT_EQ(gwTextInkHeight(f.get(), "", &descent), 0);
  EXPECT_EQ(descent, 0);
}

TEST(TextMeasure, EmUnitsScaleToPixels) {
  auto f = TestFont(kFontUnitsEm);
  for (gwGlyphMetrics& m : f->metrics) {
    // Each advance is half an em and measures 6.35 pixels, so one em of this font is 12.7. Two
    // characters take 12.7 of the 13 pixels allowed below, and a third would need 19.05.
    m = {0.5f, 0, 0, 1, 1, 0};
  }
  EXPECT_FLOAT_EQ(gwTextAdvance(f.get(), "ab"), 12.7f);
  EXPECT_FLOAT_EQ(gwTextMinAdvance(f.get(), "a"), 6.35f);
  int count = -1;
  EXPECT_FLOAT_EQ(gwTextFit(f.get(), "abc", 13, &count, 0), 12.7f);
  EXPECT_EQ(count, 2);
}

TEST(TextMeasure, CaretFromX) {
  auto f = TestFont();  // "aW": centres at 2.5 and 10
  // The caret goes after a character once x reaches its centre: 2.5 already gives index 1, and 9.9
  // still does because the centre of 'W' is at 10. An x outside the text gives the nearer end.
  struct Case {
    const char* text;
    float x;
    int index;
    float position;
  };
  const Case cases[] = {
      {"aW", -3, 0, 0}, {"aW", 0, 0, 0},  {"aW", 2, 0, 0},   {"aW", 2.5f, 1, 5},
      {"aW", 3, 1, 5},  {"aW", 9.9f, 1, 5}, {"aW", 10, 2, 15}, {"aW", 14, 2, 15},
      {"aW", 40, 2, 15}, {"", 4, 0, 0},
  };
  for (const Case& c : cases) {
    int index = -1;
    EXPECT_EQ(gwTextCaretFromX(f.get(), c.text, c.x, &index), c.position) << c.text << " " << c.x;
    EXPECT_EQ(index, c.index) << c.text << " " << c.x;
  }
}

TEST(TextMeasure, CountFitAndFit) {
  auto f = TestFont();  // "aaaa": advances 5 each; trimmed: -1 first, -1 last
  // CountFit is strict, but Fit without trimming lets the text run over by up to 1 pixel: width 4
  // takes one character of 5 and width 9 takes two, while 8.5 takes only one. With trimming there
  // is no such slack: 8 holds 10 - 2, and 7.9 does not.
  struct Case {
    float width;
    int trim;
    int countFit;
    float fit;
    int fitCount;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},    {4, 0, 0, 5, 1},     {3, 0, 0, 0, 0},   {5, 0, 1, 5, 1},
      {9, 0, 1, 10, 2},   {8.5f, 0, 1, 5, 1},  {10, 0, 2, 10, 2}, {100, 0, 4, 20, 4},
      {3, 1, 0, 3, 1},    {2.5f, 1, 0, 0, 0},  {8, 1, 1, 8, 2},   {7.9f, 1, 1, 3, 1},
      {18, 1, 3, 18, 4},  {100, 1, 4, 18, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " trim " << c.trim);
    int count = -1;
    EXPECT_EQ(gwTextCountFit(f.get(), "aaaa", c.width), c.countFit);
    EXPECT_EQ(gwTextFit(f.get(), "aaaa", c.width, &count, c.trim), c.fit);
    EXPECT_EQ(count, c.fitCount);
  }
  int count = -1;
  EXPECT_EQ(gwTextFit(f.get(), "", 10, &count, 0), 0);
  EXPECT_EQ(count, 0);
}

TEST(TextMeasure, FitEllipsis) {
  auto f = TestFont();  // '.' advance 2 (left bearing 1): "..." counts 5 (trimmed)
  // The result is the width of the kept text without the ellipsis, and the room for it is the
  // width less 5. There is no 1-pixel slack here: width 19 leaves 14, which does not take the 15
  // of "aaa". When the text is cut, trimming removes only its left bearing, as the ellipsis
  // follows it; the whole text loses both sides, 20 - 2 = 18.
  struct Case {
    const char* text;
    float width;
    int trim;
    float result;
    int count;
  };
  const Case cases[] = {
      {"aaaa", 20, 0, 20, 4},  // fits whole
      {"aaaa", 19, 0, 10, 2},  // room 14: "aa"
      {"aaaa", 4, 0, 0, 0},    // narrower than the ellipsis
      {"aaaa", 5, 0, 0, 0},    // exactly the ellipsis: no room
      {"aaaa", 9.5f, 0, 0, 0}, // room for less than one character
      {"aaaa", 10, 0, 5, 1},   // ellipsis and one character exactly
      {"aaaa", 18, 1, 18, 4},  // trimmed whole fits
      {"aaaa", 17, 1, 9, 2},   // room 12: "aa" is 10 - 1
      {"aaaa", 9, 1, 4, 1},    // room 4: "a" is 5 - 1
      {"aaaa", 8.5f, 1, 0, 0}, // room 3.5
      {"", 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " width " << c.width << " trim " << c.trim);
    int count = -1;
    EXPECT_EQ(gwTextFitEllipsis(f.get(), c.text, c.width, &count, c.trim), c.result);
    EXPECT_EQ(count, c.count);
  }
}

}  // namespace

// The built-in glyph fonts against their published figures, and the record check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "gw/glyph_font.h"

namespace {

// Compares the small and large built-in glyph fonts with a table of expected figures, and checks
// which font records gwGlyphFontValid refuses. Figures() builds the table, and the tests loop over
// its rows, so the same checks run on both fonts and a failure carries the font's name. The glyph
// tests read the bitmaps themselves: rows of whole bytes, the leftmost pixel in the top bit, the
// lowest row first. The validity test spoils copies, so the shared font records stay as they are
// for the other tests.
struct FontFigures {
  const char* name;
  const gwGlyphFont* font;
  int firstChar, lastChar, extents;
  float maxAdvance, lineHeight, averageWidth, descent, glyphHeight, topBlank, leading;
  // Each of these three maps counts all 256 codes once, so its counts add up to 256, as 225 + 31
  // do for the small font's widths.
  std::map<int, int> widths;     // bitmap width -> glyph count
  std::map<int, int> rows;       // bitmap rows -> glyph count
  std::map<int, int> baselines;  // baseline offset -> glyph count
  // Taken from the glyphs themselves, unlike maxAdvance above, which is the font-wide figure: the
  // small font states 11 but has a glyph that advances 14.
  int minAdvance, maxGlyphAdvance;
  std::set<int> empty;
};

// The rows are filled by position, so a field added to the struct must go into both rows at the
// same place.
std::vector<FontFigures> Figures() {
  return {
      {"small", gwGlyphFontSmall(), 30, 255, 1, 11, 11, 5, 2, 9, 2, 2,
       {{8, 225}, {16, 31}}, {{13, 256}}, {{2, 235}, {3, 21}}, 2, 14, {32, 127, 160}},
      {"large", &gwGlyphFontLarge, 32, 255, 0, 15, 14, 7, 3, 14, 2, 3,
       {{8, 154}, {16, 102}}, {{16, 237}, {13, 19}}, {{3, 256}}, 3, 15, {32, 160}},
  };
}

bool BitmapEmpty(const gwGlyph& g) {
  // Rows are padded to whole bytes: a glyph 16 wide and 13 high takes 2 * 13 = 26 bytes.
  const int bytes = (g.width + 7) / 8 * g.height;
  return std::all_of(g.bitmap, g.bitmap + bytes, [](uint8_t b) { return b == 0; });
}

TEST(GlyphFontTables, FontWideFigures) {
  for (const FontFigures& f : Figures()) {
    SCOPED_TRACE(f.name);
    const gwGlyphFont& r = *f.font;
    EXPECT_EQ(r.tag, kGlyphFontTag);
    // Compares the bytes as they lie in memory, so the byte order of the constant matters and not
    // just its value.
    EXPECT_EQ(memcmp(&r.tag, "TNFG", 4), 0);
    EXPECT_EQ(r.charSet, 204);
    EXPECT_EQ(r.firstGlyph, 0);
    EXPECT_EQ(r.lastGlyph, 255);
    EXPECT_EQ(r.figures.firstChar, f.firstChar);
    EXPECT_EQ(r.figures.lastChar, f.lastChar);
    EXPECT_EQ(r.figures.perCharExtents, f.extents);
    EXPECT_EQ(r.figures.maxAdvance, f.maxAdvance);
    EXPECT_EQ(r.figures.lineHeight, f.lineHeight);
    EXPECT_EQ(r.figures.averageWidth, f.averageWidth);
    EXPECT_EQ(r.figures.descent, f.descent);
    EXPECT_EQ(r.figures.glyphHeight, f.glyphHeight);
    EXPECT_EQ(r.figures.topBlank, f.topBlank);
    EXPECT_EQ(r.figures.internalLeading, f.leading);
    EXPECT_EQ(gwGlyphFontValid(&r), 1);
  }
}

TEST(GlyphFontTables, GlyphFigures) {
  for (const FontFigures& f : Figures()) {
    SCOPED_TRACE(f.name);
    std::map<int, int> widths, rows, baselines;
    int minAdvance = 1000, maxAdvance = -1;
    std::set<int> empty;
    for (int c = 0; c < 256; c++) {
      const gwGlyph& g = f.font->glyphs[c];
      SCOPED_TRACE(c);
      // Stops the test here because the ink checks below read through this pointer.
      ASSERT_NE(g.bitmap, nullptr);
      widths[g.width]++;
      rows[g.height]++;
      baselines[g.baseline]++;
      minAdvance = std::min(minAdvance, g.advance);
      maxAdvance = std::max(maxAdvance, g.advance);
      if (BitmapEmpty(g)) {
        empty.insert(c);
      }
      EXPECT_EQ(g.metrics.advance, g.advance);
      EXPECT_GE(g.metrics.leftBearing, 0);
      if (f.extents) {
        // Top and bottom must describe the ink the bitmap really holds.
        int top = -100, bottom = 100;
        const int stride = (g.width + 7) / 8;
        for (int y = 0; y < g.height; y++) {
          for (int x = 0; x < g.width; x++) {
            // Pixel x = 10 is in byte 1 of its row, under the mask 0x80 >> 2 = 0x20.
            if (g.bitmap[y * stride + x / 8] & (0x80 >> (x % 8))) {
              // Row y reaches from y - baseline up to one more than that. With baseline 3 and ink
              // in rows 1 to 9, bottom is -2 and top is 7.
              top = std::max(top, y - g.baseline + 1);
              bottom = std::min(bottom, y - g.baseline);
            }
          }
        }
        // A glyph without ink still has the start value here, and its top and bottom are not
        // compared.
        if (top != -100) {
          EXPECT_EQ(g.metrics.top, top);
          EXPECT_EQ(g.metrics.bottom, bottom);
        }
      }
    }
    EXPECT_EQ(widths, f.widths);
    EXPECT_EQ(rows, f.rows);
    EXPECT_EQ(baselines, f.baselines);
    EXPECT_EQ(minAdvance, f.minAdvance);
    EXPECT_EQ(maxAdvance, f.maxGlyphAdvance);
    EXPECT_EQ(empty, f.empty);
  }
}

// Codes 3 and 4 are the setup window's baud-rate step captions: a triangle pointing down and
// one pointing up (their widest ink row at the top and at the bottom), not the box of the other
// control codes.
TEST(GlyphFontTables, CodesThreeAndFourAreDownAndUpTriangles) {
  // Blank rows are left out, so the result starts and ends with a row that has ink.
  auto inkWidths = [](const gwGlyph& g) {  // ink pixels per row, bottom row first
    std::vector<int> counts;
    const int stride = (g.width + 7) / 8;
    for (int y = 0; y < g.height; y++) {
      int n = 0;
      for (int x = 0; x < g.width; x++) n += (g.bitmap[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
      if (n) counts.push_back(n);
    }
    return counts;
  };
  for (const FontFigures& f : Figures()) {
    SCOPED_TRACE(f.name);
    const std::vector<int> down = inkWidths(f.font->glyphs[3]), up = inkWidths(f.font->glyphs[4]);
    // Guards front() and back() below, which need a non-empty vector, and keeps the sorted checks
    // from passing on one or no row.
    ASSERT_GE(down.size(), 3u);
    ASSERT_GE(up.size(), 3u);
    EXPECT_TRUE(std::is_sorted(down.begin(), down.end())) << "widening upwards";
    EXPECT_TRUE(std::is_sorted(up.rbegin(), up.rend())) << "widening downwards";
    // Sorted order allows equal rows, so a box would pass the checks above; the strict comparison
    // rules it out.
    EXPECT_LT(down.front(), down.back());
    EXPECT_GT(up.front(), up.back());
  }
}

TEST(GlyphFontTables, ValidityCheck) {
  struct Case {
    const char* name;
    void (*spoil)(gwGlyphFont&);
  };
  const Case cases[] = {
      {"tag", [](gwGlyphFont& f) { f.tag = 0x54464E47; }},
      {"no glyphs", [](gwGlyphFont& f) { f.glyphs = nullptr; }},
      {"first glyph negative", [](gwGlyphFont& f) { f.firstGlyph = -1; }},
      {"glyph range reversed", [](gwGlyphFont& f) { f.firstGlyph = 10, f.lastGlyph = 9; }},
      {"last glyph 256", [](gwGlyphFont& f) { f.lastGlyph = 256; }},
      {"char range reversed", [](gwGlyphFont& f) { f.figures.firstChar = 200, f.figures.lastChar = 100; }},
      {"last char 256", [](gwGlyphFont& f) { f.figures.lastChar = 256; }},
      {"extents 2", [](gwGlyphFont& f) { f.figures.perCharExtents = 2; }},
      {"advance over 200", [](gwGlyphFont& f) { f.figures.maxAdvance = 201; }},
      {"line height negative", [](gwGlyphFont& f) { f.figures.lineHeight = -1; }},
      {"descent negative", [](gwGlyphFont& f) { f.figures.descent = -0.5f; }},
      {"average above max", [](gwGlyphFont& f) { f.figures.averageWidth = f.figures.maxAdvance + 1; }},
      {"glyph height above line", [](gwGlyphFont& f) { f.figures.glyphHeight = f.figures.lineHeight + 1; }},
      {"top blank over 200", [](gwGlyphFont& f) { f.figures.topBlank = 201; }},
      {"leading negative", [](gwGlyphFont& f) { f.figures.internalLeading = -1; }},
  };
  EXPECT_EQ(gwGlyphFontValid(nullptr), 0);
  for (const Case& c : cases) {
    // A fresh copy each time keeps the damage of one case from making the next one fail for the
    // wrong reason.
    gwGlyphFont f = gwGlyphFontLarge;
    c.spoil(f);
    EXPECT_EQ(gwGlyphFontValid(&f), 0) << c.name;
  }
  // The limits themselves are allowed: 200 where 201 is refused, an average equal to the maximum,
  // and zero for descent and blank rows.
  gwGlyphFont edge = gwGlyphFontLarge;
  edge.figures.maxAdvance = 200, edge.figures.averageWidth = 200, edge.figures.descent = 0, edge.figures.topBlank = 0;
  EXPECT_EQ(gwGlyphFontValid(&edge), 1);
}

}  // namespace

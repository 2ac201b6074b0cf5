// glyph_font.h - built-in bitmap fonts: the glyph and font records, the two fonts that ship
// with the toolkit and the check that a record is fit to build from.
// Leaves out: building display lists from a record (gw/font_build.cpp).
#pragma once

#include <stdint.h>

// Per-character metrics, in pixels (or em units for outline fonts).
struct gwGlyphMetrics {
  float advance;       // distance to the next character's origin
  float rightBearing;  // space right of the ink
  float leftBearing;   // space left of the ink
  float height;
  float top;     // ink top above the baseline
  float bottom;  // ink bottom relative to the baseline, negative below it
};

// Figures of a whole font, in pixels (or em units for outline fonts): the character range it
// reports and the line's measures. A built-in font's record carries them and a font built from
// it takes them over (gw/font.h).
struct gwFontMetrics {
  int firstChar, lastChar;  // reported character range
  int perCharExtents;       // 1 when top and bottom of the per-character metrics are valid
  float maxAdvance;
  float lineHeight;
  float averageWidth;
  float descent;
  float glyphHeight;
  float topBlank;
  float internalLeading;
};

// One glyph: rows from the bottom up, (width + 7) / 8 bytes a row, leftmost pixel in the most
// significant bit, no row padding (what glBitmap reads with alignment 1, MSB first).
struct gwGlyph {
  const uint8_t* bitmap;
  int width;     // 8 or 16 pixels
  int height;    // rows
  int baseline;  // rows from the bottom of the bitmap to the baseline
  int advance;
  gwGlyphMetrics metrics;
};

// 'GFNT' as a 32-bit word ("TNFG" in memory).
constexpr uint32_t kGlyphFontTag = 0x47464E54u;

struct gwGlyphFont {
  uint32_t tag;
  int charSet;
  int firstGlyph, lastGlyph;
  gwFontMetrics figures;
  const gwGlyph* glyphs;  // firstGlyph..lastGlyph
};

// The large built-in font; the application passes its address as a font source.
extern const gwGlyphFont gwGlyphFontLarge;
// The small built-in font, the toolkit's default.
const gwGlyphFont* gwGlyphFontSmall();

// 1 when the record can be built from: tag, glyph table, ranges and figures in bounds.
int gwGlyphFontValid(const gwGlyphFont* font);

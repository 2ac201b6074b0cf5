// font_face.h - named and stock font faces for the toolkit's glyph lists: fontconfig picks the
// file, FreeType renders monochrome glyph cells and reports text and glyph metrics.
// This stands where the design selects a system font into a device context and asks it for
// text metrics, character extents and glyph outline metrics.
// Leaves out: anti-aliased rendering, kerning, vertical text.
#pragma once

#include <stdint.h>

#include <vector>

struct PlatFontFace;

struct PlatFontRequest {
  const char* face;  // family name, or null for the stock font below
  int stockId;       // 10..17 (used when face is null)
  int height;        // negative: character height in pixels; positive: cell height; 0: default
  int width;         // average character width in pixels, 0 = natural
  int charSet;       // 204 asks for a face with Cyrillic letters
};

// The fields of a text metric record that the toolkit reads.
struct PlatTextMetrics {
  int height, ascent, descent;
  int internalLeading, externalLeading;
  int aveCharWidth, maxCharWidth, overhang;
  int firstChar, lastChar, defaultChar;
  int charSet;
};

// Outline metrics of one glyph (black box, origin of its top-left, cell increment).
struct PlatGlyphOutlineMetrics {
  int blackBoxX, blackBoxY;
  int originX, originY;
  int cellIncX, cellIncY;
};

// One character rendered into its cell: cellHeight rows of width8 / 8 bytes, bottom row first,
// most significant bit leftmost, ink set; the baseline is descent rows above the bottom.
struct PlatGlyphCell {
  int advance;     // cx
  int cellHeight;  // cy
  int width8;      // bitmap width, a multiple of 8
  std::vector<uint8_t> rows;
};

// Faces of a stock font id that is no font (the default palette) cannot be opened.
PlatFontFace* platFontFaceOpen(const PlatFontRequest& request);
void platFontFaceClose(PlatFontFace* face);
bool platFontFaceTextMetrics(const PlatFontFace* face, PlatTextMetrics* out);
// Character extent: cx = advance, cy = cell height.
bool platFontFaceExtent(PlatFontFace* face, uint8_t code, int* cx, int* cy);
// false for faces without outlines (bitmap faces).
bool platFontFaceOutlineMetrics(PlatFontFace* face, uint8_t code, PlatGlyphOutlineMetrics* out);
bool platFontFaceCell(PlatFontFace* face, uint8_t code, PlatGlyphCell* out);
// The file fontconfig chose (for logs and tests).
const char* platFontFaceFile(const PlatFontFace* face);

// One closed contour of a glyph outline in em units (1.0 = the em square), points in order.
struct PlatOutlineContour {
  std::vector<double> xy;  // x0, y0, x1, y1, ...
};
struct PlatGlyphOutline {
  std::vector<PlatOutlineContour> contours;
  double advance;                // em units
  double blackBoxX, blackBoxY;   // ink box, em units
  double originX, originY;       // top-left of the ink box relative to the origin
};
// The glyph's contours with curves cut into segments no farther than deviation (em units,
// a default when not positive) from the curve; false for faces without outlines.
bool platFontFaceOutline(PlatFontFace* face, uint8_t code, double deviation, PlatGlyphOutline* out);

// glyph_cell.h - laying a rendered glyph into a cell (font_face.h's PlatGlyphCell), the same for
// every font renderer: the cell's size from the advance and the ink, and one ink pixel.
#pragma once

#include <stdint.h>

#include <new>

#include "plat/gui/font_face.h"

// Sizes the cell for a glyph of advance cx, cell height cy and ink reaching inkRight pixels
// from the origin; the cell keeps ink that reaches past the advance rather than cutting it
// off. false when the rows cannot be had.
inline bool PlatGlyphCellStart(PlatGlyphCell* out, int cx, int cy, int inkRight) {
  int width = cx > inkRight ? cx : inkRight;
  width = width < 1 ? 1 : width;
  out->advance = cx;
  out->cellHeight = cy;
  out->width8 = (width + 7) / 8 * 8;
  try {
    out->rows.assign(static_cast<size_t>(out->width8 / 8) * (cy > 0 ? cy : 0), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Sets the ink pixel x of cell row r (counted from the bottom); nothing outside the cell.
inline void PlatGlyphCellInk(PlatGlyphCell* out, int r, int x) {
  if (r < 0 || r >= out->cellHeight || x < 0 || x >= out->width8) return;
  out->rows[static_cast<size_t>(r) * (out->width8 / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

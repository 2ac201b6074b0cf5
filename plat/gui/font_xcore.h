// font_xcore.h - glyph display lists from the X server's core fonts (glXUseXFont), the
// fallback when a face cannot be rendered into glyph cells.
// Leaves out: core fonts other than the misc-fixed family and "fixed"; proportional sizes.
#pragma once

#include <stdint.h>

#include "plat/gui/font_face.h"

struct PlatXFontInfo {
  PlatTextMetrics tm;
  int advance[256];  // per 1251 byte
  char name[256];    // the XLFD that was loaded
};

// Builds lists listBase + code for every byte 0..255 from the core font nearest to the
// requested size, with the calling thread's current GLX context. Empty glyphs are compiled
// as an empty 1x1 bitmap with their advance, so that they move the raster position. The lists
// draw one row above the baseline (how glXUseXFont places them): callers move the raster
// position down by kXFontRasterShift. false without a display, font or context.
bool platXFontBuildLists(const PlatFontRequest& request, uint32_t listBase, PlatXFontInfo* out);

constexpr float kXFontRasterShift = -1.0f;

// font.h - the toolkit's font record: 256 display lists (one per byte) with per-character
// metrics, reference counting, creation from built-in glyph fonts, named faces and stock
// fonts, the window's font choice with its fallbacks, and the default font source.
// Measurement is in gw/text_measure.h, drawing in gw/text_draw.h.
// Leaves out: fonts shared between windows (a record's lists live in its owner's GL context).
#pragma once

#include <stdint.h>

#include "gw/glyph_font.h"

struct gwWindow;
struct gwTextAtlas;

// Font sources: a stock font id, -1 (a face given by name), 0 (a realised face name), 1 (the
// small built-in font) or the address of a gwGlyphFont.
using gwFontSource = intptr_t;

enum : int {
  kFontTypeNone = 0,
  kFontTypeBitmap = 1,
  kFontTypeOutline = 2,
};
enum : gwFontSource {
  kFontSourceFace = -1,
  kFontSourceRealized = 0,
  kFontSourceSmall = 1,
  kStockOemFixed = 10,
  kStockAnsiFixed = 11,
  kStockAnsiVar = 12,
  kStockSystem = 13,
  kStockDeviceDefault = 14,
  kStockDefaultPalette = 15,  // not a font: selecting it fails
  kStockSystemFixed = 16,
  kStockDefaultGui = 17,
};
enum : int {
  kFontUnitsPixels = 1,
  kFontUnitsEm = 2,
};
constexpr int kCharSetCyrillic = 204;
// Outline metrics are in em units; they become pixels multiplied by this.
constexpr float kOutlineEmScale = 12.7f;

struct gwFontParams {
  int width;   // requested average width, 0 = natural
  int height;  // negative: character height in pixels; positive: cell height
  float deviation;
  float extrusion;
  int format;  // outline fonts: 0 = line segments, else polygons
};

struct gwFont {
  int refCount;
  int type;
  gwFontSource source;
  int charSet;
  char* faceName;
  gwFontParams* params;
  uint32_t listBase;  // first of 256 lists, 0 = not built
  gwWindow* owner;
  int units;
  int firstBuilt, lastBuilt;
  gwFontMetrics figures;
  float fontHeight;
  // Window-space rows the raster position moves before drawing, for glyph lists that sit
  // off the baseline (the X core font fallback draws one row high).
  float rasterShiftY;
  // The glyph images as one texture (gw/text_atlas.h), when the builder had them; text is
  // drawn from it, with the same pixels as the lists.
  gwTextAtlas* atlas;
  gwGlyphMetrics metrics[256];
};

// ---- Creation and realisation ----------------------------------------------------------------
gwFont* gwFontCreateFromSource(gwWindow* window, gwFont* font, gwFontSource source);
inline gwFont* gwFontCreateFromSource(gwWindow* window, gwFont* font, const gwGlyphFont* glyphs) {
  return gwFontCreateFromSource(window, font, reinterpret_cast<gwFontSource>(glyphs));
}
gwFont* gwFontCreateBitmap(gwWindow* window, gwFont* font, gwFontSource source, const char* face,
                           int height, int width, int charSet);
gwFont* gwFontCreateOutline(gwWindow* window, gwFont* font, const char* face, int height,
                            int width, int format, float deviation, float extrusion, int charSet);
gwFont* gwFontRealize(gwFont* font, int allowFallbacks);
int gwSetDefaultFontSource(gwFontSource source);
inline int gwSetDefaultFontSource(const gwGlyphFont* font) {
  return gwSetDefaultFontSource(reinterpret_cast<gwFontSource>(font));
}
gwFontSource gwDefaultFontSource();
gwFont* gwWindowSetFont(gwWindow* window, const char* face, int type);

// ---- Holding ---------------------------------------------------------------------------------
void gwFontAssign(gwFont** slot, gwFont* font);
int gwFontReplace(gwFont** slot, gwFont* font);
void gwFontDrop(gwFont** slot);
void gwFontRelease(gwFont* font);
void gwFontReset(gwFont* font);

// ---- Owner windows (gw/font_owner.cpp) ------------------------------------------------------
void gwFontStartUp();                            // default font source at toolkit start-up
void gwWindowFontSelectDefault(gwWindow* window);  // the window's default font
// Builds a font whose display lists are missing; 0 = failed (the window then drops its font).
int gwWindowFontBuildPending(gwWindow* window);
void gwWindowFontRelease(gwWindow* window);      // releases the window's font

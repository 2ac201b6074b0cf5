// text_atlas.h - the fast path of bitmap text: a font's glyph bitmaps kept in one texture
// and drawn as textured quads (nearest filtering, alpha test), placed by the same rule glBitmap
// places them, so that the pixels are the same as those of the font's display lists at a
// fraction of the cost. The display lists stay: they are what the font hands out (listBase) and
// what fonts without glyph images (the X core font fallback) draw with.
// GUI thread, with the owner window's context current.
#pragma once

#include <stdint.h>

struct gwTextAtlas;

// A new atlas collecting glyphs while a font is built; null when memory runs out.
gwTextAtlas* gwTextAtlasCreate();
// Records the glBitmap of one character code: width x height pixels, rows from the bottom up,
// (width + 7) / 8 bytes a row, most significant bit first; origin and advance as glBitmap's.
void gwTextAtlasAddGlyph(gwTextAtlas* atlas, int code, int width, int height, float xorig, float yorig,
                         float advance, const uint8_t* bits);
// Uploads the collected glyphs into a texture; false (the atlas is then unusable) when that fails.
bool gwTextAtlasFinish(gwTextAtlas* atlas);
// Deletes the texture (when deleteTexture is set; otherwise it goes with the context) and frees.
void gwTextAtlasFree(gwTextAtlas* atlas, bool deleteTexture);

// Draws count bytes of text (and "..." after them when ellipsis is set) in the current colour,
// the first glyph at the window position (x, y) where glBitmap's raster position would be.
void gwTextAtlasDraw(const gwTextAtlas* atlas, const char* text, int count, int ellipsis, float x, float y);

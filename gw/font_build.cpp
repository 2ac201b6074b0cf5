// font_build.cpp - building a bitmap font's 256 display lists and its metrics: from a
// built-in glyph font, or from a face rendered cell by cell (FontBitmaps) with the X core font
// lists as the fallback.
//
//   1. System call table
//   2. Built-in glyph fonts
//   3. FontBitmaps: faces rendered into glBitmap lists
//   4. Metrics of a face: text metrics, outline metrics, widths
//   5. gwFontBuildBitmap
//
// Leaves out: outline fonts (gw/font_outline.cpp).
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

#include "Common/clib/common_lib.h"
#include "gw/font.h"
#include "gw/font_sys.h"
#include "gw/text_atlas.h"

// ===== 1. System call table ==================================================================

const gwFontSysCalls kGwFontSysDefault = {
    .genLists = glGenLists,
    .faceOpen = platFontFaceOpen,
    .faceCell = platFontFaceCell,
    .xfontLists = platXFontBuildLists,
};
// The build takes four steps through this table: reserving lists, opening a face, rendering a cell
// and the X fallback. Metrics and closing are direct platform calls, so a replaced faceOpen must
// still return a face that platFontFaceClose and the metrics calls accept.
gwFontSysCalls gwFontSys = kGwFontSysDefault;

void gwFontSysRestore() { gwFontSys = kGwFontSysDefault; }

namespace {

// One list per byte value. gwFontReset deletes a literal 256 lists, so the two numbers must stay
// equal.
constexpr int kGlyphCount = 256;
// Figures of a face whose text metrics cannot be read.
constexpr float kPlainLineHeight = 13, kPlainAverageWidth = 5, kPlainDescent = 2;
constexpr int kPlainFirstChar = 32, kPlainLastChar = 255;

// Unpack state glBitmap reads the glyph images with; the caller's state is saved around it.
struct PixelStoreScope {
  // The constructor must set every unpack value that could shift the rows, because the context may
  // carry settings left by other drawing.
  PixelStoreScope() {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    // Rows are packed to whole bytes. With GL's default alignment of 4, a glyph 8 pixels wide
    // would be read with a step of 4 bytes per row instead of 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  // Restoring in the destructor covers the early returns too, such as the one FontBitmaps takes
  // when a cell fails.
  ~PixelStoreScope() { glPopClientAttrib(); }
  // A copy would pop the attribute stack a second time for a single push.
  PixelStoreScope(const PixelStoreScope&) = delete;
  PixelStoreScope& operator=(const PixelStoreScope&) = delete;
};

// Makes a finished atlas the font's text path; one that cannot be made is dropped (the font
// then draws with its lists).
void AdoptAtlas(gwFont* font, gwTextAtlas* atlas) {
  // The old atlas goes first, since the record may have been built before. Passing true requires
  // that the owner's context is current here.
  gwTextAtlasFree(font->atlas, true);
  font->atlas = nullptr;
  if (atlas && gwTextAtlasFinish(atlas)) {
    font->atlas = atlas;
  } else {
    gwTextAtlasFree(atlas, true);
  }
}

}  // namespace

// ===== 2. Built-in glyph fonts ===============================================================

bool gwFontBuildFromGlyphFont(gwFont* font, const gwGlyphFont* g, uint32_t listBase) {
  // Checked before the record is touched, so on failure the caller only has to delete the lists it
  // reserved.
  if (!gwGlyphFontValid(g)) {
    return false;
  }
  gwTextAtlas* atlas = gwTextAtlasCreate();
  {
    PixelStoreScope store;
    // Lists count from the first glyph while metrics are indexed by character code. With
    // firstGlyph 32, code 65 gets list listBase + 33 but metrics[65], so the list of a code is
    // listBase + code - firstBuilt.
    for (int i = 0; i <= g->lastGlyph - g->firstGlyph; i++) {
      const gwGlyph& glyph = g->glyphs[i];
      glNewList(listBase + i, GL_COMPILE);
      // The baseline is the bitmap's y origin, so that many rows hang below the raster position.
      // The advance then moves the raster position on, which lets consecutive lists form a line of
      // text.
      glBitmap(glyph.width, glyph.height, 0, static_cast<GLfloat>(glyph.baseline),
               static_cast<GLfloat>(glyph.advance), 0, glyph.bitmap);
      glEndList();
      gwTextAtlasAddGlyph(atlas, i, glyph.width, glyph.height, 0, static_cast<float>(glyph.baseline),
                          static_cast<float>(glyph.advance), glyph.bitmap);
      font->metrics[g->firstGlyph + i] = glyph.metrics;
    }
  }
  AdoptAtlas(font, atlas);
  font->charSet = g->charSet;
  font->firstBuilt = g->firstGlyph;
  font->lastBuilt = g->lastGlyph;
  font->figures = g->figures;
  font->fontHeight = g->figures.lineHeight;
  font->rasterShiftY = 0;
  // Stored as an address, the form Normalise also produces, so that gwFontCreateFromSource can
  // match the record and reuse it.
  font->source = reinterpret_cast<gwFontSource>(g);
  font->units = kFontUnitsPixels;
  return true;
}

// ===== 3. FontBitmaps ========================================================================

namespace {

// Codes whose empty top rows measure the font's top blank: printable ASCII and the Cyrillic
// letters.
bool CountsForTopBlank(int code) { return (code >= 33 && code <= 126) || code >= 192; }

// Counts from the last stored row downwards, because glBitmap images start with the bottom row. In
// a cell 16 high whose highest ink is in row 12, rows 15, 14 and 13 are empty and the result is 3.
// A cell without ink gives its full height. The stride relies on width8 being a multiple of 8.
int EmptyTopRows(const PlatGlyphCell& cell) {
  const int stride = cell.width8 / 8;
  int empty = 0;
  for (int r = cell.cellHeight - 1; r >= 0; r--, empty++) {
    const uint8_t* row = cell.rows.data() + static_cast<size_t>(r) * stride;
    for (int b = 0; b < stride; b++) {
      if (row[b] != 0) {
        return empty;
      }
    }
  }
  return empty;
}

// Renders codes first..first+count-1 of the face into lists from listBase. A code that cannot
// be rendered fails the whole run, so that the fallback builds every list instead of leaving
// holes that would draw nothing and not advance. The smallest top blank found goes to
// *topBlank.
bool FontBitmaps(gwFont* font, PlatFontFace* face, int first, int count, uint32_t listBase,
                 int* topBlank) {
  PlatTextMetrics tm;
  if (!platFontFaceTextMetrics(face, &tm)) {
    return false;
  }
  PixelStoreScope store;
  // -1 means that no counted code has been seen yet. Blanks of 4, 2 and 3 leave 2; once 0 is
  // reached nothing can be smaller, so the remaining cells are not scanned.
  int blank = -1;
  PlatGlyphCell cell;
  gwTextAtlas* atlas = gwTextAtlasCreate();
  for (int code = first; code < first + count; code++) {
    if (!gwFontSys.faceCell(face, static_cast<uint8_t>(code), &cell)) {
      // Lists compiled so far stay in the caller's range: the X fallback fills that same range, or
      // the caller deletes it whole.
      gwTextAtlasFree(atlas, false);
      return false;
    }
    if (CountsForTopBlank(code) && blank != 0) {
      const int rows = EmptyTopRows(cell);
      blank = blank < 0 || rows < blank ? rows : blank;
    }
    glNewList(listBase + code - first, GL_COMPILE);
    // All cells use the face's descent as origin, not a value per glyph, so they share one
    // baseline. With a descent of 3 the lowest three rows fall below it.
    glBitmap(cell.width8, cell.cellHeight, 0, static_cast<GLfloat>(tm.descent),
             static_cast<GLfloat>(cell.advance), 0, cell.rows.data());
    glEndList();
    gwTextAtlasAddGlyph(atlas, code - first, cell.width8, cell.cellHeight, 0, static_cast<float>(tm.descent),
                        static_cast<float>(cell.advance), cell.rows.data());
  }
  AdoptAtlas(font, atlas);
  font->firstBuilt = first;
  font->lastBuilt = first + count - 1;
  *topBlank = blank < 0 ? 0 : blank;
  return true;
}

// ===== 4. Metrics of a face ==================================================================

void TextMetricsToFont(gwFont* font, const PlatTextMetrics* tm, int topBlank) {
  if (tm == nullptr) {
    font->fontHeight = font->figures.lineHeight = kPlainLineHeight;
    font->figures.averageWidth = kPlainAverageWidth;
    font->figures.descent = kPlainDescent;
    font->figures.internalLeading = 0;
    font->figures.firstChar = kPlainFirstChar;
    font->figures.lastChar = kPlainLastChar;
    font->figures.topBlank = static_cast<float>(topBlank);
    return;
  }
  font->figures.firstChar = tm->firstChar;
  font->figures.lastChar = tm->lastChar;
  font->figures.internalLeading = static_cast<float>(tm->internalLeading);
  font->figures.descent = static_cast<float>(tm->descent);
  font->fontHeight = static_cast<float>(tm->height);
  font->figures.lineHeight = static_cast<float>(tm->height);
  // Rows that every glyph leaves empty at the top are taken off the line height.
  if (tm->externalLeading < topBlank) {
    // With height 16, external leading 1 and a top blank of 3, two rows come off and the line
    // height is 14, while fontHeight stays 16. The result is used only if it is greater than the
    // descent.
    const int trimmed = tm->height - (topBlank - tm->externalLeading);
    if (trimmed > tm->descent) {
      font->figures.lineHeight = static_cast<float>(trimmed);
    }
  }
  font->figures.topBlank = static_cast<float>(topBlank > tm->externalLeading ? topBlank : tm->externalLeading);
  font->figures.averageWidth = static_cast<float>(tm->aveCharWidth);
}

// The result indexes the metrics table and is the first code probed for outlines, so a default
// outside the face's range is replaced by its first character: range 32 to 255 with default 31
// gives 32.
int DefaultChar(const PlatTextMetrics* tm) {
  if (tm == nullptr) {
    return kPlainFirstChar;
  }
  const bool inside = tm->defaultChar >= tm->firstChar && tm->defaultChar <= tm->lastChar;
  return inside ? tm->defaultChar : tm->firstChar;
}

// Per-character metrics from the glyph outlines; false when any character has none.
bool MetricsFromOutlines(gwFont* font, PlatFontFace* face, int defaultChar) {
  PlatGlyphOutlineMetrics gm;
  // One probe turns away a face without outline metrics before the loop over all codes.
  if (!platFontFaceOutlineMetrics(face, static_cast<uint8_t>(defaultChar), &gm)) {
    return false;
  }
  // Collected locally and copied only when every code has succeeded, so a failure midway leaves
  // the record's metrics as they were for the width-based path.
  gwGlyphMetrics metrics[kGlyphCount];
  float maxAdvance = 0;
  int tallest = 0;
  for (int code = font->firstBuilt; code <= font->lastBuilt; code++) {
    if (!platFontFaceOutlineMetrics(face, static_cast<uint8_t>(code), &gm)) {
      return false;
    }
    const int advance = gm.cellIncX != 0 ? gm.cellIncX : gm.blackBoxX;
    const int originY = gm.originY < 0 ? -gm.originY : gm.originY;
    // For cellIncX 8, originX 1, blackBoxX 6, blackBoxY 9, originY 7 and cellIncY 0 this stores
    // advance 8, right gap 1, left gap 1, height 9, top 7 and bottom -2.
    metrics[code] = {static_cast<float>(advance),
                     static_cast<float>(gm.cellIncX - gm.originX - gm.blackBoxX),
                     static_cast<float>(gm.originX),
                     static_cast<float>((gm.blackBoxY > originY ? gm.blackBoxY : originY) + gm.cellIncY),
                     static_cast<float>(gm.originY),
                     static_cast<float>(gm.originY - gm.blackBoxY)};
    maxAdvance = metrics[code].advance > maxAdvance ? metrics[code].advance : maxAdvance;
    tallest = gm.blackBoxY > tallest ? gm.blackBoxY : tallest;
  }
  for (int code = font->firstBuilt; code <= font->lastBuilt; code++) {
    font->metrics[code] = metrics[code];
  }
  font->figures.maxAdvance = maxAdvance;
  if (tallest > 0) {
    // Capped by the line height, so TextMetricsToFont has to run first. MetricsFromWidths depends
    // on the same order.
    font->figures.glyphHeight = tallest < font->figures.lineHeight ? static_cast<float>(tallest) : font->figures.lineHeight;
  }
  font->figures.perCharExtents = 1;
  return true;
}

// Per-character metrics from advances alone (advance and height; no ink extents).
void MetricsFromWidths(gwFont* font, const int* advances, int cellHeight) {
  float maxAdvance = 0;
  for (int code = font->firstBuilt; code <= font->lastBuilt; code++) {
    // Taking the overhang off a narrow extent can go below zero; such an advance becomes 0 so that
    // text never steps backwards.
    const float advance = static_cast<float>(advances[code] > 0 ? advances[code] : 0);
    font->metrics[code] = {advance, 0, 0, static_cast<float>(cellHeight), 0, 0};
    maxAdvance = advance > maxAdvance ? advance : maxAdvance;
  }
  font->figures.maxAdvance = maxAdvance;
  if (cellHeight > 0) {
    font->figures.glyphHeight = cellHeight < font->figures.lineHeight ? static_cast<float>(cellHeight) : font->figures.lineHeight;
  }
  font->figures.perCharExtents = 0;
}

// An extent of 9 with overhang 1 gives an advance of 8. A code that cannot be measured gets 0 and
// does not count towards the cell height, which is the tallest extent found.
void FaceAdvances(PlatFontFace* face, const PlatTextMetrics* tm, int* advances, int* cellHeight) {
  *cellHeight = 0;
  for (int code = 0; code < kGlyphCount; code++) {
    int cx = 0, cy = 0;
    const bool ok = platFontFaceExtent(face, static_cast<uint8_t>(code), &cx, &cy);
    advances[code] = ok ? cx - (tm != nullptr ? tm->overhang : 0) : 0;
    *cellHeight = ok && cy > *cellHeight ? cy : *cellHeight;
  }
}

void LogBuildFailure() {
  LogMessage("error: wglUseFontBitmaps()");
  // glGetError also clears the flag it returns, so later checks will not see this error again.
  const int gl = static_cast<int>(glGetError());
  if (gl != GL_NO_ERROR) {
    LogMessage("\t\tcode %d, gl code %d", 0, gl);
  }
}

}  // namespace

// ===== 5. gwFontBuildBitmap ==================================================================

gwFaceName gwFontFaceName(const char* face) {
  // Names longer than the buffer are cut but still terminated, and null becomes an empty string.
  gwFaceName name{};
  snprintf(name.text, sizeof name.text, "%s", face != nullptr ? face : "");
  return name;
}

// Expects a record without lists, as its callers check, since listBase is overwritten and not
// freed. A false result leaves listBase unset, with the reserved lists deleted and the face
// closed, so gwFontRealize can change the source and try again.
bool gwFontBuildBitmap(gwFont* font) {
  if (font == nullptr || font->owner == nullptr || !gwFontOwnerHasContext(font->owner) ||
      !gwFontOwnerMakeCurrent(font->owner)) {
    return false;
  }
  if (const gwGlyphFont* glyphs = gwFontGlyphSource(font->source)) {
    const GLuint base = gwFontSys.genLists(kGlyphCount);
    if (base == 0) {
      return false;
    }
    if (!gwFontBuildFromGlyphFont(font, glyphs, base)) {
      glDeleteLists(base, kGlyphCount);
      return false;
    }
    font->listBase = base;
    font->units = kFontUnitsPixels;
    return true;
  }
  if (font->source == kFontSourceFace && (font->faceName == nullptr || font->params == nullptr)) {
    return false;
  }
  PlatFontRequest request{nullptr, kStockAnsiVar, 0, 0, kCharSetCyrillic};
  if (font->params != nullptr) {
    request.height = font->params->height;
    request.width = font->params->width;
    request.charSet = font->charSet;
  }
  PlatFontFace* face = nullptr;
  // Held in a local because request.face points into it, and the request is used again by the X
  // fallback further down.
  const gwFaceName name = gwFontFaceName(font->faceName);
  if (font->faceName != nullptr) {
    request.face = name.text;
    face = gwFontSys.faceOpen(request);
    if (face != nullptr) {
      font->source = kFontSourceRealized;
    }
  }
  if (face == nullptr) {
    // A stock source is opened under its own id; a named face that could not be opened has source
    // -1 and falls back to kStockAnsiVar.
    const bool stock = font->source >= kStockOemFixed && font->source <= kStockDefaultGui;
    request.face = nullptr;
    request.stockId = static_cast<int>(stock ? font->source : kStockAnsiVar);
    face = gwFontSys.faceOpen(request);
    if (face == nullptr) {
      return false;
    }
  }
  const GLuint base = gwFontSys.genLists(kGlyphCount);
  if (base == 0) {
    platFontFaceClose(face);
    return false;
  }
  PlatTextMetrics tmFace;
  const PlatTextMetrics* tm = platFontFaceTextMetrics(face, &tmFace) ? &tmFace : nullptr;
  if (tm != nullptr) {
    font->charSet = tm->charSet;
  }
  int topBlank = 0;
  int advances[kGlyphCount];
  int cellHeight = 0;
  bool fromCells = FontBitmaps(font, face, 0, kGlyphCount, base, &topBlank);
  PlatXFontInfo xfont;
  // Cleared because a reused record may still hold the shift of an earlier X font build.
  font->rasterShiftY = 0;
  if (!fromCells) {
    if (!gwFontSys.xfontLists(request, base, &xfont)) {
      LogBuildFailure();
      glDeleteLists(base, kGlyphCount);
      platFontFaceClose(face);
      return false;
    }
    // The core font's own figures describe what its lists draw.
    font->firstBuilt = 0;
    font->lastBuilt = kGlyphCount - 1;
    font->charSet = xfont.tm.charSet;
    font->rasterShiftY = kXFontRasterShift;
    // xfont is declared outside this block because tm points into it until the metrics are filled
    // in.
    tm = &xfont.tm;
  }
  const int defaultChar = DefaultChar(tm);
  TextMetricsToFont(font, tm, topBlank);
  if (!fromCells) {
    MetricsFromWidths(font, xfont.advance, tm->height);
  } else if (!MetricsFromOutlines(font, face, defaultChar)) {
    // Reached when the lists came from cells but some code lacks outline metrics; advances are
    // then measured from text extents.
    FaceAdvances(face, tm, advances, &cellHeight);
    MetricsFromWidths(font, advances, cellHeight);
  }
  for (int code = 0; code < kGlyphCount; code++) {
    if (code < font->firstBuilt || code > font->lastBuilt) {
      font->metrics[code].advance = font->metrics[defaultChar].advance;
    }
  }
  // Set only once everything has succeeded, because a nonzero listBase is what marks the record as
  // built.
  font->listBase = base;
  font->units = kFontUnitsPixels;
  // The face is no longer needed: compiled lists keep their own copy of the bitmaps, and the
  // figures are in the record.
  platFontFaceClose(face);
  return true;
}

// font_face.cpp - font faces through fontconfig and FreeType.
//
//   1. Stock fonts and the library handle
//   2. Opening: fontconfig match, pixel size from the requested height and width
//   3. Metrics: text metrics, extents, outline metrics
//   4. Glyph cells (monochrome rendering)
//   5. Outlines in em units
//
// Leaves out: bitmap strikes of scalable faces (hinted outlines are always rendered), faces
// that need a code page other than 1251.
#include "plat/gui/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <math.h>
#include <string.h>

#include <new>
#include <string>

#include "plat/cp1251.h"
#include "plat/gui/glyph_cell.h"

// ===== 1. Stock fonts and the library handle =================================================

namespace {

struct StockFont {
  int id;
  const char* pattern;  // fontconfig family; null = the id names no font
  int height;           // character height in pixels (a negative request height)
  int weight;           // fontconfig weight
};

// The stock fonts as fontconfig patterns at the sizes the design's system fonts had.
constexpr StockFont kStockFonts[] = {
    {10, "monospace", 11, FC_WEIGHT_REGULAR},   // OEM fixed
    {11, "monospace", 11, FC_WEIGHT_REGULAR},   // ANSI fixed
    {12, "sans-serif", 11, FC_WEIGHT_REGULAR},  // ANSI variable
    {13, "sans-serif", 13, FC_WEIGHT_BOLD},     // system
    {14, "sans-serif", 13, FC_WEIGHT_BOLD},     // device default
    {15, nullptr, 0, 0},                        // the default palette: not a font
    {16, "monospace", 12, FC_WEIGHT_REGULAR},   // system fixed
    {17, "sans-serif", 11, FC_WEIGHT_REGULAR},  // default GUI
};
// Character height of a named face requested with height 0.
constexpr int kDefaultCharHeight = 12;
// Letters that must all have glyphs for a face to count as Cyrillic (1251 bytes 0xC0..0xFF).
constexpr int kCyrillicFirst = 0xC0;
constexpr int kCharSetAnsi = 0;
constexpr int kCharSetCyrillic = 204;
// Curve flattening when the caller gives no deviation, in em units.
constexpr double kDefaultDeviation = 0.01;
// Pixels per em at which outlines are read (their coordinates are then divided by it).
constexpr int kOutlinePpem = 1024;

// FreeType's library handle, made on first use and kept for the process: every face opened
// from it may outlive a display session, and the thread-safe start of a function's static is
// all the guarding it needs. It stays here rather than in X11State: it belongs to no display
// session, and nothing resets it.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

int Ceil26(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }
int Round26(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

}  // namespace

struct PlatFontFace {
  FT_Face face = nullptr;
  std::string file;
  PlatTextMetrics tm{};
};

// ===== 2. Opening =============================================================================

namespace {

// File and face index fontconfig matches for the family, weight and character set.
bool Match(const char* family, int weight, int charSet, std::string* file, int* index) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) {
    return false;
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  if (charSet == kCharSetCyrillic) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ru"));
  }
  bool ok = false;
  if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      *file = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) {
        *index = 0;
      }
      ok = true;
    }
    if (match != nullptr) {
      FcPatternDestroy(match);
    }
  }
  FcPatternDestroy(pattern);
  return ok;
}

bool HasGlyph(FT_Face face, int code) {
  return FT_Get_Char_Index(face, Cp1251ToUnicode(static_cast<uint8_t>(code))) != 0;
}

// Sets the pixel size: a negative height is the em size, a positive one the cell height.
bool SetSize(FT_Face face, int height, int width) {
  int ppem = height < 0 ? -height : kDefaultCharHeight;
  if (height > 0 && FT_IS_SCALABLE(face)) {
    const int cell = face->ascender - face->descender;
    ppem = cell > 0 ? static_cast<int>(lround(double(height) * face->units_per_EM / cell)) : height;
  }
  ppem = ppem < 1 ? 1 : ppem;
  if (!FT_IS_SCALABLE(face)) {
    // A bitmap face offers fixed sizes: take the nearest.
    if (face->num_fixed_sizes == 0) {
      return false;
    }
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; i++) {
      if (abs(face->available_sizes[i].height - ppem) <
          abs(face->available_sizes[best].height - ppem)) {
        best = i;
      }
    }
    return FT_Select_Size(face, best) == 0;
  }
  int xppem = ppem;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (width > 0 && os2 != nullptr && os2->xAvgCharWidth > 0) {
    xppem = static_cast<int>(lround(double(width) * face->units_per_EM / os2->xAvgCharWidth));
    xppem = xppem < 1 ? 1 : xppem;
  }
  return FT_Set_Pixel_Sizes(face, xppem, ppem) == 0;
}

void ReadTextMetrics(PlatFontFace* f) {
  FT_Face face = f->face;
  const FT_Size_Metrics& m = face->size->metrics;
  PlatTextMetrics& tm = f->tm;
  tm.ascent = Ceil26(m.ascender);
  tm.descent = Ceil26(-m.descender);
  tm.height = tm.ascent + tm.descent;
  tm.internalLeading = tm.height - m.y_ppem > 0 ? tm.height - m.y_ppem : 0;
  tm.externalLeading = Round26(m.height) - tm.height > 0 ? Round26(m.height) - tm.height : 0;
  tm.maxCharWidth = Ceil26(m.max_advance);
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->xAvgCharWidth > 0 && FT_IS_SCALABLE(face)) {
    tm.aveCharWidth = static_cast<int>(lround(FT_MulFix(os2->xAvgCharWidth, m.x_scale) / 64.0));
  } else {
    int cx = 0, cy = 0;
    platFontFaceExtent(f, 'x', &cx, &cy);
    tm.aveCharWidth = cx;
  }
  tm.overhang = 0;
  tm.firstChar = 32;
  while (tm.firstChar < 255 && !HasGlyph(face, tm.firstChar)) {
    tm.firstChar++;
  }
  tm.lastChar = 255;
  while (tm.lastChar > tm.firstChar && !HasGlyph(face, tm.lastChar)) {
    tm.lastChar--;
  }
  tm.defaultChar = tm.firstChar;
  tm.charSet = kCharSetCyrillic;
  for (int c = kCyrillicFirst; c <= 255; c++) {
    if (!HasGlyph(face, c)) {
      tm.charSet = kCharSetAnsi;
      break;
    }
  }
}

}  // namespace

PlatFontFace* platFontFaceOpen(const PlatFontRequest& request) {
  const char* family = request.face;
  int height = request.height;
  int weight = FC_WEIGHT_REGULAR;
  if (family == nullptr || family[0] == '\0') {
    const StockFont* stock = nullptr;
    for (const StockFont& s : kStockFonts) {
      stock = s.id == request.stockId ? &s : stock;
    }
    if (stock == nullptr || stock->pattern == nullptr) {
      return nullptr;
    }
    family = stock->pattern;
    height = -stock->height;
    weight = stock->weight;
  }
  FT_Library lib = Library();
  std::string file;
  int index = 0;
  if (lib == nullptr || !Match(family, weight, request.charSet, &file, &index)) {
    return nullptr;
  }
  PlatFontFace* f = new (std::nothrow) PlatFontFace;
  if (f == nullptr) {
    return nullptr;
  }
  f->file = file;
  if (FT_New_Face(lib, file.c_str(), index, &f->face) != 0) {
    f->face = nullptr;
    delete f;
    return nullptr;
  }
  FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
  if (!SetSize(f->face, height, request.width)) {
    platFontFaceClose(f);
    return nullptr;
  }
  ReadTextMetrics(f);
  return f;
}

void platFontFaceClose(PlatFontFace* face) {
  if (face == nullptr) {
    return;
  }
  if (face->face != nullptr) {
    FT_Done_Face(face->face);
  }
  delete face;
}

const char* platFontFaceFile(const PlatFontFace* face) {
  return face == nullptr ? "" : face->file.c_str();
}

// ===== 3. Metrics =============================================================================

namespace {

// Loads the hinted monochrome glyph of a 1251 byte (the face's missing-glyph box when it has
// no such character).
bool LoadGlyph(PlatFontFace* f, uint8_t code, bool render) {
  const FT_UInt index = FT_Get_Char_Index(f->face, Cp1251ToUnicode(code));
  FT_Int32 flags = FT_LOAD_TARGET_MONO;
  if (render) {
    flags |= FT_LOAD_RENDER;
  }
  if (FT_Load_Glyph(f->face, index, flags) != 0) {
    return false;
  }
  return !render || f->face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO ||
         f->face->glyph->bitmap.rows == 0;
}

}  // namespace

bool platFontFaceTextMetrics(const PlatFontFace* face, PlatTextMetrics* out) {
  if (face == nullptr || out == nullptr) {
    return false;
  }
  *out = face->tm;
  return true;
}

bool platFontFaceExtent(PlatFontFace* face, uint8_t code, int* cx, int* cy) {
  if (face == nullptr || !LoadGlyph(face, code, false)) {
    return false;
  }
  *cx = Round26(face->face->glyph->advance.x);
  *cy = face->tm.height;
  return true;
}

bool platFontFaceOutlineMetrics(PlatFontFace* face, uint8_t code, PlatGlyphOutlineMetrics* out) {
  if (face == nullptr || !FT_IS_SCALABLE(face->face) || !LoadGlyph(face, code, true)) {
    return false;
  }
  const FT_GlyphSlot g = face->face->glyph;
  out->blackBoxX = static_cast<int>(g->bitmap.width);
  out->blackBoxY = static_cast<int>(g->bitmap.rows);
  out->originX = out->blackBoxX > 0 ? g->bitmap_left : 0;
  out->originY = out->blackBoxY > 0 ? g->bitmap_top : 0;
  out->cellIncX = Round26(g->advance.x);
  out->cellIncY = 0;
  return true;
}

// ===== 4. Glyph cells =========================================================================

bool platFontFaceCell(PlatFontFace* face, uint8_t code, PlatGlyphCell* out) {
  if (face == nullptr || !LoadGlyph(face, code, true)) {
    return false;
  }
  const FT_GlyphSlot g = face->face->glyph;
  const FT_Bitmap& b = g->bitmap;
  const int left = g->bitmap_left > 0 ? g->bitmap_left : 0;
  if (!PlatGlyphCellStart(out, Round26(g->advance.x), face->tm.height, left + static_cast<int>(b.width))) return false;
  // Cell row r counts from the bottom; the baseline lies descent rows up.
  for (unsigned i = 0; i < b.rows; i++) {
    const int r = face->tm.descent + g->bitmap_top - 1 - static_cast<int>(i);
    const unsigned char* src = b.buffer + static_cast<long>(i) * b.pitch;
    for (unsigned x = 0; x < b.width; x++) {
      if ((src[x >> 3] >> (7 - (x & 7))) & 1) PlatGlyphCellInk(out, r, g->bitmap_left + static_cast<int>(x));
    }
  }
  return true;
}

// ===== 5. Outlines ============================================================================

namespace {

struct OutlineSink {
  PlatGlyphOutline* out;
  double scale;      // 26.6 units to em
  double deviation;  // em units
  double x, y;       // current point, em units
};

void AddPoint(OutlineSink* s, double x, double y) {
  s->out->contours.back().xy.push_back(x);
  s->out->contours.back().xy.push_back(y);
  s->x = x, s->y = y;
}

// Segments enough for a curve whose control polygon spans len em units.
int Steps(const OutlineSink* s, double len) {
  const int n = static_cast<int>(ceil(sqrt(len / s->deviation)));
  return n < 1 ? 1 : (n > 64 ? 64 : n);
}

int MoveTo(const FT_Vector* to, void* user) {
  OutlineSink* s = static_cast<OutlineSink*>(user);
  s->out->contours.emplace_back();
  AddPoint(s, to->x * s->scale, to->y * s->scale);
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  OutlineSink* s = static_cast<OutlineSink*>(user);
  AddPoint(s, to->x * s->scale, to->y * s->scale);
  return 0;
}

int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  OutlineSink* s = static_cast<OutlineSink*>(user);
  const double x0 = s->x, y0 = s->y;
  const double x1 = c->x * s->scale, y1 = c->y * s->scale;
  const double x2 = to->x * s->scale, y2 = to->y * s->scale;
  const int n = Steps(s, hypot(x1 - x0, y1 - y0) + hypot(x2 - x1, y2 - y1));
  for (int i = 1; i <= n; i++) {
    const double t = double(i) / n, u = 1 - t;
    AddPoint(s, u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
  }
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  OutlineSink* s = static_cast<OutlineSink*>(user);
  const double x0 = s->x, y0 = s->y;
  const double x1 = c1->x * s->scale, y1 = c1->y * s->scale;
  const double x2 = c2->x * s->scale, y2 = c2->y * s->scale;
  const double x3 = to->x * s->scale, y3 = to->y * s->scale;
  const int n = Steps(s, hypot(x1 - x0, y1 - y0) + hypot(x2 - x1, y2 - y1) + hypot(x3 - x2, y3 - y2));
  for (int i = 1; i <= n; i++) {
    const double t = double(i) / n, u = 1 - t;
    AddPoint(s, u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
             u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
  }
  return 0;
}

}  // namespace

bool platFontFaceOutline(PlatFontFace* face, uint8_t code, double deviation,
                         PlatGlyphOutline* out) {
  if (face == nullptr || !FT_IS_SCALABLE(face->face)) {
    return false;
  }
  FT_Face ft = face->face;
  const FT_UInt xppem = ft->size->metrics.x_ppem, yppem = ft->size->metrics.y_ppem;
  // Outlines are read unhinted at a large size and scaled to the em square.
  if (FT_Set_Pixel_Sizes(ft, 0, kOutlinePpem) != 0) {
    return false;
  }
  const FT_UInt index = FT_Get_Char_Index(ft, Cp1251ToUnicode(code));
  const bool loaded = FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                      ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
  const double scale = 1.0 / (64.0 * kOutlinePpem);
  *out = PlatGlyphOutline{};
  if (loaded) {
    OutlineSink sink{out, scale, deviation > 0 ? deviation : kDefaultDeviation, 0, 0};
    const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    FT_BBox box;
    FT_Outline_Get_CBox(&ft->glyph->outline, &box);
    const bool empty = ft->glyph->outline.n_points == 0;
    out->advance = ft->glyph->advance.x * scale;
    out->blackBoxX = empty ? 0 : (box.xMax - box.xMin) * scale;
    out->blackBoxY = empty ? 0 : (box.yMax - box.yMin) * scale;
    out->originX = empty ? 0 : box.xMin * scale;
    out->originY = empty ? 0 : box.yMax * scale;
    FT_Outline_Decompose(&ft->glyph->outline, &funcs, &sink);
  }
  // Back to the face's own size for its cells and metrics.
  return FT_Set_Pixel_Sizes(ft, xppem, yppem) == 0 && loaded;
}

// win32_font_face.cpp - font faces as GDI gives them: a font selected into a memory device
// context, its text metrics, character extents and glyph bitmaps (GetGlyphOutline) laid into
// the toolkit's cells. Stock fonts are asked for as the TrueType font of their description, so
// that each has glyph bitmaps.
//
// Left out: glyph outlines (outline fonts stay unbuilt, with their logged failure), and the
// fallback over wglUseFontBitmaps (font_xcore.h): it leaves GL_OUT_OF_MEMORY for empty glyphs,
// and GDI renders every face into cells itself.
#include "plat/gui/font_face.h"
#include "plat/gui/font_xcore.h"
#include "plat/gui/glyph_cell.h"

#include "plat/win32/gui/system_names.h"

#include <string>
#include <vector>

#include "plat/cp1251.h"
#include "plat/win32/wide.h"

struct PlatFontFace {
  HDC dc;
  HFONT font;
  HGDIOBJ previous;
  PlatTextMetrics tm;
  std::string name;
};

namespace {

constexpr int kDefaultStock = DEFAULT_GUI_FONT;
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

HFONT MakeFont(const PlatFontRequest& r) {
  LOGFONTW lf{};
  if (!r.face) {
    const int stock = r.stockId ? r.stockId : kDefaultStock;
    if (stock == DEFAULT_PALETTE) return nullptr;
    HGDIOBJ object = GetStockObject(stock);
    if (!object || GetObjectW(object, sizeof lf, &lf) == 0) return nullptr;
  } else {
    const std::wstring face = WideFromCp1251(r.face);
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  }
  if (r.height) lf.lfHeight = r.height;
  if (r.width) lf.lfWidth = r.width;
  if (r.charSet) lf.lfCharSet = static_cast<BYTE>(r.charSet);
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  return CreateFontIndirectW(&lf);
}

wchar_t Unit(uint8_t code) { return static_cast<wchar_t>(Cp1251ToUnicode(code)); }

}  // namespace

PlatFontFace* platFontFaceOpen(const PlatFontRequest& request) {
  HFONT font = MakeFont(request);
  if (!font) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(font);
    return nullptr;
  }
  PlatFontFace* face = new PlatFontFace{dc, font, SelectObject(dc, font), {}, {}};
  TEXTMETRICW t;
  GetTextMetricsW(dc, &t);
  face->tm = PlatTextMetrics{int(t.tmHeight),          int(t.tmAscent),       int(t.tmDescent),
                             int(t.tmInternalLeading), int(t.tmExternalLeading), int(t.tmAveCharWidth),
                             int(t.tmMaxCharWidth),    int(t.tmOverhang),     int(t.tmFirstChar),
                             int(t.tmLastChar),        int(t.tmDefaultChar),  int(t.tmCharSet)};
  wchar_t name[LF_FACESIZE];
  if (GetTextFaceW(dc, LF_FACESIZE, name)) face->name = Cp1251FromWide(name);
  return face;
}

void platFontFaceClose(PlatFontFace* face) {
  if (!face) return;
  SelectObject(face->dc, face->previous);
  DeleteDC(face->dc);
  DeleteObject(face->font);
  delete face;
}

bool platFontFaceTextMetrics(const PlatFontFace* face, PlatTextMetrics* out) {
  if (!face || !out) return false;
  *out = face->tm;
  return true;
}

bool platFontFaceExtent(PlatFontFace* face, uint8_t code, int* cx, int* cy) {
  if (!face) return false;
  const wchar_t unit = Unit(code);
  SIZE size;
  if (!GetTextExtentPoint32W(face->dc, &unit, 1, &size)) return false;
  *cx = size.cx;
  *cy = face->tm.height;
  return true;
}

bool platFontFaceOutlineMetrics(PlatFontFace* face, uint8_t code, PlatGlyphOutlineMetrics* out) {
  if (!face || !out) return false;
  GLYPHMETRICS gm;
  if (GetGlyphOutlineW(face->dc, Unit(code), GGO_METRICS, &gm, 0, nullptr, &kIdentity) == GDI_ERROR) return false;
  *out = PlatGlyphOutlineMetrics{int(gm.gmBlackBoxX), int(gm.gmBlackBoxY), int(gm.gmptGlyphOrigin.x),
                                 int(gm.gmptGlyphOrigin.y), int(gm.gmCellIncX), int(gm.gmCellIncY)};
  return true;
}

bool platFontFaceCell(PlatFontFace* face, uint8_t code, PlatGlyphCell* out) {
  if (!face || !out) return false;
  const wchar_t unit = Unit(code);
  GLYPHMETRICS gm;
  const DWORD size = GetGlyphOutlineW(face->dc, unit, GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
  if (size == GDI_ERROR) return false;
  std::vector<uint8_t> bits(size ? size : 1);
  if (size && GetGlyphOutlineW(face->dc, unit, GGO_BITMAP, &gm, size, bits.data(), &kIdentity) == GDI_ERROR)
    return false;
  const int left = gm.gmptGlyphOrigin.x > 0 ? gm.gmptGlyphOrigin.x : 0;
  const int inkWidth = size ? int(gm.gmBlackBoxX) : 0;
  if (!PlatGlyphCellStart(out, gm.gmCellIncX, face->tm.height, left + inkWidth)) return false;
  if (!size) return true;  // a glyph without ink (the space)
  // GDI's rows run from the top, each padded to 32 bits; cell row r counts from the bottom and
  // the baseline lies descent rows up.
  const int pitch = (int(gm.gmBlackBoxX) + 31) / 32 * 4;
  for (int i = 0; i < int(gm.gmBlackBoxY); ++i) {
    const int r = face->tm.descent + gm.gmptGlyphOrigin.y - 1 - i;
    const uint8_t* src = bits.data() + static_cast<size_t>(i) * pitch;
    for (int x = 0; x < int(gm.gmBlackBoxX); ++x)
      if ((src[x >> 3] >> (7 - (x & 7))) & 1) PlatGlyphCellInk(out, r, gm.gmptGlyphOrigin.x + x);
  }
  return true;
}

const char* platFontFaceFile(const PlatFontFace* face) { return face ? face->name.c_str() : ""; }

bool platFontFaceOutline(PlatFontFace*, uint8_t, double, PlatGlyphOutline*) { return false; }

bool platXFontBuildLists(const PlatFontRequest&, uint32_t, PlatXFontInfo*) { return false; }

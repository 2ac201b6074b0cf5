// Fonts of real windows: the default font, the font choice with its fallbacks, named faces,
// the X core font fallback, outline fonts, reuse of records.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "gw/font.h"
#include "gw/font_sys.h"
#include "gw/gw.h"
#include "gw/text_measure.h"
#include "tests/plat/log_capture.h"

// Builds fonts for real windows and forces the fallbacks one after another. The font code reaches
// faces, glyph cells, display lists and X fonts through function pointers in gwFontSys; a test
// replaces one to make that step fail, and TearDown puts them back. A named face that cannot be
// rendered gives way to X core font lists and then to outline Arial, while a built-in font that
// cannot be built gives way to the system default. The moment of replacement matters: before Open
// it affects the window's first font, after Open only the fonts asked for later.
void PinGlDriver();  // text_draw_gui_test.cpp

namespace {

struct FontWindow : ::testing::Test {
  gwApi* api = nullptr;
  gwWindow* window = nullptr;
  gwFontSource savedSource = 0;

  void SetUp() override {
    api = gwInit();
    ASSERT_NE(api, nullptr);
    savedSource = gwDefaultFontSource();
  }
  void TearDown() override {
    // GoogleTest runs this even after a failed assertion, so no replaced function or default
    // source leaks into the next test.
    gwFontSysRestore();
    gwSetDefaultFontSource(savedSource);
    gwShutdown();
  }
  gwWindow* Open() {
    window = api->windowCreate(10, 10, 240, 120, nullptr, nullptr, 0);
    EXPECT_NE(window, nullptr);
    EXPECT_NE(window->hdc, nullptr);
    PinGlDriver();
    return window;
  }
};

// Fails the first call, then hands on to GL.
int gFailLists = 0;
GLuint GenListsFailingFirst(GLsizei range) {
  // Set to 1, the counter fails one call and lets the later ones through as it goes to 0 and
  // below. Zero is also what glGenLists returns on failure.
  return gFailLists-- > 0 ? 0 : glGenLists(range);
}
PlatFontFace* NoStockFaces(const PlatFontRequest& r) {
  // A request without a face name asks for a stock font; named faces still open.
  return r.face == nullptr ? nullptr : platFontFaceOpen(r);
}
PlatFontFace* OnlyAnsiFixed(const PlatFontRequest& r) {
  return r.face == nullptr && r.stockId == kStockAnsiFixed ? platFontFaceOpen(r) : nullptr;
}
// The face opens, but none of its glyphs can be drawn.
bool NoCells(PlatFontFace*, uint8_t, PlatGlyphCell*) { return false; }
std::string gAskedFace;
PlatFontFace* RecordFace(const PlatFontRequest& r) {
  // A std::string must not be assigned a null pointer, so a stock request is recorded as an empty
  // name.
  gAskedFace = r.face != nullptr ? r.face : "";
  return platFontFaceOpen(r);
}
bool NoXFont(const PlatFontRequest&, uint32_t, PlatXFontInfo*) { return false; }

TEST_F(FontWindow, StartUpGivesWindowsTheSmallBuiltInFont) {
  EXPECT_EQ(gwDefaultFontSource(), reinterpret_cast<gwFontSource>(gwGlyphFontSmall()));
  Open();
  gwFont* f = window->font;
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->listBase, 0u);
  // The one reference belongs to the window's own slot.
  EXPECT_EQ(f->refCount, 1);
  EXPECT_EQ(f->owner, window);
  EXPECT_EQ(f->source, reinterpret_cast<gwFontSource>(gwGlyphFontSmall()));
  EXPECT_EQ(f->units, kFontUnitsPixels);
  EXPECT_EQ(f->figures.lineHeight, 11);
  EXPECT_EQ(f->figures.firstChar, 30);
  EXPECT_EQ(f->figures.perCharExtents, 1);
  EXPECT_EQ(memcmp(&f->metrics['g'], &gwGlyphFontSmall()->glyphs['g'].metrics, sizeof(gwGlyphMetrics)), 0);
}

TEST_F(FontWindow, LargeFontAsDefaultSource) {
  ASSERT_EQ(gwSetDefaultFontSource(&gwGlyphFontLarge), 1);
  Open();
  ASSERT_NE(window->font, nullptr);
  EXPECT_EQ(window->font->source, reinterpret_cast<gwFontSource>(&gwGlyphFontLarge));
  EXPECT_EQ(window->font->figures.lineHeight, 14);
  // The byte 0xC6 has to be looked up as 198, although a plain char may be signed.
  EXPECT_EQ(gwTextAdvance(window->font, "\xC6"), gwGlyphFontLarge.glyphs[0xC6].advance);
}

TEST_F(FontWindow, UnbuildableGlyphFontFallsBackToTheSystemDefaultForGood) {
  ASSERT_EQ(gwSetDefaultFontSource(&gwGlyphFontLarge), 1);
  // Armed before Open, so the failure hits the font made with the window.
  gFailLists = 1;
  gwFontSys.genLists = GenListsFailingFirst;
  Open();
  ASSERT_NE(window->font, nullptr);
  EXPECT_NE(window->font->listBase, 0u);
  EXPECT_EQ(window->font->source, kStockDefaultGui);
  // The default itself has changed, so later windows start from the system font and do not try the
  // glyph font again.
  EXPECT_EQ(gwDefaultFontSource(), kStockDefaultGui);
}

TEST_F(FontWindow, NamedFaceIsRealisedInTheWindowsRecord) {
  Open();
  gwFont* before = window->font;
  gwFont* f = gwWindowSetFont(window, "DejaVu Sans", kFontTypeBitmap);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f, before);  // reused in place
  EXPECT_EQ(f->refCount, 1);
  EXPECT_EQ(f->source, kFontSourceRealized);
  EXPECT_EQ(f->charSet, 204);
  EXPECT_EQ(f->figures.perCharExtents, 1);
  EXPECT_EQ(f->units, kFontUnitsPixels);
  EXPECT_EQ(f->rasterShiftY, 0);
  EXPECT_GT(f->metrics['W'].advance, f->metrics['i'].advance);
  EXPECT_GE(f->figures.lineHeight, 12);
  EXPECT_LE(f->figures.lineHeight, f->fontHeight);
  EXPECT_LE(f->figures.glyphHeight, f->figures.lineHeight);
  EXPECT_LT(f->metrics['g'].bottom, 0);
  EXPECT_GE(f->figures.maxAdvance, f->metrics['W'].advance);
  // A type that is neither bitmap nor outline is refused.
  EXPECT_EQ(gwWindowSetFont(window, "DejaVu Sans", 3), nullptr);
}

TEST_F(FontWindow, OutlineTypeAndTheCurrentWindow) {
  Open();
  // The null window below stands for the current one, so that has to be this window.
  ASSERT_EQ(gwCurrentWindow(), window);
  gwFont* f = gwWindowSetFont(nullptr, "DejaVu Sans", kFontTypeOutline);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f, window->font);
  EXPECT_EQ(f->type, kFontTypeOutline);
  EXPECT_EQ(f->units, kFontUnitsEm);
  EXPECT_EQ(f->params->format, 1);
  EXPECT_EQ(f->figures.perCharExtents, 1);
  EXPECT_LT(f->metrics['g'].bottom, 0);
  EXPECT_EQ(gwWindowSetFont(nullptr, nullptr, kFontTypeOutline), nullptr);  // needs a face
}

TEST_F(FontWindow, FaceNamesAreCutTo31Characters) {
  Open();
  gwFontSys.faceOpen = RecordFace;
  const char* longName = "DejaVu Sans Mono and then some more words";
  gwFont* f = gwWindowSetFont(window, longName, kFontTypeBitmap);
  ASSERT_NE(f, nullptr);
  // Only the request is shortened; the record keeps the full name, as the next check shows.
  EXPECT_EQ(gAskedFace, std::string(longName, 31));
  EXPECT_STREQ(f->faceName, longName);
}

TEST_F(FontWindow, CoreFontListsWhenTheFaceCannotBeRendered) {
  Open();
  gwFontSys.faceCell = NoCells;
  gwFont* f = gwWindowSetFont(window, "DejaVu Sans", kFontTypeBitmap);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->listBase, 0u);
  EXPECT_EQ(f->rasterShiftY, kXFontRasterShift);
  // Core fonts give advances but no extents for the single glyphs.
  EXPECT_EQ(f->figures.perCharExtents, 0);
  EXPECT_EQ(f->metrics['i'].advance, f->metrics['W'].advance);  // misc-fixed
  EXPECT_GT(f->metrics[' '].advance, 0);
  EXPECT_EQ(f->charSet, 204);
}

TEST_F(FontWindow, WithoutAnyBitmapFontTheWindowGetsOutlineArial) {
  LogCapture log;
  Open();
  // With both of these replaced, neither the face nor the X fonts can give bitmaps, which leaves
  // the outline font.
  gwFontSys.faceCell = NoCells;
  gwFontSys.xfontLists = NoXFont;
  gwFont* f = gwWindowSetFont(window, "DejaVu Sans", kFontTypeBitmap);
  EXPECT_NE(log.Text().find("error: wglUseFontBitmaps()\n"), std::string::npos) << log.Text();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, kFontTypeOutline);
  EXPECT_STREQ(f->faceName, "Arial");
  EXPECT_EQ(f->units, kFontUnitsEm);
  // Em metrics are measured in pixels at 12.7 pixels to the em.
  EXPECT_FLOAT_EQ(gwTextAdvance(f, "W"), f->metrics['W'].advance * kOutlineEmScale);
  EXPECT_GT(gwTextAdvance(f, "W"), 8);
  EXPECT_LT(gwTextAdvance(f, "W"), 16);
}

TEST_F(FontWindow, StockFontsUnavailableGiveOutlineArial) {
  ASSERT_EQ(gwSetDefaultFontSource(kStockAnsiVar), 1);
  // Named faces still open, which is why Arial can be reached when the stock fonts cannot.
  gwFontSys.faceOpen = NoStockFaces;
  Open();
  ASSERT_NE(window->font, nullptr);
  EXPECT_EQ(window->font->type, kFontTypeOutline);
  EXPECT_NE(window->font->listBase, 0u);
}

TEST_F(FontWindow, RealizeFallsBackToTheStockFonts) {
  Open();
  gwFontSys.faceOpen = OnlyAnsiFixed;
  gwFont* f = gwFontCreateBitmap(window, nullptr, kFontSourceFace, "Nothing", -12, 0, 204);
  ASSERT_NE(f, nullptr);
  // Creating the record builds nothing yet; the lists are made by gwFontRealize.
  EXPECT_EQ(f->listBase, 0u);
  // With 0 a missing face is simply a failure; with 1 the stock fonts are tried and the record's
  // source changes to the one that worked.
  EXPECT_EQ(gwFontRealize(f, 0), nullptr);
  EXPECT_EQ(gwFontRealize(f, 1), f);
  EXPECT_EQ(f->source, kStockAnsiFixed);
  EXPECT_EQ(gwFontRealize(f, 1), f);  // built: returned unchanged
  gwFontRelease(f);
  EXPECT_EQ(gwFontRealize(nullptr, 1), nullptr);
}

TEST_F(FontWindow, RecordsAreReusedForTheSameSource) {
  Open();
  gwFont* f = gwFontCreateFromSource(window, nullptr, &gwGlyphFontLarge);
  ASSERT_NE(f, nullptr);
  // An unchanged list base after the second request shows that the lists were kept, not rebuilt.
  const uint32_t lists = f->listBase;
  EXPECT_EQ(gwFontCreateFromSource(window, f, &gwGlyphFontLarge), f);
  EXPECT_EQ(f->listBase, lists);
  // Another source rebuilds the font inside the same record, so pointers to it stay good.
  EXPECT_EQ(gwFontCreateFromSource(window, f, kFontSourceSmall), f);
  EXPECT_EQ(f->source, reinterpret_cast<gwFontSource>(gwGlyphFontSmall()));
  EXPECT_EQ(f->figures.lineHeight, 11);
  EXPECT_EQ(gwFontCreateBitmap(window, f, kStockAnsiVar, nullptr, 0, 0, 204), f);
  const uint32_t stockLists = f->listBase;
  ASSERT_NE(stockLists, 0u);
  EXPECT_EQ(gwFontCreateBitmap(window, f, kStockAnsiVar, nullptr, 0, 0, 204), f);
  EXPECT_EQ(f->listBase, stockLists);
  // A face source without a name gives null, but the record stays with its holder, who still
  // releases it below.
  EXPECT_EQ(gwFontCreateBitmap(window, f, kFontSourceFace, nullptr, 0, 0, 204), nullptr);
  EXPECT_EQ(gwFontCreateOutline(window, f, nullptr, 0, 0, 1, 0, 0, 204), nullptr);
  gwFontRelease(f);
}

}  // namespace

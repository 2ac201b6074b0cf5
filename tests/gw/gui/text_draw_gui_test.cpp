// Text drawn with the built-in fonts in each axis direction of the row projection, read back
// with glReadPixels and compared with the glyph bitmaps pixel by pixel.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "gw/draw_vertex.h"
#include "gw/font.h"
#include "gw/font_sys.h"
#include "gw/gw.h"
#include "gw/text_draw.h"

// Mesa unloads its driver when the display closes, and what the driver still held in its own
// data then shows up as leaked under the sanitizers. Once a context exists, the driver is
// marked never to be unloaded for the rest of the test program.
void PinGlDriver() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t at = line.find('/');
    if (at != std::string::npos && line.find("_dri.so") != std::string::npos) {
      dlopen(line.substr(at).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
  }
}

namespace {

constexpr int kW = 160, kH = 64;

struct Projection {
  const char* name;
  int axes;
  double left, right, bottom, top;
};
const Projection kProjections[] = {
    {"x right, y up", 0, 0, kW, 0, kH},
    {"x right, y down", kTextAxisYDown, 0, kW, kH, 0},
    {"x left, y up", kTextAxisXLeft, kW, 0, 0, kH},
    {"x left, y down", kTextAxisXLeft | kTextAxisYDown, kW, 0, kH, 0},
};

// 0 = background, 1 = light copy, 2 = text.
using Image = std::vector<int>;

struct TextDraw : ::testing::Test {
  gwApi* api = nullptr;
  gwWindow* window = nullptr;
  gwFont* fonts[2] = {};

  void SetUp() override {
    api = gwInit();
    ASSERT_NE(api, nullptr);
    window = api->windowCreate(0, 0, kW, kH, nullptr, nullptr, 0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->clientWidth, kW);
    ASSERT_EQ(window->clientHeight, kH);
    ASSERT_NE(gwGLMakeCurrent(window), 0);
    PinGlDriver();
    fonts[0] = gwFontCreateFromSource(window, nullptr, kFontSourceSmall);
    fonts[1] = gwFontCreateFromSource(window, nullptr, &gwGlyphFontLarge);
    ASSERT_NE(fonts[0]->listBase, 0u);
    ASSERT_NE(fonts[1]->listBase, 0u);
  }
  void TearDown() override {
    gwFontRelease(fonts[0]);
    gwFontRelease(fonts[1]);
    gwShutdown();
  }

  void Begin(const Projection& p) {
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(p.left, p.right, p.bottom, p.top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // What the framebuffer holds: 2 for pure green, 1 for pure red, 0 for black, -1 otherwise.
  Image Read() {
    std::vector<uint8_t> px(kW * kH * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    Image img(kW * kH);
    for (int i = 0; i < kW * kH; i++) {
      const uint8_t r = px[i * 3], g = px[i * 3 + 1], b = px[i * 3 + 2];
      img[i] = (r | g | b) == 0 ? 0 : (g > 200 && r < 50 && b < 50) ? 2 : (r > 200 && g < 50 && b < 50) ? 1 : -1;
    }
    return img;
  }
};

// Paints the glyphs of text (window coordinates of the origin, y up) into the image.
void Expect(Image& img, const gwGlyphFont& g, const std::string& text, int x, int y, int value) {
  for (unsigned char c : text) {
    const gwGlyph& glyph = g.glyphs[c];
    const int stride = (glyph.width + 7) / 8;
    for (int r = 0; r < glyph.height; r++) {
      for (int col = 0; col < glyph.width; col++) {
        if (glyph.bitmap[r * stride + col / 8] & (0x80 >> (col % 8))) {
          const int wx = x + col, wy = y - glyph.baseline + r;
          if (wx >= 0 && wx < kW && wy >= 0 && wy < kH) {
            img[wy * kW + wx] = value;
          }
        }
      }
    }
    x += glyph.advance;
  }
}

// Empty when the images agree; else the rows and columns that hold ink or differences, as
// pictures side by side (expected | actual; '#' text, '+' light copy, '?' another colour).
std::string Diff(const Image& want, const Image& got) {
  int bad = 0, x0 = kW, x1 = -1, y0 = kH, y1 = -1;
  for (int i = 0; i < kW * kH; i++) {
    bad += want[i] != got[i];
    if (want[i] != 0 || got[i] != 0) {
      x0 = i % kW < x0 ? i % kW : x0, x1 = i % kW > x1 ? i % kW : x1;
      y0 = i / kW < y0 ? i / kW : y0, y1 = i / kW > y1 ? i / kW : y1;
    }
  }
  if (bad == 0) {
    return "";
  }
  const char* kMarks = "?.+#";
  std::string out = std::to_string(bad) + " pixels differ, x " + std::to_string(x0) + ".." +
                    std::to_string(x1) + ", top row first:\n";
  for (int y = y1; y >= y0; y--) {
    std::string a, b;
    for (int x = x0; x <= x1; x++) {
      a += kMarks[want[y * kW + x] + 1];
      b += kMarks[got[y * kW + x] + 1];
    }
    out += std::to_string(y) + "\t" + a + " | " + b + "\n";
  }
  return out;
}

// Window position of the text origin for a box in row coordinates.
void Origin(const Projection& p, const gwTextBox& box, int* x, int* y) {
  const int left = (p.axes & kTextAxisXLeft) ? kW - static_cast<int>(box.x + box.cellWidth) : static_cast<int>(box.x);
  const int bottom = (p.axes & kTextAxisYDown) ? kH - static_cast<int>(box.y + box.cellHeight) : static_cast<int>(box.y);
  *x = left + static_cast<int>(box.textX);
  *y = bottom + static_cast<int>(box.textY);
}

TEST_F(TextDraw, GlyphsLandWhereTheirBitmapsSayInEveryAxisDirection) {
  const gwTextBox box{20, 10, 90, 30, 6, 9};
  const char* texts[2] = {"Hgj\xC6y\xFF", "Hgj\xC6\xE4\xA8"};
  for (const Projection& p : kProjections) {
    for (int f = 0; f < 2; f++) {
      SCOPED_TRACE(testing::Message() << p.name << ", font " << f);
      Begin(p);
      EXPECT_EQ(gwTextAxesFromProjection(), p.axes);
      gwDrawColorBytes(0, 255, 0);
      gwTextDraw(fonts[f], texts[f], static_cast<int>(strlen(texts[f])), 0, box, p.axes);
      Image want(kW * kH, 0);
      int x, y;
      Origin(p, box, &x, &y);
      Expect(want, f == 0 ? *gwGlyphFontSmall() : gwGlyphFontLarge, texts[f], x, y, 2);
      EXPECT_EQ(Diff(want, Read()), "");
    }
  }
}

TEST_F(TextDraw, EllipsisFollowsTheVisibleText) {
  const gwTextBox box{4, 4, 150, 20, 2, 5};
  Begin(kProjections[0]);
  gwDrawColorBytes(0, 255, 0);
  gwTextDraw(fonts[1], "Abcdef", 3, 1, box, 0);
  Image want(kW * kH, 0);
  Expect(want, gwGlyphFontLarge, "Abc...", 6, 9, 2);
  EXPECT_EQ(Diff(want, Read()), "");
}

TEST_F(TextDraw, EngravedTextHasALightCopyOnePixelRightAndDown) {
  const gwTextBox box{10, 20, 100, 20, 0, 4};
  for (const Projection& p : kProjections) {
    SCOPED_TRACE(p.name);
    Begin(p);
    gwTextDrawEngraved(fonts[1], "Eng", 3, 0, box, p.axes, 0x0000FF, 0x00FF00);
    Image want(kW * kH, 0);
    int x, y;
    Origin(p, box, &x, &y);
    Expect(want, gwGlyphFontLarge, "Eng", x + 1, y - 1, 1);
    Expect(want, gwGlyphFontLarge, "Eng", x, y, 2);
    EXPECT_EQ(Diff(want, Read()), "");
  }
}

TEST_F(TextDraw, TextStartingLeftOfTheViewportStillDraws) {
  const gwTextBox box{-9, 10, 50, 20, 0, 4};
  Begin(kProjections[0]);
  gwDrawColorBytes(0, 255, 0);
  gwTextDraw(fonts[1], "WWW", 3, 0, box, 0);
  Image want(kW * kH, 0);
  Expect(want, gwGlyphFontLarge, "WWW", -9, 14, 2);
  const Image got = Read();
  EXPECT_EQ(Diff(want, got), "");
}

TEST_F(TextDraw, NothingForAnEmptyRunOrAFontWithoutLists) {
  Begin(kProjections[0]);
  gwDrawColorBytes(0, 255, 0);
  gwTextDraw(fonts[1], "abc", 0, 0, gwTextBox{10, 10, 50, 20, 0, 0}, 0);
  gwFont unbuilt{};
  gwTextDraw(&unbuilt, "abc", 3, 0, gwTextBox{10, 10, 50, 20, 0, 0}, 0);
  gwTextDraw(nullptr, "abc", 3, 1, gwTextBox{10, 10, 50, 20, 0, 0}, 0);
  EXPECT_EQ(Diff(Image(kW * kH, 0), Read()), "");
}

bool NoCells(PlatFontFace*, uint8_t, PlatGlyphCell*) { return false; }

// Outline glyphs are geometry at 12.7 pixels to the em: their ink stays inside the boxes
// their metrics give, in every axis direction (mirrored back so the text reads normally).
TEST_F(TextDraw, OutlineGlyphsFillTheirMetricBoxes) {
  gwFont* f = gwFontCreateOutline(window, nullptr, "DejaVu Sans", 0, 0, 1, 0, 0, 204);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->listBase, 0u);
  ASSERT_EQ(f->units, kFontUnitsEm);
  const gwTextBox box{30, 12, 60, 30, 4, 6};
  for (const Projection& p : kProjections) {
    SCOPED_TRACE(p.name);
    Begin(p);
    gwDrawColorBytes(0, 255, 0);
    gwTextDraw(f, "LT", 2, 0, box, p.axes);
    const Image got = Read();
    int x, y;
    Origin(p, box, &x, &y);
    const float s = kOutlineEmScale;
    const gwGlyphMetrics& l = f->metrics['L'];
    const gwGlyphMetrics& t = f->metrics['T'];
    // The two ink boxes in window pixels, a pixel of slack for rasterising.
    const float boxes[2][4] = {
        {x + l.leftBearing * s - 1, x + (l.advance - l.rightBearing) * s + 1, y + l.bottom * s - 1, y + l.top * s + 1},
        {x + (l.advance + t.leftBearing) * s - 1, x + (l.advance + t.advance - t.rightBearing) * s + 1, y + t.bottom * s - 1, y + t.top * s + 1},
    };
    int inside[2] = {0, 0}, outside = 0;
    for (int i = 0; i < kW * kH; i++) {
      if (got[i] == 0) {
        continue;
      }
      const float px = i % kW + 0.5f, py = i / kW + 0.5f;
      bool in = false;
      for (int b = 0; b < 2; b++) {
        if (px >= boxes[b][0] && px <= boxes[b][1] && py >= boxes[b][2] && py <= boxes[b][3]) {
          inside[b]++, in = true;
        }
      }
      outside += !in;
    }
    EXPECT_GT(inside[0], 10);
    EXPECT_GT(inside[1], 10);
    EXPECT_EQ(outside, 0);
  }
  gwFontRelease(f);
}

// Rendered faces and the core font fallback (whose lists draw a row high unless corrected).
TEST_F(TextDraw, FaceGlyphsSitOnTheBaseline) {
  for (bool core : {false, true}) {
    SCOPED_TRACE(core ? "core font" : "rendered face");
    gwFontSys.faceCell = core ? NoCells : kGwFontSysDefault.faceCell;
    gwFont* f = gwWindowSetFont(window, "DejaVu Sans", kFontTypeBitmap);
    gwFontSysRestore();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->rasterShiftY != 0, core);
    Begin(kProjections[0]);
    gwDrawColorBytes(0, 255, 0);
    gwTextDraw(f, "H", 1, 0, gwTextBox{30, 20, 50, 20, 0, 0}, 0);
    const Image got = Read();
    int lowest = kH, left = kW;
    for (int i = 0; i < kW * kH; i++) {
      if (got[i] != 0) {
        lowest = i / kW < lowest ? i / kW : lowest;
        left = i % kW < left ? i % kW : left;
      }
    }
    EXPECT_EQ(lowest, 20);  // the first row above the baseline
    EXPECT_GE(left, 30);
    EXPECT_LE(left, 32);
  }
}

// The glyph atlas (the path text takes) draws exactly what the display lists draw: every code,
// fractional origins, the ellipsis, the engraved look, a run that starts left of the viewport.
TEST_F(TextDraw, AtlasDrawsTheSamePixelsAsTheLists) {
  ASSERT_NE(fonts[0]->atlas, nullptr);
  ASSERT_NE(fonts[1]->atlas, nullptr);
  std::string all;
  for (int c = 1; c < 256; c++) all += static_cast<char>(c);
  constexpr int kRun = 10;
  for (const Projection& p : kProjections) {
    for (int f = 0; f < 2; f++) {
      for (int part = 0; part * kRun < static_cast<int>(all.size()); part++) {
        const std::string run = all.substr(part * kRun, kRun);
        const int n = static_cast<int>(run.size());
        const gwTextBox box{(part % 7) * 0.37f - (part % 5 == 4 ? 20.f : 0.f), 20.3f, 150, 14, 0.5f * (part % 4), 2.25f};
        Image images[2];
        for (int path : {kTextPathLists, kTextPathAuto}) {
          gwTextSetPath(path);
          Begin(p);
          gwDrawColorBytes(0, 255, 0);
          if (part % 2) gwTextDrawEngraved(fonts[f], run.data(), n, part % 3 == 0, box, p.axes, 0x0000FF, 0x00FF00);
          else gwTextDraw(fonts[f], run.data(), n, part % 3 == 0, box, p.axes);
          images[path] = Read();
        }
        gwTextSetPath(kTextPathAuto);
        EXPECT_EQ(Diff(images[kTextPathLists], images[kTextPathAuto]), "") << p.name << ", font " << f << ", run " << part;
      }
    }
  }
}

// Solid shapes after text keep the atlas bound (a texture change between draws is the costly
// part of a frame in a software renderer) and still come out in exactly their colour, drawn from
// the atlas's white texel; the lists drawn after the atlas keep their pixels too.
TEST_F(TextDraw, ShapesAfterTextKeepTheAtlasAndTheirColour) {
  for (int f = 0; f < 2; f++) {
    SCOPED_TRACE(testing::Message() << "font " << f);
    Begin(kProjections[0]);
    GLint before = 0, afterText = 0, afterShapes = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
    gwDrawColorBytes(0, 255, 0);
    gwTextDraw(fonts[f], "Hg", 2, 0, gwTextBox{4, 40, 60, 20, 0, 4}, 0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &afterText);
    EXPECT_NE(afterText, before);  // the atlas
    gwDrawColorBytes(255, 0, 0);
    gwDrawRect(80, 10, 150, 30);
    gwDrawColorHalfBytes(0x007F00);
    glBegin(GL_LINES);
    gwDrawVertex(80, 40.5f);
    gwDrawVertex(150, 40.5f);
    glEnd();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &afterShapes);
    EXPECT_EQ(afterShapes, afterText);
    const Image img = Read();
    int red = 0, green = 0, other = 0;
    for (int y = 10; y < 30; y++)
      for (int x = 80; x < 150; x++) red += img[y * kW + x] == 1;
    for (int x = 80; x < 150; x++) green += img[40 * kW + x] == 2;
    for (int v : img) other += v == -1;
    EXPECT_EQ(red, 70 * 20);
    EXPECT_EQ(green, 70);
    EXPECT_EQ(other, 0);
    // The display lists draw the same text after the atlas was bound.
    Image atlas = img, lists;
    gwTextSetPath(kTextPathLists);
    Begin(kProjections[0]);
    gwDrawColorBytes(0, 255, 0);
    gwTextDraw(fonts[f], "Hg", 2, 0, gwTextBox{4, 40, 60, 20, 0, 4}, 0);
    gwTextSetPath(kTextPathAuto);
    lists = Read();
    for (int y = 0; y < kH; y++)
      for (int x = 80; x < kW; x++) atlas[y * kW + x] = 0;  // keep the text only
    EXPECT_EQ(Diff(atlas, lists), "");
  }
}

TEST_F(TextDraw, ResetDropsTheAtlasWithTheLists) {
  gwFontReset(fonts[0]);
  EXPECT_EQ(fonts[0]->atlas, nullptr);
  EXPECT_EQ(fonts[0]->listBase, 0u);
}

}  // namespace

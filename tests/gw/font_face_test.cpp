// Font faces through fontconfig and FreeType (no display needed).
#include <gtest/gtest.h>

#include <memory>

#include "plat/gui/font_face.h"

namespace {

struct FaceCloser {
  void operator()(PlatFontFace* f) const { platFontFaceClose(f); }
};
using Face = std::unique_ptr<PlatFontFace, FaceCloser>;

Face Open(const char* face, int stock, int height = 0, int width = 0) {
  return Face(platFontFaceOpen(PlatFontRequest{face, stock, height, width, 204}));
}

int InkPixels(const PlatGlyphCell& cell) {
  int n = 0;
  for (uint8_t b : cell.rows) {
    n += __builtin_popcount(b);
  }
  return n;
}

TEST(FontFace, StockFontsOpenExceptThePalette) {
  for (int id = 10; id <= 17; id++) {
    Face f = Open(nullptr, id);
    if (id == 15) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr) << id;
    PlatTextMetrics tm;
    ASSERT_TRUE(platFontFaceTextMetrics(f.get(), &tm));
    EXPECT_EQ(tm.height, tm.ascent + tm.descent) << id;
    EXPECT_GE(tm.height, 11) << id;
    EXPECT_LE(tm.height, 20) << id;
    EXPECT_GT(tm.aveCharWidth, 0) << id;
    EXPECT_EQ(tm.charSet, 204) << platFontFaceFile(f.get());
  }
  EXPECT_EQ(Open(nullptr, 9), nullptr);
}

TEST(FontFace, HeightSignChoosesCharacterOrCellHeight) {
  Face em = Open("DejaVu Sans", 0, -20);
  Face cell = Open("DejaVu Sans", 0, 20);
  ASSERT_NE(em, nullptr);
  ASSERT_NE(cell, nullptr);
  PlatTextMetrics a, b;
  platFontFaceTextMetrics(em.get(), &a);
  platFontFaceTextMetrics(cell.get(), &b);
  EXPECT_GT(a.height, 20);  // 20-pixel characters need a taller cell
  EXPECT_NEAR(b.height, 20, 1);
  EXPECT_EQ(a.internalLeading, a.height - 20);
}

TEST(FontFace, CellsHoldTheInkOnTheBaseline) {
  Face f = Open("DejaVu Sans", 0, -12);
  ASSERT_NE(f, nullptr);
  PlatTextMetrics tm;
  platFontFaceTextMetrics(f.get(), &tm);
  PlatGlyphCell cell;
  ASSERT_TRUE(platFontFaceCell(f.get(), 'A', &cell));
  EXPECT_EQ(cell.cellHeight, tm.height);
  EXPECT_EQ(cell.width8 % 8, 0);
  EXPECT_GE(cell.width8, cell.advance);
  EXPECT_EQ(cell.rows.size(), size_t(cell.width8 / 8 * cell.cellHeight));
  EXPECT_GT(InkPixels(cell), 10);
  // 'A' stands on the baseline: no ink below it, ink on the row just above it.
  const int stride = cell.width8 / 8;
  for (int r = 0; r < tm.descent; r++) {
    for (int b = 0; b < stride; b++) {
      EXPECT_EQ(cell.rows[r * stride + b], 0) << "row " << r;
    }
  }
  int baseRow = 0;
  for (int b = 0; b < stride; b++) {
    baseRow |= cell.rows[tm.descent * stride + b];
  }
  EXPECT_NE(baseRow, 0);
  ASSERT_TRUE(platFontFaceCell(f.get(), ' ', &cell));
  EXPECT_EQ(InkPixels(cell), 0);
  EXPECT_GT(cell.advance, 0);
  ASSERT_TRUE(platFontFaceCell(f.get(), 0xC6, &cell));  // Cyrillic capital Zhe
  EXPECT_GT(InkPixels(cell), 10);
}

TEST(FontFace, OutlineMetricsAndContours) {
  Face f = Open("DejaVu Sans", 0, -12);
  ASSERT_NE(f, nullptr);
  PlatGlyphOutlineMetrics gm;
  ASSERT_TRUE(platFontFaceOutlineMetrics(f.get(), 'g', &gm));
  EXPECT_GT(gm.blackBoxY, gm.originY);  // descender below the baseline
  EXPECT_GT(gm.cellIncX, 0);
  PlatGlyphOutline o;
  ASSERT_TRUE(platFontFaceOutline(f.get(), 'O', 0, &o));
  EXPECT_EQ(o.contours.size(), 2u);
  EXPECT_GT(o.advance, 0.5);
  EXPECT_LT(o.advance, 1.0);
  EXPECT_NEAR(o.blackBoxY, 0.75, 0.05);
  ASSERT_TRUE(platFontFaceOutline(f.get(), ' ', 0, &o));
  EXPECT_TRUE(o.contours.empty());
  // Reading an outline leaves the face's pixel size alone.
  int cx = 0, cy = 0, cx2 = 0;
  ASSERT_TRUE(platFontFaceExtent(f.get(), 'W', &cx, &cy));
  platFontFaceOutline(f.get(), 'W', 0, &o);
  platFontFaceExtent(f.get(), 'W', &cx2, &cy);
  EXPECT_EQ(cx, cx2);
}

TEST(FontFace, MonospaceHasEqualAdvances) {
  Face f = Open(nullptr, 11);
  ASSERT_NE(f, nullptr);
  int a = 0, b = 0, cy = 0;
  ASSERT_TRUE(platFontFaceExtent(f.get(), 'i', &a, &cy));
  ASSERT_TRUE(platFontFaceExtent(f.get(), 'W', &b, &cy));
  EXPECT_EQ(a, b);
}

}  // namespace

// Holding fonts: slots, references and release (records without display lists).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "gw/font.h"

namespace {

// Checks when a font slot takes a reference, when it refuses or exchanges a font, and when a
// record is freed. NewFont makes zeroed records with no references and no display lists, and the
// tests open no window. Each record must be ended once, by dropping the slot that holds the last
// reference or by releasing the record directly. The last test turns to the default font source,
// which is shared by the whole process.
gwFont* NewFont(gwWindow* owner) {
  gwFont* f = static_cast<gwFont*>(calloc(1, sizeof(gwFont)));
  f->owner = owner;
  f->type = kFontTypeBitmap;
  return f;
}

// Stand-ins for two owner windows: only their addresses matter here.
gwWindow* const kWindowA = reinterpret_cast<gwWindow*>(0x1000);
gwWindow* const kWindowB = reinterpret_cast<gwWindow*>(0x2000);

TEST(FontHolding, AssignTakesAReferenceOnlyForAnEmptySlot) {
  gwFont* slot = nullptr;
  gwFont* f = NewFont(kWindowA);
  gwFontAssign(&slot, nullptr);
  EXPECT_EQ(slot, nullptr);
  gwFontAssign(&slot, f);
  EXPECT_EQ(slot, f);
  EXPECT_EQ(f->refCount, 1);
  gwFontAssign(&slot, f);  // same font again: nothing changes
  EXPECT_EQ(f->refCount, 1);
  // A plain pointer copy that takes no reference, so the single drop below is enough.
  gwFont* other = slot;
  gwFontAssign(&other, f);
  EXPECT_EQ(f->refCount, 1);
  gwFontDrop(&slot);
  EXPECT_EQ(slot, nullptr);
}

TEST(FontHolding, ReplaceKeepsFontsOfOtherWindows) {
  gwFont* a = NewFont(kWindowA);
  gwFont* b = NewFont(kWindowB);
  gwFont* a2 = NewFont(kWindowA);
  gwFont* slot = nullptr;
  gwFontAssign(&slot, a);
  // A result of 1 means the slot kept its font; the exchange further down returns 0.
  EXPECT_EQ(gwFontReplace(&slot, a), 1);
  EXPECT_EQ(gwFontReplace(&slot, b), 1);  // belongs to another window
  EXPECT_EQ(slot, a);
  EXPECT_EQ(b->refCount, 0);
  // Raises the count to 2. Without this the replacement would free a, and reading its count
  // afterwards would touch freed memory.
  a->refCount++;  // a second holder keeps a alive through the replacement
  EXPECT_EQ(gwFontReplace(&slot, a2), 0);
  EXPECT_EQ(slot, a2);
  EXPECT_EQ(a2->refCount, 1);
  EXPECT_EQ(a->refCount, 1);
  gwFontDrop(&slot);
  gwFontRelease(a);
  gwFontRelease(b);
}

TEST(FontHolding, ReleaseCountsDownThenFreesWithParameters) {
  gwFont* f = NewFont(kWindowA);
  f->faceName = strdup("DejaVu Sans");
  f->params = static_cast<gwFontParams*>(calloc(1, sizeof(gwFontParams)));
  f->refCount = 3;
  gwFontRelease(f);
  EXPECT_EQ(f->refCount, 2);
  gwFontRelease(f);
  EXPECT_EQ(f->refCount, 1);
  gwFontRelease(f);  // freed with its name and parameters (the sanitizers watch)
  gwFontRelease(nullptr);
}

TEST(FontHolding, ResetKeepsTheParameterRecord) {
  gwFont* f = NewFont(kWindowA);
  f->faceName = strdup("x");
  f->params = static_cast<gwFontParams*>(calloc(1, sizeof(gwFontParams)));
  f->params->height = -12;
  f->source = kStockAnsiVar;
  gwFontParams* params = f->params;
  gwFontReset(f);
  EXPECT_EQ(f->params, params);
  EXPECT_EQ(f->params->height, 0);
  EXPECT_EQ(f->faceName, nullptr);
  EXPECT_EQ(f->type, kFontTypeNone);
  EXPECT_EQ(f->source, 0);
  EXPECT_EQ(f->owner, nullptr);
  gwFontRelease(f);
}

TEST(FontHolding, DefaultSourceAcceptsOnlyKnownSourcesAndValidRecords) {
  // The default outlives this test, so it is put back at the end.
  const gwFontSource before = gwDefaultFontSource();
  gwGlyphFont broken = gwGlyphFontLarge;
  broken.tag = 0;
  struct Case {
    gwFontSource source;
    int accepted;
    gwFontSource after;
  };
  // A source is one integer that holds either a small id or the address of a glyph font record.
  const gwFontSource large = reinterpret_cast<gwFontSource>(&gwGlyphFontLarge);
  const gwFontSource small = reinterpret_cast<gwFontSource>(gwGlyphFontSmall());
  // The order matters: a refused source leaves the default alone, so the last four cases expect
  // the 17 set before them.
  const Case cases[] = {
      {kStockAnsiVar, 1, kStockAnsiVar},
      {0, 1, kStockDefaultGui},
      {1, 1, small},
      {large, 1, large},
      {kFontSourceFace, 1, kFontSourceFace},
      {10, 1, 10},
      {17, 1, 17},
      {18, 0, 17},
      {5, 0, 17},
      {-2, 0, 17},
      {reinterpret_cast<gwFontSource>(&broken), 0, 17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gwSetDefaultFontSource(c.source), c.accepted) << c.source;
    EXPECT_EQ(gwDefaultFontSource(), c.after) << c.source;
  }
  gwSetDefaultFontSource(before);
}

}  // namespace

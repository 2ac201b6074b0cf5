// Widget model without a display: descriptor normalisation, colour words, sizes and cells from
// kind size records, the theme's kind table, the list helpers and placing widgets in layout
// groups.
#include <gtest/gtest.h>

#include "gw/layout.h"
#include "gw/list.h"
#include "gw/render.h"
#include "gw/theme.h"
#include "gw/widget.h"
#include "gw/widget_internal.h"

namespace {

// ---- Normalisation -------------------------------------------------------------------------

struct FlagCase {
  uint32_t in, out;
};
// Each axis keeps one anchor bit, the lowest given: 0x4000, 0x8000 or 0x10000 across, 0x20000,
// 0x40000 or 0x80000 down. 0x94000 therefore loses 0x10000 and becomes 0x84000. A missing axis is
// filled in when the other one is given.
const FlagCase kFlagCases[] = {
    {0, 0},                                   // no anchor stays without anchor
    {0x4000, 0x24000},                        // horizontal alone: top added
    {0x80000, 0x84000},                       // vertical alone: left added
    {0x10000 | 0x4000 | 0x80000, 0x84000},    // two horizontal bits: the first stays
    {0x8000 | 0x40000 | 0x20000, 0x28000},    // two vertical bits: the first stays
    {0x24000 | 0xF00000, 0xF24000},           // frame sides kept
    {0x24000 | 0x3000000, 0x1024000},         // momentary wins over sticky
    {0x24000 | 0x7FF, 0x24000},               // low bits dropped
    {0x24000 | 0x70000800, 0x70024800},       // behaviour bits kept
};

TEST(WidgetNormalise, PlacementFlags) {
  for (const FlagCase& c : kFlagCases) EXPECT_EQ(gwNormaliseFlags(c.in), c.out) << std::hex << c.in;
}

// The alignment bits follow other rules here. The default 0x44000 is for an empty word; 0x3 and
// 0x4000 get nothing added. Vertically 0x40000 beats 0x20000, the reverse of the placement flags,
// so 0x64000 becomes 0x44000.
const FlagCase kStyleCases[] = {
    {0, 0x44000},                 // nothing known: left, vertically centred
    {0x3, 0x3},                   // clip with ellipsis
    {0x2 | 0x4000, 0x4000},       // ellipsis without clip dropped
    {0xC | 0x4000, 0x4004},       // widen before size
    {0x8 | 0x8000, 0x8008},       // size to caption, centred
    {0x4000 | 0x10000, 0x4000},   // one horizontal alignment
    {0x40000 | 0x20000 | 0x4000, 0x44000},  // centred vertically wins
    {0x300 | 0x4000, 0x4100},     // glyph height before ink height
    {0x801, 0x801},               // editable field
};

TEST(WidgetNormalise, Style) {
  for (const FlagCase& c : kStyleCases) EXPECT_EQ(gwNormaliseStyle(c.in), c.out) << std::hex << c.in;
}

TEST(WidgetNormalise, BadDescriptorsAndNullDescriptor) {
  gwWgtBuild b;
  gwWgtDesc d{};
  // Kind 37 is accepted with type 1 in the next test, so the type is what fails here. A null
  // descriptor further down is no error: it builds a kind 2 box with its toggle action.
  d.type = 2;
  d.kind = 37;
  EXPECT_FALSE(gwWgtNormalise(nullptr, &d, 0, &b));
  d.type = 1;
  d.kind = 0;
  EXPECT_FALSE(gwWgtNormalise(nullptr, &d, 0, &b)) << "kind 0 needs a draw routine";
  ASSERT_TRUE(gwWgtNormalise(nullptr, nullptr, 0, &b));
  EXPECT_EQ(b.desc.kind, 2);
  EXPECT_EQ(b.desc.onAction, gwToggleBoxAction);
}

TEST(WidgetNormalise, AnchorFromStateOrGiven) {
  gwWgtBuild b;
  gwWgtDesc d{};
  d.type = 1;
  d.kind = 37;
  d.flags = GW_FLAG_ANCHOR_FROM_STATE;
  ASSERT_TRUE(gwWgtNormalise(nullptr, &d, 0, &b));
  EXPECT_EQ(b.desc.flags & GW_ANCHOR_MASK, 0x24000u) << "default insertion anchor";
  d.flags = GW_ANCHOR_RIGHT | GW_ANCHOR_BOTTOM;
  ASSERT_TRUE(gwWgtNormalise(nullptr, &d, 0, &b));
  EXPECT_EQ(b.desc.flags & GW_ANCHOR_MASK, 0x90000u) << "a given anchor stays";
  // With both flags set, clearing wins over the state's default and the widget ends up without an
  // anchor.
  d.flags = GW_FLAG_ANCHOR_CLEAR | GW_FLAG_ANCHOR_FROM_STATE;
  ASSERT_TRUE(gwWgtNormalise(nullptr, &d, 0, &b));
  EXPECT_EQ(b.desc.flags & GW_ANCHOR_MASK, 0u);
}

// ---- Colours -------------------------------------------------------------------------------

gwWindow PaletteWindow() {
  gwWindow w{};
  for (int i = 0; i < 15; i++) w.palette[i] = gwThemeDefault()->colors->palette[i];
  return w;
}

struct ColorCase {
  const char* what;
  uint32_t word, resolved;
};

TEST(WidgetColor, BodyColourResolution) {
  gwWindow w = PaletteWindow();
  // The top byte picks the source: 0x34 is slot 3 with shade 4, and 0x0F is relative with slot 0
  // standing for 7. Slot 7 works out as 0x625A5A, so the default delta of 8 gives 0x6A6262. A
  // delta channel has its sign in the top bit: 0x90 is minus 0x10 and takes 0x62 to 0x52, while
  // the zero channels stay.
  const ColorCase cases[] = {
      {"literal", 0x04212429, 0x04212429},
      {"palette 3, shade 4", 0x34000000, 0x347F7C7E},
      {"palette 10, shade 2", 0xA2000000, 0xA200407F},
      {"relative to slot 7 by default delta 8", 0x0F000000, 0x7F6A6262},
      {"relative to slot 7 by 0x10", 0x0F101010, 0x7F726A6A},
      {"relative, subtracting, slot 9", 0x9E080808, 0x9E342C2C},
      {"relative with negative delta", 0x0F900000, 0x7F525A5A},
  };
  for (const ColorCase& c : cases) EXPECT_EQ(gwColorResolveBody(&w, c.word), c.resolved) << c.what;
}

TEST(WidgetColor, SecondColourRelativeToBody) {
  // Channels stop at 0x7F: 0x73 + 0x1A would be 0x8D.
  EXPECT_EQ(gwColorResolveSecond(0x047D7373, 0x0F1A1A1A) & GW_COLOR_RGB_MASK, 0x7F7F7Fu);
  EXPECT_EQ(gwColorResolveSecond(0x04101010, 0x0F000000) & GW_COLOR_RGB_MASK, 0x2A2A2Au) << "default +26";
  EXPECT_EQ(gwColorResolveSecond(0x04101010, 0x04202020), 0x04202020u) << "literal stays";
  // gwColorAdjust has no default: a word that is not relative, or has no delta, returns the first
  // colour unchanged. In the subtraction 0x10 - 0x20 stops at 0 and 0x10 - 5 gives 0x0B, and the
  // top byte comes from the second word.
  EXPECT_EQ(gwColorAdjust(0x04101010, 0x04202020), 0x04101010u) << "not relative";
  EXPECT_EQ(gwColorAdjust(0x04101010, 0x0E000000), 0x04101010u) << "no delta";
  EXPECT_EQ(gwColorAdjust(0x04101010, 0x0E200505), 0x0E000B0Bu) << "subtract, clamped at 0";
}

TEST(WidgetColor, SchemeAndShadeSet) {
  gwWindow w = PaletteWindow();
  gwThemeApply(&w);  // no live window: offsets and palette only
  // For the base channel 0x56, entry 0 is 0x2B + 4 = 0x2F, and entry 9 is 0x56 + 50 = 0x88,
  // clamped to 0x7F. The base's top byte is not stored.
  gwWindowSetSchemeColor(&w, 0x04564C4C);
  EXPECT_EQ(w.scheme[4], 0x564C4Cu);
  EXPECT_EQ(w.scheme[0], 0x2F2A2Au) << "half + 4";
  EXPECT_EQ(w.scheme[9], 0x7F7E7Eu) << "base + 50, clamped";
  EXPECT_EQ(w.scheme[10], 0u) << "contrast of a base whose channels are all above 64";
  // Entries 7 and 9 depend on the spread of the channels, here 98 and 90. Entry 7 is 98 + 5 * 9 =
  // 143, clamped to 0x7F, and 90 + 5 = 0x5F. Entry 9 is 1 * 10 and 9 * 10, so the strongest
  // channel becomes the weakest.
  gwShadeSetBase(&w, 0x04625A5A);
  EXPECT_EQ(w.shades[0], 0x312929u) << "base - 49";
  EXPECT_EQ(w.shades[4], 0x625A5Au);
  EXPECT_EQ(w.shades[6], 0x6E6666u) << "base + 12";
  EXPECT_EQ(w.shades[7], 0x7F5F5Fu) << "c + 5 (c - min + 1)";
  EXPECT_EQ(w.shades[8], 0u) << "contrast of a light base";
  EXPECT_EQ(w.shades[9], 0x0A5A5Au) << "(max - c + 1) * 10";
}

// ---- Sizes and cells -----------------------------------------------------------------------

gwKindSize SizeRecord(float dw, float dh, float pad) {
  // The initialiser goes by position, so a change in the field order of gwKindSize must be
  // followed here. One pad value serves both axes.
  return gwKindSize{0, 0, 0, 0, 1, 1, pad, pad, dw, dh, {0x44000, 0, 0}};
}

// A descriptor size of -1 means not given; negative defaults are rules for deriving the size, not
// lengths.
struct SizeCase {
  const char* what;
  float defW, defH, pad;
  float width, height;  // descriptor
  uint32_t frames;
  float outW, outH, cellW, cellH;
};

TEST(WidgetSize, DefaultsPaddingAndFrameSides) {
  gwWgt parent{};
  parent.width = 40;
  parent.height = 30;
  // By the numbers, a cell is the size plus the padding plus one pixel for each framed side: 10 +
  // 2 + 2 = 14 with two sides, 10 + 2 + 1 = 13 with one. Frames leave the size itself alone.
  const SizeCase cases[] = {
      {"kind default", 56, 14, 2, -1, -1, 0, 56, 14, 58, 16},
      {"descriptor size wins over a fixed default", 56, 14, 2, 20, 10, 0, 20, 10, 22, 12},
      {"automatic: 1 until the caption sizes it", -1, -1, 2, -1, -1, 0, 1, 1, 3, 3},
      {"-2: height equal to width", 12, -2, 0, -1, -1, 0, 12, 12, 12, 12},
      {"-3: width equal to height", -3, 9, 0, -1, -1, 0, 9, 9, 9, 9},
      {"-5: the parent's size", -5, -5, 0, -1, -1, 0, 40, 30, 40, 30},
      {"no padding, all frame sides: one pixel a side", 12, 12, 0, -1, -1, 0xF00000, 12, 12, 14, 14},
      {"no padding, left side only", 12, 12, 0, -1, -1, GW_FRAME_LEFT, 12, 12, 13, 12},
      {"padding, both sides of an axis: no border removed", 10, 10, 2, -1, -1, 0xF00000, 10, 10, 14, 14},
      {"padding, one side: the border removed once", 10, 10, 2, -1, -1, GW_FRAME_TOP, 10, 10, 12, 13},
  };
  for (const SizeCase& c : cases) {
    const gwKindSize s = SizeRecord(c.defW, c.defH, c.pad);
    gwWgtDesc d{};
    d.width = c.width;
    d.height = c.height;
    d.flags = c.frames;
    d.style = 0x44000;
    gwWgtSizeFromKind(&s, &parent, &d);
    EXPECT_EQ(d.width, c.outW) << c.what;
    EXPECT_EQ(d.height, c.outH) << c.what;
    EXPECT_EQ(d.cellWidth, c.cellW) << c.what;
    EXPECT_EQ(d.cellHeight, c.cellH) << c.what;
  }
}

TEST(WidgetSize, CaptionDefaultsOffsetAndGivenCell) {
  gwKindSize s = SizeRecord(10, 14, 2);
  // The margin of 18 exceeds the default width of 10, so the width becomes 18 + 1 = 19. No size
  // here is -5, so the parent can be null.
  s.caption = {0x44010, 18, 3};
  s.offsetX = 4;
  gwWgtDesc d{};
  d.width = d.height = -1;
  gwWgtSizeFromKind(&s, nullptr, &d);
  EXPECT_EQ(d.style & 0xFC3F0, 0x44010u);
  EXPECT_EQ(d.textDx, 18);
  EXPECT_EQ(d.textDy, 3);
  EXPECT_EQ(d.width, 19) << "a margin wider than the widget widens it to margin + 1";
  EXPECT_EQ(d.dx, 4);
  gwWgtDesc locked{};
  locked.width = 30;
  locked.height = -1;
  // With these flags neither margin of the record is taken, so nothing widens the given 30.
  locked.style = GW_WSTYLE_NO_MARGINS | GW_WSTYLE_NO_KIND_DY | 0x4000;
  locked.cellWidth = 50;
  gwWgtSizeFromKind(&s, nullptr, &locked);
  EXPECT_EQ(locked.textDx, 0);
  EXPECT_EQ(locked.textDy, 0);
  EXPECT_EQ(locked.cellWidth, 50) << "a given cell at least the size is kept";
}

// ---- Kind table ----------------------------------------------------------------------------

struct KindCase {
  int32_t kind;
  float width, height;
  uint32_t color;
  gwWgtDrawFn draw;
  bool interactive, composite;
};

TEST(WidgetKinds, DefaultTheme) {
  const KindCase cases[] = {
      {2, 12, 12, 0x04564C4C, gwWgtDrawToggleBox, false, false},
      {3, -1, 18, 0x04212429, gwWgtDrawLabel, false, false},
      {6, -1, 14, 0x047F7C7E, gwWgtDrawValueField, true, false},
      {12, 14, -1, 0x04564C4C, gwWgtDrawHeaderH, false, false},
      {14, -1, -1, 0x04564C4C, gwWgtDrawFrame, false, false},
      {36, 56, 14, 0x04625A5A, gwWgtDrawButton, true, false},
      {44, 56, 14, 0x04625A5A, gwWgtDrawToggle, true, false},
      {49, -1, 14, 0x04625A5A, gwWgtDrawBarButton, true, false},
      {56, 56, 14, 0x04625A5A, gwWgtDrawBarToggle, true, false},
      {60, 7, -1, 0x04564C4C, gwWgtDrawSliderV, true, true},
      {65, -1, 7, 0x04564C4C, gwWgtDrawSliderH, true, true},
  };
  const gwTheme* t = gwThemeDefault();
  EXPECT_STREQ(t->name, "Default");
  for (const KindCase& c : cases) {
    const gwKindDef* k = gwThemeKind(t, c.kind);
    // An unknown kind gives a null pointer, as 13 and 66 do below, so the test must stop before
    // the fields are read.
    ASSERT_NE(k, nullptr) << c.kind;
    EXPECT_EQ(k->size->defaultWidth, c.width) << c.kind;
    EXPECT_EQ(k->size->defaultHeight, c.height) << c.kind;
    EXPECT_EQ(k->colorAlt, c.color) << c.kind;
    EXPECT_EQ(k->drawFn, c.draw) << c.kind;
    // The input block is tested for null before it is read. A composite kind is a chain through
    // next; the second definitions of kinds 60 and 63 are checked below.
    EXPECT_EQ(k->inputBlock != nullptr && k->inputBlock->interactive, c.interactive) << c.kind;
    EXPECT_EQ(k->next != nullptr, c.composite) << c.kind;
  }
  EXPECT_EQ(gwThemeKind(t, 13), nullptr);
  EXPECT_EQ(gwThemeKind(t, 66), nullptr);
  EXPECT_EQ(gwThemeKind(t, 60)->next->size->offsetY, 3);
  EXPECT_EQ(gwThemeKind(t, 63)->next->inputBlock->eventMask, GW_EVENT_DRAG_X);
  EXPECT_EQ(gwThemeKind(t, 6)->handlers->cursor, GW_CURSOR_IBEAM);
  EXPECT_EQ(gwThemeKind(t, 4)->size->padX, 0) << "kinds 2 to 5 have no padding";
  EXPECT_EQ(gwThemeKind(t, 7)->size->padX, 2);
}

// ---- Lists ---------------------------------------------------------------------------------

int CountNodes(gwListNode* n) {
  int count = 0;
  for (; n; n = n->next) count++;
  return count;
}

TEST(WidgetLists, QueueReusesItsNodes) {
  gwListNode* queue = nullptr;
  int items[5];
  for (int& i : items) ListAddData(&queue, &i);
  EXPECT_EQ(CountNodes(queue), 5);
  // Clearing empties the data pointers but keeps the nodes, so a search for null finds the head as
  // the first free node. Later adds fill the free nodes in order, so a walk over the queue must
  // stop at the first null data, not at the end of the chain.
  gwListQueueClear(queue);
  EXPECT_EQ(gwListFind(queue, nullptr), queue);
  ListAddData(&queue, &items[3]);
  ListAddData(&queue, &items[1]);
  EXPECT_EQ(CountNodes(queue), 5) << "no node allocated";
  EXPECT_EQ(queue->data, &items[3]);
  EXPECT_EQ(queue->next->data, &items[1]);
  EXPECT_EQ(queue->next->next->data, nullptr) << "the entries end at the first free node";
  gwListFree(&queue);
  EXPECT_EQ(queue, nullptr);
}

TEST(WidgetLists, AppendAndTwoEnded) {
  gwListNode* list = nullptr;
  int a, b;
  ListAppendData(&list, &a);
  ListAppendData(&list, &b);
  EXPECT_EQ(gwListLast(list)->data, &b);
  EXPECT_EQ(gwListLast(list)->prev->data, &a);
  gwListFree(&list);
  gwList2 two{};
  // Despite the name, items go on at the tail: after a and b the head is still a.
  ListBeginAppendData(&two, &a);
  ListBeginAppendData(&two, &b);
  EXPECT_EQ(two.head->data, &a);
  EXPECT_EQ(two.tail->data, &b);
  gwList2Free(&two);
  EXPECT_EQ(two.tail, nullptr);
}

// ---- Layout --------------------------------------------------------------------------------

struct LayoutFixture : ::testing::Test {
  gwLayoutRoot* root = nullptr;
  // The layout links to these widgets by pointer, so they must outlive it; TearDown frees the root
  // while they still exist. A widget also carries its own link to the next in its group, so each
  // test adds an index once.
  gwWgt cells[6] = {};
  void SetUp() override { root = __layoutCreate(nullptr, 0, 0); }
  void TearDown() override { gwLayoutFree(root, 1); }
  gwWgt* Cell(int i, float w, float h, uint32_t flags = 0x24000) {
    cells[i].cellWidth = cells[i].width = w;
    cells[i].cellHeight = cells[i].height = h;
    cells[i].flags = flags;
    return &cells[i];
  }
};

TEST_F(LayoutFixture, ColumnFlowWithGapTwo) {
  gwGroup* g = gwLayoutGroupFor(root, 0x24000, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->flow, 10u);
  g->lineFlags = GW_LINE_ACROSS_CENTRE;
  // The origin is set before adding because it goes straight into the coordinates: 7, then 7 + 18
  // + 2 = 27, then 27 + 1 + 2 = 30. The content height, 18 + 2 + 1 + 2 + 18 = 41, leaves it out.
  g->x = 5;
  g->y = 7;
  EXPECT_EQ(__gwGrpAddGliph(g, Cell(0, 30, 18)), 1);
  EXPECT_EQ(__gwGrpAddGliph(g, Cell(1, 30, 1)), 1);
  EXPECT_EQ(__gwGrpAddGliph(g, Cell(2, 30, 18)), 1);
  EXPECT_EQ(cells[0].y, 7);
  EXPECT_EQ(cells[1].y, 27);
  EXPECT_EQ(cells[2].y, 30);
  EXPECT_EQ(g->contentHeight, 41);
  EXPECT_EQ(cells[2].layoutItem, g->openLine);
  EXPECT_EQ(cells[0].nextInGroup, &cells[1]);
}

TEST_F(LayoutFixture, NarrowWidgetCentredInColumn) {
  gwGroup* g = gwLayoutGroupFor(root, 0x24000, 1);
  g->lineFlags = GW_LINE_ACROSS_CENTRE;
  __gwGrpAddGliph(g, Cell(0, 40, 10));
  __gwGrpAddGliph(g, Cell(1, 19, 10));
  EXPECT_EQ(cells[1].x, 10) << "floor((40 - 19) / 2)";
  // Each add realigns the open column. At width 50 the earlier two move to (50 - 40) / 2 = 5 and
  // floor((50 - 19) / 2) = 15.
  __gwGrpAddGliph(g, Cell(2, 50, 10));
  EXPECT_EQ(cells[0].x, 5) << "a wider widget moves the earlier ones";
  EXPECT_EQ(cells[1].x, 15);
  // Closes the column; without this the next widget would be centred below the others instead of
  // starting at 50 + 2 = 52.
  gwLineEnd(g);
  __gwGrpAddGliph(g, Cell(3, 10, 10));
  EXPECT_EQ(cells[3].x, 52) << "next column to the right after gap 2";
}

TEST_F(LayoutFixture, CornersAndRowsWithLimit) {
  EXPECT_EQ(gwLayoutCorner(0x28000), -1) << "centre anchor";
  EXPECT_EQ(gwLayoutCorner(0x44000), -1) << "middle anchor";
  EXPECT_EQ(gwLayoutCorner(0x90000), GW_CORNER_BOTTOM_RIGHT);
  EXPECT_EQ(gwLayoutGroupFor(root, 0x28000, 1), nullptr);
  // This second layout is not the fixture's root, so the test frees it itself.
  gwLayoutRoot* child = __layoutCreate(nullptr, 1, 0);
  gwGroup* g = gwLayoutGroupFor(child, 0x24000, 1);
  EXPECT_EQ(g->flow, 17u);
  EXPECT_EQ(g->gapX, 0);
  g->limitWidth = 30;
  EXPECT_EQ(__gwGrpAddGliph(g, Cell(0, 20, 10)), 1);
  // A return of 0 reports an overflow, not a refusal: 20 + 12 = 32 passes the limit of 30, yet the
  // widget gets its x and the content width is held at 30.
  EXPECT_EQ(__gwGrpAddGliph(g, Cell(1, 12, 10)), 0) << "beyond the parent's cell";
  EXPECT_EQ(cells[1].x, 20);
  EXPECT_EQ(g->contentWidth, 30);
  gwLayoutFree(child, 1);
}

TEST_F(LayoutFixture, FinishAlignsLinesAndSetsExtent) {
  gwGroup* g = gwLayoutGroupFor(root, 0x24000, 1);
  g->flow = gwFlowNormalise(0x11);
  g->lineFlags = GW_LINE_FAR | GW_LINE_ACROSS_CENTRE;
  __gwGrpAddGliph(g, Cell(0, 40, 10));
  __gwGrpAddGliph(g, Cell(1, 40, 10));
  gwLineEnd(g);
  __gwGrpAddGliph(g, Cell(2, 20, 10));
  EXPECT_EQ(cells[2].y, 12);
  // Moving a line to the far end needs the final content width, 40 + 2 + 40 = 82, so it happens
  // here: 82 - 20 = 62.
  gwLayoutFinish(root);
  EXPECT_EQ(cells[2].x, 62) << "far end of the content width 82";
  EXPECT_EQ(g->extentWidth, 82);
  EXPECT_EQ(g->extentHeight, 22);
  EXPECT_TRUE(g->finished);
}

TEST_F(LayoutFixture, FarEdgeGroupMovesToItsLimitAndStacksFromTheBottom) {
  gwGroup* g = gwLayoutGroupFor(root, 0x84000, 1);
  g->flow = gwFlowNormalise(0x11 | GW_FLOW_FAR_EDGE);
  g->lineFlags = 0;
  g->limitWidth = 200;
  g->limitHeight = 100;
  __gwGrpAddGliph(g, Cell(0, 30, 10, 0x84000));
  gwLineEnd(g);
  __gwGrpAddGliph(g, Cell(1, 30, 10, 0x84000));
  // Until the group is finished, its lines count down from the top. Finishing moves the group by
  // 100 - 22 = 78 and turns the stacking round: the first line ends at 100 and the second sits
  // above it, after the gap.
  EXPECT_EQ(cells[1].y, 12);
  gwGroupFinish(g);
  EXPECT_EQ(g->y, 78) << "moved by the room left below the limit";
  EXPECT_EQ(cells[0].y, 90) << "the first line ends at the far edge";
  EXPECT_EQ(cells[1].y, 78);
  EXPECT_EQ(g->extentHeight, 22);
}

struct FlowCase {
  uint32_t in, out;
};
TEST(LayoutFlow, Normalisation) {
  // The results pair one of 1, 2 or 4 with one second bit. 0x29 keeps 0x20 and loses 0x8, which
  // 0xA keeps because nothing competes with it there. The high bit 0x400000 passes through.
  const FlowCase cases[] = {{0x11, 17}, {0x1 | 0x20 | 0x8, 0x21}, {0xA, 10}, {0x2 | 0x80, 0x82},
                            {0xC, 12}, {0x4 | 0x10, 0x14}, {0x11 | 0x400000, 0x400011}};
  for (const FlowCase& c : cases) EXPECT_EQ(gwFlowNormalise(c.in), c.out) << std::hex << c.in;
}

TEST(LayoutFlow, LineFlagsFromAddFlags) {
  // 0x8000 is the default for an empty word. Of competing flags one wins, and it is not the lowest
  // each time: 0x600 gives 0x200, but 0x1800 gives 0x1000. 0x3000 is no conflict and stays whole.
  const FlowCase cases[] = {{0, 0x8000},        {0x200, 0x200},   {0x600, 0x200}, {0x400, 0x400},
                            {0x100, 0x100},     {0x4000, 0x4000}, {0xC000, 0x8000}, {0x1800, 0x1000},
                            {0x800, 0x800 | 0}, {0x3000, 0x3000}};
  for (const FlowCase& c : cases) EXPECT_EQ(gwLineFlags(c.in, 0x8000), c.out) << std::hex << c.in;
}

}  // namespace

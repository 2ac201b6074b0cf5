// Widgets in a real toolkit window: gWgtAdd (toggle boxes, composites, captions, frame flags,
// colours), callbacks and hot keys, layout in the window, panels, release, and the redraw queue
// with its swaps counted.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "gw/draw_vertex.h"
#include "gw/font.h"
#include "gw/glcontext.h"
#include "gw/layout.h"
#include "gw/list.h"
#include "gw/redraw.h"
#include "gw/text_measure.h"
#include "gw/widget.h"
#include "tests/gw/gui/window_fixture.h"
#include "tests/programs/window_pixels.h"

namespace {

using gwtest::PumpUntil;

// Adds widgets to a real window and checks the records the toolkit fills in: sizes, text
// positions, links, colours, callbacks and redraw state. Desc supplies a minimal valid descriptor,
// with -1 sizes and no colours unless a test sets them, and Widgets::Add passes it to gWgtAdd.
// Tests that draw call Show first, since a window may not be drawn while its state bits forbid it.
// The redraw tests replace the draw routine and the buffer swap with recorders, so order and
// number can be compared; those recorders are globals and are reset before use.
gwWgtDesc Desc(int32_t kind, const char* text = nullptr, float width = -1, float height = -1) {
  gwWgtDesc d{};
  d.type = 1;
  d.kind = kind;
  d.flags = GW_FLAG_ANCHOR_FROM_STATE;
  d.width = width;
  d.height = height;
  d.color = d.color2 = kGwNoColor;
  d.text = text;
  return d;
}

// Each test starts with an open window that has a font, because caption sizes and positions are
// computed from that font's figures.
struct Widgets : gwtest::Toolkit {
  gwWindow* win = nullptr;
  void SetUp() override {
    gwtest::Toolkit::SetUp();
    win = Open();
    ASSERT_NE(win, nullptr);
    ASSERT_NE(win->font, nullptr);
  }
  // Shows the window and waits until it may be drawn.
  void Show() {
    // An ASSERT in a helper leaves only the helper: the test goes on with the failure recorded.
    ASSERT_EQ(gwWindowShow(win, "widgets", GW_STYLE_SHOWN), 1);
    ASSERT_TRUE(PumpUntil([&] { return !(win->state & (GW_STATE_NO_DRAW | GW_STATE_HIDDEN)); }));
  }
  gwWgt* Add(const gwWgtDesc& d, gwWgt* parent = nullptr, uint32_t addFlags = 0) {
    return gWgtAdd(win, parent, &d, addFlags);
  }
};

// ---- gWgtAdd -------------------------------------------------------------------------------

TEST_F(Widgets, NullDescriptorAddsToggleBoxThatHidesTheWidgetBeforeIt) {
  gwWgt* field = Add(Desc(6, "00"));
  ASSERT_NE(field, nullptr);
  gwWgt* box = gWgtAdd(win, field, nullptr, 0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->kind, 2);
  EXPECT_EQ(box->width, 12);
  EXPECT_EQ(box->height, 12);
  EXPECT_EQ(box->prevInRow, field);
  // Members point at the head through rowHead, while the head's own rowHead points at the last
  // member, so both ends of the row can be reached from either side.
  EXPECT_EQ(box->rowHead, field);
  EXPECT_EQ(field->rowHead, box) << "a row head points at its last member";
  EXPECT_EQ(win->widgetsHead, field);
  EXPECT_EQ(field->nextRow, nullptr) << "members are not in the window list";
  ASSERT_EQ(box->onAction, gwToggleBoxAction);
  // The callback is called by hand, so no mouse events are needed; it reads pressed and sets the
  // visibility of the widget before the box.
  box->pressed = 1;
  box->onAction(box, box->userData);
  EXPECT_EQ(field->visible, 0);
  box->pressed = 0;
  box->onAction(box, box->userData);
  EXPECT_EQ(field->visible, 1);
}

TEST_F(Widgets, CompositeSliderMakesTwoWidgetsCaptionOnFirst) {
  gwWgt* track = Add(Desc(63, "S", 80));
  ASSERT_NE(track, nullptr);
  // One descriptor yields two widgets: the call returns the track, and the thumb is found only
  // through the row link.
  gwWgt* thumb = track->nextInRow;
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(track->kind, 63);
  EXPECT_STREQ(track->text, "S");
  EXPECT_EQ(thumb->text, nullptr);
  EXPECT_EQ(thumb->rowHead, track);
  EXPECT_EQ(thumb->width, 9);
  EXPECT_EQ(thumb->height, 14);
  EXPECT_EQ(thumb->eventMask & GW_EVENT_DRAG_X, GW_EVENT_DRAG_X);
  EXPECT_EQ(track->height, win->font->figures.lineHeight) << "7, grown to the caption's line";
  EXPECT_EQ(thumb->nextInRow, nullptr);
}

TEST_F(Widgets, BadDescriptorsAddNothing) {
  gwWgtDesc d = Desc(37, "x");
  // Type 0 is refused although kind 37 is a valid kind.
  d.type = 0;
  EXPECT_EQ(Add(d), nullptr);
  d = Desc(13);  // no such kind, no draw routine
  EXPECT_EQ(Add(d), nullptr);
  d = Desc(0);
  EXPECT_EQ(Add(d), nullptr);
  // The descriptor refused just above is accepted once it brings its own draw routine.
  d.drawFn = [](gwWgt*) {};
  gwWgt* own = Add(d);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->width, 15) << "no kind: 15 pixels";
  // As the list head is this widget, the three refused calls left nothing in the window.
  EXPECT_EQ(win->widgetsHead, own);
}

TEST_F(Widgets, CaptionModes) {
  const gwFont* f = win->font;
  const float hello = gwTextWidth(f, "Hello", 0);
  gwWgtDesc d = Desc(37, "Hello");
  // The descriptor gives no width, so the caption alone decides it.
  d.style = GW_WSTYLE_TEXT_SIZE | GW_WSTYLE_ALIGN_LEFT | GW_WSTYLE_VALIGN_CENTRE;
  gwWgt* sized = Add(d);
  EXPECT_EQ(sized->width, hello + 4) << "caption width plus the kind's margin";
  EXPECT_EQ(sized->cellWidth, sized->width + 2);
  EXPECT_EQ(sized->textX, 1 + 4) << "half the padding plus the margin";

  const char* longText = "A caption much wider than its widget";
  d = Desc(37, longText, 40);
  d.style = GW_WSTYLE_TEXT_CLIP | GW_WSTYLE_TEXT_ELLIPSIS | GW_WSTYLE_ALIGN_LEFT;
  gwWgt* cut = Add(d);
  EXPECT_EQ(cut->truncated, 1);
  // The cut must leave some text: a visible length of 0 would also count as truncated.
  EXPECT_GT(cut->visibleLength, 0);
  EXPECT_LT(cut->visibleLength, static_cast<int>(strlen(longText)));
  EXPECT_EQ(cut->width, 40);

  d = Desc(37, longText, 40);
  d.style = GW_WSTYLE_TEXT_WIDEN | GW_WSTYLE_ALIGN_LEFT;
  gwWgt* widened = Add(d);
  // The 40 pixels asked for are only a minimum here; the whole caption stays visible.
  EXPECT_EQ(widened->width, gwTextWidth(f, longText, 0) + 4);
  EXPECT_EQ(widened->visibleLength, static_cast<int>(strlen(longText)));

  d = Desc(37, "Hi", 60);
  d.style = GW_WSTYLE_ALIGN_RIGHT;
  gwWgt* right = Add(d);
  // The cell is 60 + 2 pixels wide. For a caption 10 pixels wide the text would start at 62 - 1 -
  // 10 - 4 = 47 here, and at 4 + 1 + (60 - 10 - 4) / 2 = 28 when centred.
  EXPECT_EQ(right->textX, floorf(right->cellWidth - 1 - gwTextWidth(f, "Hi", 0) - 4));
  d.style = GW_WSTYLE_ALIGN_CENTRE;
  gwWgt* centred = Add(d);
  EXPECT_EQ(centred->textX, floorf(4 + 1 + (60 - gwTextWidth(f, "Hi", 0) - 4) / 2));
  d.style = GW_WSTYLE_ALIGN_LEFT | GW_WSTYLE_VALIGN_FAR;
  gwWgt* far = Add(d);
  // textY is the baseline, so the descent is added to the lower edge of the line.
  EXPECT_EQ(far->textY, floorf(far->height - 1 - f->figures.lineHeight + f->figures.descent));
  d.style = GW_WSTYLE_ALIGN_LEFT;
  gwWgt* near = Add(d);
  EXPECT_EQ(near->textY, floorf(1 + f->figures.descent)) << "no vertical bit: at the origin end";

  // Captions measured by their own glyphs: trimmed width, shifted by the first left bearing.
  d = Desc(37, "Hi", 60);
  d.style = GW_WSTYLE_GLYPH_HEIGHT | GW_WSTYLE_TEXT_SIZE | GW_WSTYLE_ALIGN_LEFT;
  gwWgt* glyphs = Add(d);
  const float bearing = f->metrics[static_cast<unsigned char>('H')].leftBearing;
  EXPECT_EQ(glyphs->width, gwTextWidth(f, "Hi", 1) + 4);
  // Taking the bearing off puts the ink of the H, not its origin, at the margin.
  EXPECT_EQ(glyphs->textX, floorf(1 + 4 - bearing));
  float descent;
  // descent is an output of this call and is used right below; the ink measurement further down
  // overwrites it.
  const float tallest = gwTextGlyphHeight(f, "Hi", &descent);
  EXPECT_EQ(glyphs->textY, floorf(1 + descent));
  d.style = GW_WSTYLE_INK_HEIGHT | GW_WSTYLE_ALIGN_LEFT;
  // A height of 1 is less than any ink, so the final height can only come from the caption.
  d.height = 1;
  gwWgt* ink = Add(d);
  EXPECT_EQ(ink->height, gwTextInkHeight(f, "Hi", &descent)) << "the widget grows to the caption's ink";
  EXPECT_LE(ink->height, tallest + 1);
}

// Only a caption needs the text line: separators, strips and backgrounds keep their height, in
// the widget and in the layout; a captioned or editable widget grows to the line.
TEST_F(Widgets, OnlyCaptionedWidgetsGrowToTheLineHeight) {
  const float line = win->font->figures.lineHeight;
  // If the line were 8 pixels or less, the strip of height 8 below could not show that it was left
  // alone.
  ASSERT_GT(line, 8);
  gwWgt* thin = Add(Desc(11, nullptr, 96, 1));
  gwWgt* below = Add(Desc(11, nullptr, 96, 8));
  gwWgt* labelled = Add(Desc(11, "Hi", 96, 1));
  // This field has no caption; being editable is enough to make it grow.
  gwWgtDesc d = Desc(6, nullptr, 40, 1);
  d.style = GW_WSTYLE_EDITABLE | GW_WSTYLE_ALIGN_LEFT;
  gwWgt* field = Add(d);
  EXPECT_EQ(thin->height, 1);
  EXPECT_EQ(below->height, 8);
  // The gap is measured from the thin cell, so a layout that reserved a full text line would put
  // this widget lower.
  EXPECT_EQ(below->y, thin->y + thin->cellHeight + 2) << "laid out by the height it kept";
  EXPECT_EQ(labelled->height, line);
  EXPECT_EQ(field->height, line);
  Show();
  EXPECT_EQ(thin->height, 1) << "showing the window places the captions again";
}

TEST_F(Widgets, FrameSidesWidenCells) {
  gwWgt* plain = Add(Desc(37, nullptr, 30, 14));
  gwWgt* label = Add(Desc(3, nullptr, 30, 16));
  // Flags set on the window pass to widgets added afterwards, so the order of set, add and clear
  // matters. The framed widget becomes 30 + 2 padding + 2 frame = 34 wide, while those added
  // before the set or after the clear have no frame sides.
  gwSetFlags(win, 0xF00000 | 0x4000);
  gwWgt* framed = Add(Desc(37, nullptr, 30, 14));
  gwWgt* framedLabel = Add(Desc(3, nullptr, 30, 16));
  gwClearFlags(win, 0xF00000);
  gwWgt* cleared = Add(Desc(37, nullptr, 30, 14));
  EXPECT_EQ(plain->cellWidth, 32);
  EXPECT_EQ(framed->cellWidth, 34) << "padded kind: no border removed";
  EXPECT_EQ(framed->flags & GW_FRAME_MASK, 0xF00000u);
  EXPECT_EQ(label->cellWidth, 30);
  EXPECT_EQ(framedLabel->cellWidth, 32) << "no padding: one pixel a side";
  EXPECT_EQ(framedLabel->cellHeight, 18);
  EXPECT_EQ(cleared->flags & GW_FRAME_MASK, 0u);
}

TEST_F(Widgets, ColoursAndSecondColour) {
  gwWgtDesc d = Desc(16);
  d.color = 0x047D7373;
  d.color2 = kGwRelativeLighter26;
  gwWgt* w = Add(d);
  EXPECT_EQ(w->color, 0x047D7373u);
  // The relative colour adds 26 to each channel and stops at 0x7F: 0x73 + 0x1A would be 0x8D.
  EXPECT_EQ(w->color2 & GW_COLOR_RGB_MASK, 0x7F7F7Fu);
  EXPECT_EQ(w->textColor, w->color);
  // The second colour is worked out again from the new first one, 0x10 + 0x1A = 0x2A, and
  // returned.
  const uint32_t second = gwWgtSetColor(w, 0x04101010);
  EXPECT_EQ(w->color, 0x04101010u);
  EXPECT_EQ(second & GW_COLOR_RGB_MASK, 0x2A2A2Au);
  EXPECT_EQ(w->pressedTextColor, second);
  gwWgtResetColor(w);
  EXPECT_EQ(w->color, 0x047D7373u);
  gwWgt* kindColour = Add(Desc(37));
  EXPECT_EQ(kindColour->color, 0x04625A5Au) << "no colour given: the kind's";
  gwWgtDesc p = Desc(16);
  p.color = 0x34000000;  // palette slot 3
  EXPECT_EQ(Add(p)->color & GW_COLOR_RGB_MASK, 0x7F7C7Eu);
}

// ---- Callbacks and hot keys ----------------------------------------------------------------

void First(gwWgt*, void*) {}
// Both callbacks are empty because the test compares their addresses and never needs them to run.
void Second(gwWgt*, void*) {}

TEST_F(Widgets, CallbacksKeepTheFirstAndHotKeysAreStored) {
  gwWgt* label = Add(Desc(3, "Port:"));
  // A label does not react to input until it is given an action, as the next checks show.
  EXPECT_EQ(label->interactive, 0);
  int data = 0;
  EXPECT_EQ(gwWgtSetAction(nullptr, First, &data), nullptr) << "null: the last added";
  EXPECT_EQ(label->interactive, 1);
  // The return value is the action already in place; the refused call also leaves the user data
  // alone.
  EXPECT_EQ(gwWgtSetAction(label, Second, nullptr), First);
  EXPECT_EQ(label->onAction, First);
  EXPECT_EQ(label->userData, &data);
  EXPECT_EQ(gwWgtSetChange(label, Second, nullptr), nullptr);
  EXPECT_EQ(label->onChange, Second);
  gwWgt* button = Add(Desc(49, "Open..."));
  EXPECT_EQ(gwWgtAddHotKey(button, 0xC004F, GW_HOTKEY_PRESS), 1);
  // With a null widget the key goes to the last one added, the button, which then holds two keys.
  EXPECT_EQ(gwWgtAddHotKey(nullptr, 0x300058, GW_HOTKEY_HANDLER), 1);
  EXPECT_EQ(gwWgtAddHotKey(button, 0x1B00, 5), 0) << "unknown type";
  ASSERT_NE(win->hotKeys, nullptr);
  const auto* first = static_cast<const gwHotKey*>(win->hotKeys->data);
  const auto* second = static_cast<const gwHotKey*>(win->hotKeys->next->data);
  EXPECT_EQ(first->key, 0xC004Fu);
  EXPECT_EQ(first->widget, button);
  EXPECT_EQ(second->type, GW_HOTKEY_HANDLER);
  // The widget's own field keeps the latest accepted key; the refused 0x1B00 did not replace it.
  EXPECT_EQ(button->hotKey, 0x300058u);
}

// ---- Layout in the window ------------------------------------------------------------------

TEST_F(Widgets, LayoutInWindow) {
  gwWgt* a = Add(Desc(37, nullptr, 30, 14));
  gwWgt* b = Add(Desc(37, nullptr, 30, 14));
  // With a cell height of 14 + 2 this puts b 18 pixels below a.
  EXPECT_EQ(b->y, a->y + a->cellHeight + 2) << "columns downwards, gap 2";
  // The call returns the direction in force, here the old 10 rather than the requested 17.
  EXPECT_EQ(gwSetGroupFlow(win, 17), 10u);
  EXPECT_EQ(gwGroupFind(win, 0)->flow, 10u) << "a group with lines keeps its direction";
  gwWgtDesc centre = Desc(37, nullptr, 30, 14);
  centre.flags = GW_ANCHOR_CENTRE | GW_ANCHOR_TOP;
  gwWgt* c = Add(centre);
  EXPECT_EQ(c->layoutItem, nullptr) << "the centre anchor is not laid out";
  gwGroupEnd(win);
  gwGroup* g = gwGroupFind(win, 0);
  gwGroup* next = gwGroupNew(win, 0x24000, 1);
  ASSERT_NE(next, g);
  EXPECT_EQ(next->y, g->y + g->contentHeight + g->gapY);
  // With 0 as the last argument a new group is made even though next is still empty; with 1 an
  // empty current group is handed back.
  EXPECT_EQ(gwGroupNew(win, 0x24000, 0), next->next) << "a new group after the last";
  // Reuse looks at the current group, so next has to be selected before the call below.
  gwGroupSelect(next);
  EXPECT_EQ(gwGroupNew(win, 0x24000, 1), next) << "an empty current group is reused";
  gwWgt* inNext = Add(Desc(37, nullptr, 30, 14));
  EXPECT_EQ(inNext->y, next->y);
  Show();
  int32_t w, h;
  ASSERT_EQ(gwWindowExtent(win, 0, &w, &h), 1);
  // The extent ends with next: the empty group after it adds no height. The width is one cell, 30
  // + 2.
  EXPECT_EQ(h, static_cast<int32_t>(next->y + next->extentHeight));
  EXPECT_EQ(w, 32);
}

TEST_F(Widgets, MoveShiftsMembers) {
  gwWgt* field = Add(Desc(6, "00"));
  gwWgt* box = gWgtAdd(win, field, nullptr, 0);
  // The offset is taken before the move, because the head goes to an absolute position and its
  // members must keep their distance from it.
  const float dx = box->x - field->x;
  gwWgtMove(field, 100, 50);
  EXPECT_EQ(field->x, 100);
  EXPECT_EQ(field->drawY, 50);
  EXPECT_EQ(box->x, 100 + dx);
}

// ---- Picking form --------------------------------------------------------------------------

TEST_F(Widgets, EveryKindOnlyFillsItsBoxWhenPicking) {
  const int kinds[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 36, 37, 38,
                       40, 41, 42, 43, 44, 45, 48, 49, 50, 52, 53, 54, 55, 56, 57, 60, 63};
  Show();
  ASSERT_NE(gwGLMakeCurrent(win), 0);
  for (int kind : kinds) {
    gwWgtDesc d = Desc(kind, "Ab", 30, 16);
    d.flags = GW_ANCHOR_CENTRE | GW_ANCHOR_MIDDLE;  // not laid out: placed by hand below
    gwWgt* w = Add(d);
    ASSERT_NE(w, nullptr) << kind;
    gwWgtMove(w, 7, 9);
    // Hot and pressed would change the normal look; in the picking form they must leave no trace.
    w->hot = w->pressed = 1;
    // The projection is chosen from these bits. Anchored left and top, the origin is the top left
    // corner, which matches the image rows read back below.
    w->flags |= GW_ANCHOR_LEFT | GW_ANCHOR_TOP;
    gwGLRowProjection(win, w->flags);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gwDrawColorBytes(255, 255, 255);
    // The flag is set only around the draw call, so that adding the next widget runs in the normal
    // state.
    win->picking = 1;
    w->drawEntry(w);
    win->picking = 0;
    glFinish();
    const std::vector<uint8_t> px = png::ReadWindowRgb(win);  // top row first
    int wrong = 0;
    for (int y = 0; y < win->clientHeight; y++) {
      for (int x = 0; x < win->clientWidth; x++) {
        const bool inBox = x >= 7 && x < 7 + w->cellWidth && y >= 9 && y < 9 + w->cellHeight;
        const uint8_t* p = &px[(static_cast<size_t>(y) * win->clientWidth + x) * 3];
        // The AND is 255 only if all three channels are, and the OR is 0 only for pure black, so a
        // pixel of 255, 255, 254 inside the box counts as wrong.
        wrong += inBox ? (p[0] & p[1] & p[2]) != 255 : (p[0] | p[1] | p[2]) != 0;
      }
    }
    EXPECT_EQ(wrong, 0) << "kind " << kind;
  }
}

// ---- Panels --------------------------------------------------------------------------------

void BuildFull(gwWindow* w, gwPanel* p) {
  // The array must already exist with room for count entries; gwPanelCreate provides it before it
  // calls the builder.
  for (int i = 0; i < p->desc->count; i++) {
    gwWgtDesc d = Desc(37, "b", 20, 14);
    p->widgets[i] = gWgtAdd(w, nullptr, &d, 0);
  }
}
// The second widget is still added to the window; only its slot in the array is emptied, which is
// what makes the creation fail.
void BuildWithHole(gwWindow* w, gwPanel* p) {
  BuildFull(w, p);
  p->widgets[1] = nullptr;
}
int gUpdates = 0;
void CountUpdate(gwWindow*, gwPanel*) { gUpdates++; }

TEST_F(Widgets, PanelFillsItsArrayOrFailsWithoutOne) {
  Show();
  const gwPanelDesc full{BuildFull, CountUpdate, 3, "INPUT"};
  gwPanel panel{};
  gwPanelRequest request{&panel, 7, &full, 10, 20};
  // The counter is shared by the whole program, so it starts from zero here.
  gUpdates = 0;
  ASSERT_EQ(gwPanelCreate(win, &request), 1);
  ASSERT_NE(panel.widgets, nullptr);
  for (int i = 0; i < 3; i++) EXPECT_NE(panel.widgets[i], nullptr);
  EXPECT_EQ(panel.x, 10);
  EXPECT_EQ(panel.y, 20);
  EXPECT_EQ(panel.widgets[0]->x, 10);
  // Three cells of 14 + 2 pixels and the two gaps between them make 52.
  EXPECT_EQ(panel.height, 3 * 16 + 2 * 2);
  EXPECT_EQ(panel.window, win);
  EXPECT_EQ(gwPanelCreate(win, &request), 1);
  EXPECT_EQ(gUpdates, 2) << "the update runs on every call";
  // The array outlives the call and is released here by the panel's owner.
  free(panel.widgets);

  const gwPanelDesc holed{BuildWithHole, nullptr, 3, "OUTPUT"};
  gwPanel broken{};
  gwPanelRequest r2{&broken, 0, &holed, 0, 0};
  // One empty slot fails the whole panel: the result is 0, the array pointer is null again and the
  // log gets one line.
  EXPECT_EQ(gwPanelCreate(win, &r2), 0);
  EXPECT_EQ(broken.widgets, nullptr);
  EXPECT_EQ(gwtest::CountOf(gwtest::ReadLog(), "Can't create wgts"), 1);
}

// ---- Release -------------------------------------------------------------------------------

int gReleased = 0;
// The argument is the user data given with the action, so every call adds the 1 it points to and a
// second release would show as 2.
void Release(void* data) { gReleased += *static_cast<int*>(data); }

TEST_F(Widgets, ReleaseRunsOnceAndDropsTheFont) {
  gwFont* font = win->font;
  const int before = font->refCount;
  gwWgt* w = Add(Desc(37, "x"));
  // Each widget holds its own reference to the font it was added with.
  EXPECT_EQ(font->refCount, before + 1);
  int one = 1;
  gwWgtSetAction(w, First, &one);
  w->releaseFn = Release;
  gReleased = 0;
  gwWindowFree(win);
  EXPECT_EQ(gReleased, 1);
  // The record may already be freed here, so w is passed only as an address to look up.
  EXPECT_EQ(gwWgtValid(w), nullptr) << "checked against live widgets, not by reading the record";
}

// ---- Redraw queue --------------------------------------------------------------------------

std::vector<std::string> gDrawn;
int gSwaps = 0;
// Stands in for a widget's draw routine and notes the caption, which makes the draw order readable
// as a list of names.
void Record(gwWgt* w) { gDrawn.push_back(w->text ? w->text : "?"); }
bool CountSwap(PlatDC dc) {
  // The real swap still runs, so the window behaves as usual while it is counted.
  gSwaps++;
  return platSwapBuffers(dc);
}

struct Redraw : Widgets {
  gwWgt* rows[4] = {};
  void SetUp() override {
    Widgets::SetUp();
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; i++) {
      gwWgtDesc d = Desc(37, names[i], 20, 14);
      d.drawFn = Record;
      rows[i] = Add(d);
    }
    // Row d is the one that may not be drawn by itself; the tests use it to force a full redraw.
    rows[3]->drawAlone = 0;
    Show();
    // Hooked in after Show, and the records cleared, so that the drawing done to show the window
    // is not counted.
    gwGLSys.swapBuffers = CountSwap;
    gDrawn.clear();
    gSwaps = 0;
  }
  void TearDown() override {
    // The swap entry is global; it is restored before the window goes, so later tests do not count
    // through it.
    gwGLSysRestore();
    Widgets::TearDown();
  }
};

TEST_F(Redraw, QueuedRowsFlushInOrderWithOneSwap) {
  // The rows are queued out of window order, so the result c, a, b can only come from the queue.
  gwWgtInvalidate(rows[2], GW_OP_REFRESH);
  gwWgtInvalidate(rows[0], GW_OP_REFRESH);
  gwWgtInvalidate(rows[1], GW_OP_REFRESH);
  EXPECT_EQ(win->redrawState, GW_REDRAW_QUEUED);
  gwWindowFlush(win);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(gSwaps, 1);
  EXPECT_EQ(win->redrawState, GW_REDRAW_NONE);
  // The flush empties the nodes but keeps them linked; a null data pointer in the first one marks
  // an empty queue.
  EXPECT_EQ(win->redrawQueue->data, nullptr);
  gwListNode* nodes = win->redrawQueue;
  gwWgtInvalidate(rows[1], GW_OP_REFRESH);
  gwWgtInvalidate(rows[2], GW_OP_REFRESH);
  EXPECT_EQ(win->redrawQueue, nodes) << "nodes are reused";
}

TEST_F(Redraw, WidgetsThatCannotBeDrawnAloneOrHidingRedrawEverything) {
  // Row a is queued first, so the switch to a full redraw has something to discard; a is then
  // drawn once, with the others.
  gwWgtInvalidate(rows[0], GW_OP_REFRESH);
  gwWgtInvalidate(rows[3], GW_OP_REFRESH);
  EXPECT_EQ(win->redrawState, GW_REDRAW_FULL);
  EXPECT_EQ(win->redrawQueue->data, nullptr) << "the queue is emptied";
  gwWindowFlush(win);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(gSwaps, 1);
  gDrawn.clear();
  // Hiding a row uncovers what lies behind it, so the window is drawn again without b.
  gwWgtInvalidate(rows[1], GW_OP_HIDE);
  EXPECT_EQ(win->redrawState, GW_REDRAW_FULL);
  EXPECT_EQ(gwWindowRedrawPending(win), 1);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(gwWgtInvalidate(rows[1], GW_OP_REFRESH), 0) << "an invisible widget is not refreshed";
  gDrawn.clear();
  // Unlike the queued form, this draws row c at once, without a flush.
  gwWgtRedraw(rows[2], GW_OP_REFRESH);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"c"}));
  // One swap came from the flush above; the two redraws since then add one between them.
  EXPECT_EQ(gSwaps, 2);
}

TEST_F(Redraw, HiddenWindowKeepsNothingPending) {
  gwWindowShowHide(win, 0);
  gwWgtInvalidate(rows[0], GW_OP_REFRESH);
  EXPECT_EQ(win->redrawState, GW_REDRAW_NONE);
  // A queue never created and one whose first node is empty both mean that nothing is waiting.
  EXPECT_TRUE(win->redrawQueue == nullptr || win->redrawQueue->data == nullptr);
}

}  // namespace

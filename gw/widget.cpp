// widget.cpp - gWgtAdd: descriptor normalisation, kind merging, sizes and cells, widget
// creation with its place in the window's lists and layout, and the toggle-box path.
//
// Sections: toolkit state - normalisation - colours - kind merge and sizes - creation -
// gWgtAdd.
#include <math.h>

#include <algorithm>
#include <unordered_set>

#include "Common/clib/aligned_alloc.h"
#include "Common/clib/common_lib.h"
#include "gw/edit.h"
#include "gw/font.h"
#include "gw/kinds.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/render.h"
#include "gw/theme.h"
#include "gw/toolkit.h"
#include "gw/widget_internal.h"

// ---- Toolkit state -------------------------------------------------------------------------

namespace {


// Bounds the loop in AddChain, so a kind list whose next pointers form a ring still ends. Skipped
// records count towards it too.
constexpr int kMaxChain = 1024;
// Side in pixels for a size that neither the descriptor nor a kind size record supplies.
constexpr float kDefaultSide = 15;
constexpr uint32_t kRowPlacement = GW_ADD_BEFORE | GW_ADD_AFTER;

}  // namespace

int gwWgtLiveCount() { return static_cast<int>(gwTk.widgets.live.size()); }

gwInsertion* gwWgtInsertion(gwWindow* window) { return window ? window->insertion : nullptr; }

// The address is looked up in the live set before the record is read, so the test of
// widget->window runs on a record that still exists. Keep this order.
gwWgt* gwWgtValid(gwWgt* widget) {
  if (!widget || !gwTk.widgets.live.count(widget)) return nullptr;
  return gwWindowValid(widget->window) ? widget : nullptr;
}

gwWgt* gwWgtLastAdded() { return gwWgtValid(gwTk.widgets.lastAdded); }

gwFont* gwCurrentFont() { return gwTk.widgets.currentFont; }
void gwSetCurrentFont(gwFont* font) { gwTk.widgets.currentFont = font; }

// ---- Normalisation -------------------------------------------------------------------------

namespace {

// Keeps the first of the bits of mask that are set in value.
uint32_t KeepFirst(uint32_t value, uint32_t mask, const uint32_t* order, int count) {
  // The position in order decides, not the bit value, so callers set the priority by how they list
  // the bits. With no match the whole mask is cleared.
  for (int i = 0; i < count; i++)
    if (value & order[i]) return (value & ~mask) | order[i];
  return value & ~mask;
}

}  // namespace

// Reduces the placement flags to at most one anchor bit per axis. For example 0xC000 (left and
// centre) gains the missing top bit and then loses centre, which gives 0x24000.
uint32_t gwNormaliseFlags(uint32_t flags) {
  // Drops bits 0-10 and bit 31; all other bits pass through.
  constexpr uint32_t kKept = 0x7FFFF800;
  flags &= kKept;
  // A word without anchor bits is left without them, so a cleared anchor is not turned back into
  // top left here.
  if (flags & GW_ANCHOR_MASK) {
    static const uint32_t h[] = {GW_ANCHOR_LEFT, GW_ANCHOR_CENTRE, GW_ANCHOR_RIGHT};
    static const uint32_t v[] = {GW_ANCHOR_TOP, GW_ANCHOR_MIDDLE, GW_ANCHOR_BOTTOM};
    if (!(flags & GW_ANCHOR_H_MASK)) flags |= GW_ANCHOR_LEFT;
    if (!(flags & GW_ANCHOR_V_MASK)) flags |= GW_ANCHOR_TOP;
    flags = KeepFirst(flags, GW_ANCHOR_H_MASK, h, 3);
    flags = KeepFirst(flags, GW_ANCHOR_V_MASK, v, 3);
  }
  // The two press behaviours exclude each other, and momentary wins.
  if ((flags & GW_FLAG_MOMENTARY) && (flags & GW_FLAG_STICKY)) flags &= ~GW_FLAG_STICKY;
  return flags;
}

uint32_t gwNormaliseStyle(uint32_t style) {
  // The whole word is replaced here, not just filled in.
  if (!(style & GW_WSTYLE_KNOWN_BITS)) return GW_WSTYLE_DEFAULT;
  uint32_t mode = style & GW_WSTYLE_TEXT_MODE_MASK;
  // Clip beats widen, and widen beats size. Ellipsis survives only together with clip: mode 0x7
  // becomes 0x3, mode 0xE becomes 0x4, and ellipsis alone becomes 0.
  if (mode & GW_WSTYLE_TEXT_CLIP) mode &= GW_WSTYLE_TEXT_CLIP | GW_WSTYLE_TEXT_ELLIPSIS;
  else if (mode & GW_WSTYLE_TEXT_WIDEN) mode = GW_WSTYLE_TEXT_WIDEN;
  else mode &= GW_WSTYLE_TEXT_SIZE;
  style = (style & ~GW_WSTYLE_TEXT_MODE_MASK) | mode;
  static const uint32_t h[] = {GW_WSTYLE_ALIGN_LEFT, GW_WSTYLE_ALIGN_CENTRE, GW_WSTYLE_ALIGN_RIGHT};
  // Centre is listed first, so it wins when several vertical bits are set, as they can be after a
  // kind's defaults are ORed in.
  static const uint32_t v[] = {GW_WSTYLE_VALIGN_CENTRE, GW_WSTYLE_VALIGN_FAR, GW_WSTYLE_VALIGN_NEAR};
  style = KeepFirst(style, GW_WSTYLE_ALIGN_H_MASK, h, 3);
  style = KeepFirst(style, GW_WSTYLE_VALIGN_MASK, v, 3);
  // The two caption height measures exclude each other, and the tallest glyph wins.
  if (style & GW_WSTYLE_GLYPH_HEIGHT) style &= ~GW_WSTYLE_INK_HEIGHT;
  return style;
}

// Works on a copy in b, so the caller's descriptor stays unchanged. Returns false for a wrong
// type, or for kind 0 without a draw function. gWgtAdd runs it once; the kind's defaults are
// merged into the result later.
bool gwWgtNormalise(gwWindow* window, const gwWgtDesc* desc, uint32_t addFlags, gwWgtBuild* b) {
  *b = gwWgtBuild{};
  b->input = kGwInputBlockNone;
  // A null descriptor stands for a toggle box. It returns early, so the window's masks and the
  // normalisations below are not applied to it.
  if (!desc) {
    b->desc.type = kGwDescType;
    b->desc.kind = 2;
    b->desc.onAction = gwToggleBoxAction;
    return true;
  }
  if (desc->type != kGwDescType) return false;
  b->desc = *desc;
  gwWgtDesc& d = b->desc;
  if (d.kind == 0 && !d.drawFn) return false;
  const gwInsertion* ins = gwWgtInsertion(window);
  const uint32_t stateAnchor = ins ? ins->anchor : GW_ANCHOR_DEFAULT;
  // The state's anchor word is joined in only when the descriptor has no anchor bits. It can carry
  // GW_FLAG_ANCHOR_FROM_STATE itself, as the default 0x25000 does.
  const uint32_t a = (d.flags & GW_ANCHOR_MASK) ? d.flags : d.flags | stateAnchor;
  if (a & GW_FLAG_ANCHOR_CLEAR) {
    d.flags = (d.flags & ~GW_ANCHOR_MASK) | GW_FLAG_ANCHOR_CLEAR;
  } else if ((d.flags & 0xFF000) && (a & GW_FLAG_ANCHOR_FROM_STATE)) {
    // Here the state replaces even an anchor given explicitly. Flags 0x1000 with the default state
    // become 0x25000: bit 0x1000 stays and 0x24000 comes from the state. Flags of 0 do not get
    // here and stay without an anchor.
    d.flags = (d.flags & ~0xFE000u) | ((ins ? ins->anchor : GW_ANCHOR_DEFAULT) & 0xFE000);
  }
  uint32_t orMask, clearMask;
  gwWgtMasks(window, &orMask, &clearMask);
  // A bit present in both masks ends up cleared, because clearing comes second. Doing this before
  // gwNormaliseFlags lets the normalisation also cover bits that the masks brought in.
  d.flags = (d.flags | orMask) & ~clearMask;
  d.style = gwNormaliseStyle(d.style);
  d.flags = gwNormaliseFlags(d.flags);
  if (!(addFlags & GW_FLAG_OUTSIDE_LAYOUT) && window && window->layoutRoot) {
    gwGroup* g = gwLayoutGroupFor(window->layoutRoot, d.flags, 0);
    // In a flowing group the descriptor's own offsets are dropped. A kind's offsets are added
    // later, in gwWgtSizeFromKind, and so still take effect.
    if (g && (g->flow & GW_FLOW_DIR_MASK)) d.dx = d.dy = 0;
  }
  return true;
}

// ---- Colours -------------------------------------------------------------------------------

namespace {

// Shade values 0xE and 0xF mark a colour given as a change to another colour, not as a colour of
// its own.
bool IsRelative(uint32_t word) {
  const uint32_t shade = (word >> 24) & 0xF;
  return shade == 0xE || shade == 0xF;
}

// A relative word with no delta bits takes the given default delta, keeping its direction.
uint32_t WithDefaultDelta(uint32_t word, uint32_t fallback) {
  if (word & 0x00FFFFFF) return word;
  // The shade nibble holds the direction and comes from word, the delta from fallback: 0x0E000000
  // with fallback 0x0F080808 gives 0x0E080808.
  return (word & GW_COLOR_SHADE_MASK) | (fallback & 0x00FFFFFF);
}

// Kind colour rule: a kind colour below 0x70000000 wins; 0x70000000 lets a given descriptor
// colour stand and otherwise gives the kind's default.
uint32_t KindColor(uint32_t kindColor, uint32_t kindAlt, uint32_t given) {
  // With a kind colour of 0x70000000 and a given colour of 0x70000000 as well, the result is
  // kindAlt.
  if (kindColor < kGwNoColor) return kindColor;
  return given < kGwNoColor ? given : kindAlt;
}

}  // namespace

uint32_t gwColorResolveBody(gwWindow* window, uint32_t word) {
  if (IsRelative(word)) {
    // The top nibble counts palette entries from 1, and 0 means entry 7. So 0x2F000000 starts from
    // palette[1] and 0x0F000000 from palette[6].
    const uint32_t slot = (word >> 28) ? (word >> 28) : 7;
    const uint32_t base = window ? window->palette[slot - 1] : 0;
    return gwColorAdjust(base, WithDefaultDelta(word & 0x0FFFFFFF, kGwRelativeLighter8));
  }
  return gwWindowResolveColor(window, word);
}

uint32_t gwColorResolveSecond(uint32_t color, uint32_t color2) {
  // A relative second colour without a palette nibble is based on the body colour, so color must
  // already be resolved. Any other word is returned as it came.
  if (IsRelative(color2) && !(color2 >> 28)) return gwColorAdjust(color, WithDefaultDelta(color2, kGwRelativeLighter26));
  return color2;
}

// ---- Kind merge and sizes ------------------------------------------------------------------

void gwWgtSizeFromKind(const gwKindSize* s, const gwWgt* parent, gwWgtDesc* d) {
  float w = d->width, h = d->height;
  const float dw = s->defaultWidth, dh = s->defaultHeight;
  // A size is automatic when the descriptor gives a negative one, or when the kind's default is a
  // code from -5 to -1. In the second case a positive given size is kept unless the code replaces
  // it.
  const bool autoW = w < 0 || (dw >= -5 && dw <= -1);
  const bool autoH = h < 0 || (dh >= -5 && dh <= -1);
  if (autoW) {
    if (dw >= 0) w = dw;
    else if (dw == -5 && parent) w = parent->width;
  }
  if (autoH) {
    if (dh >= 0) h = dh;
    else if (dh == -5 && parent) h = parent->height;
  }
  // Runs after both sizes have had their defaults, since it copies one to the other. With width
  // -1, height 20 and a default width of -3, the widget becomes 20 by 20.
  if (autoW && dw == -3) w = h;
  if (autoH && dh == -2) h = w;
  // Sizes still unresolved, and a given 0, become 1 before scaling, so the factors below work on a
  // positive number.
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  if (s->scaleX > 0 && s->scaleX != 1) w *= s->scaleX;
  if (s->scaleY > 0 && s->scaleY != 1) h *= s->scaleY;

  // Caption alignment defaults.
  constexpr uint32_t kAlignBits = 0xFC3F0;
  // The mask also covers the margin and caption height bits, so a descriptor with just
  // GW_WSTYLE_NO_MARGINS set does not take the kind's alignment either.
  if (!(d->style & kAlignBits)) d->style |= s->caption.style & kAlignBits;
  if (!(d->style & GW_WSTYLE_TEXT_MODE_MASK)) d->style |= s->caption.style & GW_WSTYLE_TEXT_MODE_MASK;
  // A margin of 0 counts as not given. A caller who really wants 0 against a kind's margin has to
  // set the style bit.
  if (d->textDx == 0 && !(d->style & GW_WSTYLE_NO_MARGINS)) d->textDx = s->caption.textDx;
  if (d->textDy == 0 && !(d->style & GW_WSTYLE_NO_KIND_DY)) d->textDy = s->caption.textDy;
  const float halfW = static_cast<float>(gwScreenWidth() / 2), halfH = static_cast<float>(gwScreenHeight() / 2);
  const bool centring = (d->style & 0x30) != 0;
  // Negative margins are allowed only with the centring bits 0x30. The test on halfW keeps a
  // screen width of 0 from forcing the margin to 0.
  if (halfW > 0) d->textDx = std::clamp(d->textDx, centring ? -halfW : 0.f, halfW);
  if (halfH > 0) d->textDy = std::clamp(d->textDy, centring ? -halfH : 0.f, halfH);
  // Keeps the caption's start inside a widget that is not centred: a margin of 40 in a width of 30
  // gives a width of 41. It must precede the cell computation, which uses w.
  if (!(d->style & GW_WSTYLE_ALIGN_CENTRE) && d->textDx > w) w = d->textDx + 1;

  // Cell.
  auto cellOf = [](float given, float size, float pad, float border, bool sideA, bool sideB, float scale) {
    // A given cell counts only if it is at least the final size. A smaller one, including 0, is
    // computed anew.
    if (given >= size) return (scale > 0 && scale != 1) ? given * scale : given;
    float cell;
    // Each side without a frame bit takes one border off the padding. Size 20, pad 3 and border 1
    // give 24 with no framed side, 25 with one and 26 with both.
    if (pad > 0) cell = size + 2 * pad - border * static_cast<float>(2 - (sideA ? 1 : 0) - (sideB ? 1 : 0));
    else cell = size + (sideA ? 1 : 0) + (sideB ? 1 : 0);
    return std::max(cell, size);
  };
  d->cellWidth = cellOf(d->cellWidth, w, s->padX, s->borderX, d->flags & GW_FRAME_LEFT, d->flags & GW_FRAME_RIGHT,
                        s->scaleX);
  d->cellHeight = cellOf(d->cellHeight, h, s->padY, s->borderY, d->flags & GW_FRAME_TOP,
                         d->flags & GW_FRAME_BOTTOM, s->scaleY);
  d->width = w;
  d->height = h;
  d->dx += s->offsetX;
  d->dy += s->offsetY;
}

// Fills what the descriptor left open from one kind record. Returns false when neither the
// descriptor, the record nor the default theme has a draw function; AddChain then skips the
// record.
bool gwWgtMergeKind(gwWindow* window, const gwKindDef* k, const gwWgt* parent, gwWgtBuild* b) {
  gwWgtDesc& d = b->desc;
  if (!d.drawFn) {
    d.drawFn = k->drawFn;
    if (!d.drawFn) {
      const gwKindDef* fallback = gwThemeKind(gwThemeDefault(), k->kind);
      d.drawFn = fallback ? fallback->drawFn : nullptr;
    }
    if (!d.drawFn) return false;
  }
  d.kind = k->kind;
  uint32_t orMask, clearMask;
  gwWgtMasks(window, &orMask, &clearMask);
  // 0xFFF03FFF leaves out the anchor bits, so a kind cannot move a widget to another anchor. The
  // window's masks are applied again because the kind's defaults may bring back a bit they had
  // cleared.
  d.flags = ((d.flags | (k->defaultFlags & 0xFFF03FFF)) | orMask) & ~clearMask;
  d.style = gwNormaliseStyle(k->defaultStyle | d.style);
  if (const gwKindHandlers* hs = k->handlers) {
    b->updateHook = hs->updateHook;
    // The kind's filter is its default behaviour, so it is left out when the descriptor brings an
    // action of its own.
    if (!d.onAction || d.onAction == kGwActionNone) b->filter = hs->filter;
    if (!d.onDrag) d.onDrag = hs->onDrag;
    b->cursorCode = hs->cursor;
    b->pressedCursorCode = hs->pressedCursor;
  }
  if (k->colorMode >= 1) d.color = KindColor(k->color, k->colorAlt, d.color);
  if (k->colorMode == 2) d.color2 = KindColor(k->color2, k->color2Alt, d.color2);
  // color2 is left unresolved here, because it may be relative to this final body colour;
  // gwWgtCreate resolves it.
  d.color = gwColorResolveBody(window, d.color);
  // Needs the merged flags and style: the frame bits enter the cell size and the style decides the
  // margins.
  if (k->size) gwWgtSizeFromKind(k->size, parent, &d);
  if (k->inputBlock) b->input = *k->inputBlock;
  return true;
}

// ---- Creation ------------------------------------------------------------------------------

namespace {

// Stored as drawEntry, so an exception from a widget's draw function is reported and does not
// reach the caller. It reads drawFn at each call and therefore follows a later change of that
// field.
void GuardedDraw(gwWgt* w) {
  try {
    if (w->drawFn) w->drawFn(w);
  } catch (...) {
    ReportError("gwWgtDraw", CLIB_ERR_EXCEPTION);
  }
}

// Stands in for a missing hook, so updateHook can be called without a null test.
int NoUpdate(gwWgt*, int, intptr_t) { return 0; }

void LinkRowHead(gwWindow* win, gwWgt* w, gwWgt* parent, uint32_t addFlags) {
  // The parent may be a member of a row, but only row heads are in the window's list, so the link
  // goes to its head.
  gwWgt* anchorRow = parent ? (parent->prevInRow ? parent->rowHead : parent) : nullptr;
  // Without a parent, "before" means the front of the list. If the list is empty too, the widget
  // is appended at the end below.
  if ((addFlags & GW_ADD_BEFORE) && !anchorRow) anchorRow = win->widgetsHead;
  if (anchorRow && (addFlags & GW_ADD_BEFORE)) {
    w->nextRow = anchorRow;
    w->prevRow = anchorRow->prevRow;
    if (anchorRow->prevRow) anchorRow->prevRow->nextRow = w;
    else win->widgetsHead = w;
    anchorRow->prevRow = w;
    if (!win->widgetsTail) win->widgetsTail = w;
    return;
  }
  if (anchorRow && (addFlags & GW_ADD_AFTER)) {
    w->prevRow = anchorRow;
    w->nextRow = anchorRow->nextRow;
    if (anchorRow->nextRow) anchorRow->nextRow->prevRow = w;
    else win->widgetsTail = w;
    anchorRow->nextRow = w;
    return;
  }
  w->prevRow = win->widgetsTail;
  if (win->widgetsTail) win->widgetsTail->nextRow = w;
  else win->widgetsHead = w;
  win->widgetsTail = w;
}

void LinkMember(gwWgt* head, gwWgt* w) {
  // A head's rowHead points to the last member, so appending needs no walk. Adding B to a lone A
  // sets both A.nextInRow and A.rowHead to B; adding C then links it behind B. B.rowHead and
  // C.rowHead are both A.
  gwWgt* last = head->rowHead ? head->rowHead : head;
  last->nextInRow = w;
  w->prevInRow = last;
  w->rowHead = head;
  head->rowHead = w;
}

PlatCursor CursorFor(gwWindow* win, int32_t code) {
  PlatCursor c = gwCursorFromCode(code);
  return c ? c : win->defaultCursor;
}

// Lays the widget out: a member in its row head's child layout, a row head in the window's.
int Place(gwWgt* w, gwWgt* head, uint32_t addFlags) {
  if (addFlags & GW_FLAG_OUTSIDE_LAYOUT) {
    // A member starts at its head's position; a row head keeps the zero position of the cleared
    // record.
    if (head) w->x = head->x, w->y = head->y;
    return 1;
  }
  gwLayoutRoot* root;
  if (head) {
    // The child layout is made when the first member needs it, so that member's flow code applies
    // and later ones do not change it. A return of 0 makes gwWgtCreate hide the widget.
    if (!head->childLayout) {
      const uint32_t flow = addFlags & GW_ADD_FLOW_MASK;
      head->childLayout = __layoutCreate(w->window, 1, flow ? flow : GW_FLOW_ROWS);
      if (!head->childLayout) return 0;
    }
    root = head->childLayout;
  } else {
    root = w->window->layoutRoot;
  }
  if (!root) return 1;
  gwGroup* g = gwLayoutGroupFor(root, w->flags, 1);
  if (!g) {
    if (head) w->x = head->x, w->y = head->y;
    return 1;
  }
  // A group still untouched is fitted to the row head: it starts at the head's position, with the
  // head's cell as its limits. Once it has lines or content, it is left alone.
  if (head && g->lines.head == nullptr && g->contentWidth == 0 && g->contentHeight == 0) {
    g->x = head->x;
    g->y = head->y;
    g->limitWidth = head->cellWidth;
    g->limitHeight = head->cellHeight;
  }
  // A new line without alignment bits of its own centres its widgets across the flow.
  if (!g->openLine) g->lineFlags = gwLineFlags(addFlags, GW_LINE_ACROSS_CENTRE);
  return __gwGrpAddGliph(g, w);
}

}  // namespace

PlatCursor gwCursorFromCode(int32_t code) {
  if (code & 3) return 0;
  // Codes are multiples of 4: code 4 gives standard cursor 0 and code 16 gives cursor 3. Zero,
  // negative and larger codes fail the range test.
  const int index = code >> 2;
  if (index < 1 || index > 4) return 0;
  return gwStandardCursor(index - 1);
}

// Builds one widget from finished values; the kind merge and the body colour must be done before
// the call. The window may be null if there is a parent. Returns null for an invalid window or
// when allocation fails.
gwWgt* gwWgtCreate(gwWindow* window, gwWgt* parent, const gwWgtBuild& b, uint32_t addFlags) {
  gwWindow* win = window ? window : (parent ? parent->window : nullptr);
  if (!gwWindowValid(win)) return nullptr;
  gwInsertion* ins = win->insertion;
  auto* w = static_cast<gwWgt*>(AlignedAlloc(sizeof(gwWgt), 16));
  if (!w) {
    ReportError("gwWgtCreate", CLIB_ERR_ALLOC);
    if (ins) ins->current = ins->lastRowHead = nullptr;
    return nullptr;
  }
  *w = gwWgt{};
  w->tag = kGwWgtTag;
  w->serial = win->widgetCount++;
  const gwWgtDesc& d = b.desc;
  // A parent together with a before or after flag only marks the place; the widget then starts a
  // row of its own.
  const bool rowHead = !parent || (addFlags & (GW_ADD_BEFORE | GW_ADD_AFTER));
  gwWgt* head = nullptr;
  if (rowHead) {
    LinkRowHead(win, w, parent, addFlags);
    if (ins) ins->current = ins->lastRowHead = w;
  } else {
    // Rows are one level deep: adding to a member adds to that member's head. The insertion
    // state's current widget then becomes the head, not the new member.
    head = parent->prevInRow ? parent->rowHead : parent;
    LinkMember(head, w);
    if (ins) ins->current = head;
  }
  gwTk.widgets.live.insert(w);

  w->drawFn = d.drawFn;
  w->drawEntry = GuardedDraw;
  w->kind = d.kind;
  // format and formatRelease share storage. Clearing the pointer first leaves no stray bytes
  // beside the narrower format.
  w->formatRelease = nullptr;
  if (d.kind >= kGwUserKindFirst) w->formatRelease = d.formatRelease;
  else w->format = d.format;
  w->window = win;
  gwSetCurrentWindow(win);
  // A current font that belongs to another window is replaced by this window's font before it can
  // serve as the last choice below.
  if (!gwTk.widgets.currentFont || gwTk.widgets.currentFont->owner != win) gwTk.widgets.currentFont = win->font;
  gwFont* font = ins && ins->font ? ins->font : (parent && parent->font ? parent->font : gwTk.widgets.currentFont);
  gwFontAssign(&w->font, font);
  w->flags = d.flags;
  // Members share the parent's anchor, since positions count from the anchor's frame. Place picks
  // the layout group by these flags, so this has to come first.
  if (head) w->flags = (w->flags & ~0xFE000u) | (parent->flags & 0xFE000);
  w->width = d.width;
  w->height = d.height;
  w->cellWidth = d.cellWidth;
  w->cellHeight = d.cellHeight;
  w->updateHook = b.updateHook ? b.updateHook : NoUpdate;
  w->eventMask = b.input.eventMask;
  w->pressable = b.input.pressable;
  w->interactive = b.input.interactive;
  w->drawAlone = b.input.drawAlone;
  w->enabled = b.input.enabled;
  w->visible = b.input.visible;
  w->hidden = b.input.hidden;
  if (d.onAction && d.onAction != kGwActionNone) {
    w->onAction = d.onAction;
    w->interactive = 1;
  }
  if (b.filter) {
    w->filter = b.filter;
    w->interactive = 1;
  }
  if (d.onDrag) {
    w->onDrag = d.onDrag;
    // Added to the mask from the input block, so the kind's other events stay wanted.
    w->eventMask |= GW_EVENT_MOTION;
    w->interactive = 1;
  }
  w->color = d.color;
  // d.color is resolved by now, as gwColorResolveSecond requires for a relative second colour.
  w->color2 = gwColorResolveSecond(d.color, gwWindowResolveColor(win, d.color2));
  w->baseColor = d.color;
  w->textColor = d.color;
  w->cursor = CursorFor(win, b.cursorCode);
  w->pressedCursor = CursorFor(win, b.pressedCursorCode);
  w->style = d.style;
  if (w->style & GW_WSTYLE_EDITABLE) w->style &= ~GW_WSTYLE_TEXT_ELLIPSIS;
  w->textDx = d.textDx;
  w->textDy = d.textDy;
  w->maxLength = kGwMaxLength;

  w->text = d.text ? xstrShare(d.text) : nullptr;
  // Needs the font, style, margins and text set above. It may change the widget's size to suit the
  // caption, so it comes before the layout places the widget.
  gwWgtPlaceText(w);

  const int visible = Place(w, head, addFlags);
  // A widget that could not be placed still exists, linked and returned, but is not visible.
  if (!visible) w->visible = 0;
  w->originX = w->x;
  w->originY = w->y;
  // The origin keeps the position before the offsets. floorf keeps the offsets whole and rounds
  // towards minus infinity: 2.7 becomes 2 and -0.5 becomes -1.
  w->x += floorf(d.dx);
  w->y += floorf(d.dy);
  if ((w->style & GW_WSTYLE_EDITABLE) && gwEditCreate(w) && w->text) w->interactive = 1;
  w->updateHook(w, 0, 0);
  // Taken after the update hook, so a position changed by the hook is included.
  w->drawX = w->x;
  w->drawY = w->y;
  return w;
}

// ---- gWgtAdd -------------------------------------------------------------------------------

namespace {

// Kind 2 added into another widget's row.
gwWgt* AddToggleBox(gwWindow* window, gwWgt* parent, const gwWgtBuild& working) {
  gwWgtBuild b = working;
  gwWgtDesc& d = b.desc;
  d.kind = 2;
  if (!d.onAction || d.onAction == kGwActionNone) d.onAction = gwToggleBoxAction;
  // The active theme is asked first and the default theme second; k may still be null, so each use
  // below tests it.
  const gwKindDef* k = gwThemeKind(gwTk.widgets.theme, 2);
  if (!k) k = gwThemeKind(gwThemeDefault(), 2);
  if (!d.drawFn) d.drawFn = k ? k->drawFn : nullptr;
  if (!d.drawFn) return nullptr;
  // With no press behaviour from the descriptor or the kind, 0x22000000 makes the box sticky and
  // lets it act on press.
  if (!(d.flags & 0x77000000)) d.flags |= k && (k->defaultFlags & 0x77000000) ? k->defaultFlags & 0x77000000 : 0x22000000u;
  const gwKindSize* s = k ? k->size : nullptr;
  // Replaces any size in the descriptor. Negative size codes are not interpreted here; they give
  // the default side.
  d.width = s && s->defaultWidth >= 0 ? s->defaultWidth : kDefaultSide;
  d.height = s && s->defaultHeight >= 0 ? s->defaultHeight : kDefaultSide;
  d.cellWidth = d.width + (s ? s->padX / 2 : 0);
  d.cellHeight = d.height + (s ? s->padY / 2 : 0);
  if (d.color >= kGwNoColor || d.color == 0) d.color = k ? k->colorAlt : 0;
  d.color = gwColorResolveBody(window ? window : parent->window, d.color);
  if (k && k->inputBlock) b.input = *k->inputBlock;
  // Add flags of 0 make the box a member of parent's row, so parent must not be null. Both callers
  // check that.
  return gwWgtCreate(window, parent, b, 0);
}

// Creates one widget per record of a composite kind. Each new widget is the parent of the next,
// which puts them all in one row. Without a record the loop runs once, for a descriptor that has
// its own draw function.
gwWgt* AddChain(gwWindow* window, gwWgt* parent, gwWgtBuild& working, const gwKindDef* k, uint32_t addFlags) {
  gwWgt* first = nullptr;
  gwWgt* previous = parent;
  for (int i = 0; i < kMaxChain && (k || working.desc.drawFn); i++) {
    // Each record is merged into a fresh copy, so one kind's defaults do not leak into the next
    // widget.
    gwWgtBuild b = working;
    if (k && !gwWgtMergeKind(window, k, previous, &b)) {
      working.desc.drawFn = nullptr;
      k = k->next;
      continue;
    }
    if (!k || !k->size) {
      gwWgtDesc& d = b.desc;
      if (d.width < 0) d.width = kDefaultSide;
      if (d.height < 0) d.height = kDefaultSide;
      d.cellWidth = std::max(d.cellWidth, d.width);
      d.cellHeight = std::max(d.cellHeight, d.height);
    }
    // gwWgtMergeKind resolves the body colour for records; without one it has to happen here.
    if (!k) b.desc.color = gwColorResolveBody(window ? window : (parent ? parent->window : nullptr), b.desc.color);
    // The before and after flags are for the first widget alone. Passed on, they would make each
    // later part a row head instead of a member.
    gwWgt* w = (b.desc.kind == GW_KIND_TOGGLE_BOX && parent && !first) ? AddToggleBox(window, parent, b)
                                                      : gwWgtCreate(window, previous, b,
                                                                    first ? addFlags & ~kRowPlacement : addFlags);
    // Stops the chain; the widgets made so far stay, and the first of them is returned.
    if (!w) break;
    if (!first) first = w;
    previous = w;
    // Only the first widget of a composite gets the caption; the others take their own
    // kind's sizes.
    working.desc.text = nullptr;
    // Lets the next record supply its own draw function, and also ends the loop once no record is
    // left. Colours, flags and callbacks carry over.
    working.desc.drawFn = nullptr;
    working.desc.width = working.desc.height = -1;
    working.desc.cellWidth = working.desc.cellHeight = 0;
    if (!k) break;
    k = k->next;
  }
  return first;
}

}  // namespace

gwWgt* gWgtAdd(gwWindow* window, gwWgt* parent, const gwWgtDesc* desc, uint32_t addFlags) {
  gwWindow* win = window ? gwWindowValid(window) : nullptr;
  // A window that was given but is not valid is an error; only a null window falls back to the
  // parent's and then to the current one.
  if (window && !win) return nullptr;
  if (parent && !gwWgtValid(parent)) return nullptr;
  if (!win) win = parent ? parent->window : gwWindowValid(gwCurrentWindow());
  if (!win) return nullptr;
  gwWgtBuild working;
  if (!gwWgtNormalise(win, desc, addFlags, &working)) return nullptr;
  if (!gwTk.widgets.theme) gwTk.widgets.theme = gwThemeDefault();
  const gwKindDef* k = nullptr;
  // Kinds from 512 up and kind 0 are not looked up in the theme, so k stays null and they depend
  // on the descriptor's draw function.
  if (working.desc.kind != 0 && working.desc.kind < kGwUserKindFirst) {
    k = gwThemeKind(gwTk.widgets.theme, working.desc.kind);
    if (!k && !working.desc.drawFn) return nullptr;
  }
  gwWgt* first = nullptr;
  try {
    if (!desc && parent) first = AddToggleBox(win, parent, working);
    else first = AddChain(win, parent, working, k, addFlags);
  } catch (...) {
    LogMessage("gWgtAdd(), exeption...");
  }
  if (first) gwTk.widgets.lastAdded = first;
  return first;
}

// ---- Release -------------------------------------------------------------------------------

void gwWgtFree(gwWgt* w) {
  // The live set makes a second call for the same record harmless. The widget is not unlinked from
  // its row, its window's list or its layout group, so the caller must see to those.
  if (!w || !gwTk.widgets.live.count(w)) return;
  gwInputForgetWidget(w);
  if (gwTk.widgets.lastAdded == w) gwTk.widgets.lastAdded = nullptr;
  if (w->childLayout) gwLayoutFree(w->childLayout, 1);
  w->childLayout = nullptr;
  if (w->releaseFn && w->userData) w->releaseFn(w->userData);
  // The kind decides whether the union holds a function or a format number, so it must be tested
  // before formatRelease is used.
  if (w->kind >= kGwUserKindFirst && w->formatRelease && w->userWord)
    w->formatRelease(reinterpret_cast<void*>(w->userWord));
  gwFontDrop(&w->font);
  xstrReset(&w->text);
  if (w->editState) gwEditFree(w);
  gwTk.widgets.live.erase(w);
  w->tag = 0;
  AlignedFree(w);
}

void gwWgtShift(gwWgt* w, float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  w->x += dx;
  w->y += dy;
  // Shifting a row head takes its members along, while a member moves alone. The origin and last
  // drawn positions are not changed.
  if (!w->prevInRow)
    for (gwWgt* m = w->nextInRow; m; m = m->nextInRow) m->x += dx, m->y += dy;
}


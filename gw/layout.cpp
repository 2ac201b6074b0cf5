// layout.cpp - layout roots, groups and lines: placing a widget ("glyph"), reconciling a line
// across the flow, aligning and closing lines, the finishing pass, extents, and the helpers
// application code steers the layout with.
//
// Sections: records - placing - lines - finishing and extents - application helpers.
#include "gw/layout.h"

#include <math.h>

#include <algorithm>
#include <new>

#include "Common/clib/common_lib.h"
#include "gw/widget.h"
#include "gw/widget_internal.h"

// ---- Records -------------------------------------------------------------------------------

namespace {

// Places widgets side by side or one below another in lines, and collects the lines in groups
// chained per corner of a window's layout root. __gwGrpAddGliph puts a widget in the group's open
// line, or opens one, and keeps the running content size; gwLineEnd closes the line, so the next
// widget starts another. When the widgets are in, gwGroupFinish moves the lines to their final
// place and stores the extents that gwWindowExtent and gwGroupHeight read. The application helpers
// find their group through the window's insertion anchor.
constexpr uint32_t kCornerAnchors[GW_CORNER_COUNT] = {
    GW_ANCHOR_TOP | GW_ANCHOR_LEFT, GW_ANCHOR_TOP | GW_ANCHOR_RIGHT, GW_ANCHOR_BOTTOM | GW_ANCHOR_LEFT,
    GW_ANCHOR_BOTTOM | GW_ANCHOR_RIGHT};

bool Rows(const gwGroup* g) { return (g->flow & GW_FLOW_DIR_MASK) == GW_FLOW_ROW; }
bool Columns(const gwGroup* g) { return (g->flow & GW_FLOW_DIR_MASK) == GW_FLOW_COLUMN; }

gwLine* LastLine(const gwGroup* g) {
  return g->lines.tail ? static_cast<gwLine*>(g->lines.tail->data) : nullptr;
}

// Deletes the line records only; the widgets in them are not touched.
void FreeLines(gwGroup* g) {
  for (gwListNode* n = g->lines.head; n; n = n->next) delete static_cast<gwLine*>(n->data);
  gwList2Free(&g->lines);
  g->openLine = nullptr;
}

}  // namespace

// Reduces a flow to one direction, row before column before stack, so a flow with both row and
// column bits becomes a row. With a step to the next line the result is a fixed combination that
// keeps only the far-edge bit from the input. Rows and columns without that step also keep bit
// 0x20, which gwGroupEnd tests.
uint32_t gwFlowNormalise(uint32_t flow) {
  if (flow & GW_FLOW_ROW) {
    if (flow & GW_FLOW_NEXT_BELOW) return GW_FLOW_ROWS | (flow & GW_FLOW_FAR_EDGE);
    return GW_FLOW_ROW | (flow & 0xFF00E0);
  }
  if (flow & GW_FLOW_COLUMN) {
    if (flow & GW_FLOW_NEXT_RIGHT) return GW_FLOW_COLUMNS | (flow & GW_FLOW_FAR_EDGE);
    return GW_FLOW_COLUMN | (flow & 0xFF00E0);
  }
  if (flow & GW_FLOW_STACK) {
    if (flow & GW_FLOW_NEXT_RIGHT) return 12 | (flow & GW_FLOW_FAR_EDGE);
    return GW_FLOW_STACK | (flow & 0xFF00D0);
  }
  return flow & (GW_FLOW_NEXT_RIGHT | GW_FLOW_NEXT_BELOW | 0xFF00E0);
}

// The anchor must name exactly one vertical and one horizontal edge; a single edge or none gives
// -1, which callers have to check before indexing the corners.
int gwLayoutCorner(uint32_t anchor) {
  for (int c = 0; c < GW_CORNER_COUNT; c++)
    if ((anchor & GW_ANCHOR_MASK) == kCornerAnchors[c]) return c;
  return -1;
}

// The defaults set here seed the first group of each corner. A flow of 0 for a child layout means
// rows; without childLayout the flow argument is ignored in favour of columns with gaps of 2.
gwLayoutRoot* __layoutCreate(gwWindow* window, int childLayout, uint32_t flow) {
  gwLayoutRoot* root = new (std::nothrow) gwLayoutRoot{};
  if (!root) {
    ReportError("__layoutCreate", CLIB_ERR_ALLOC);
    return nullptr;
  }
  root->active = 1;
  root->window = window;
  root->defaults.active = 1;
  if (childLayout) {
    root->defaults.flow = gwFlowNormalise(flow ? flow : GW_FLOW_ROWS);
  } else {
    root->defaults.flow = GW_FLOW_COLUMNS;
    root->defaults.gapX = root->defaults.gapY = 2;
  }
  return root;
}

// Appends a group to the corner's chain without making it current; that is left to the caller. A
// later group inherits flow, gaps and padding from the last one and starts below it: with y 10,
// content height 40 and gapY 2 it starts at y 52. Line flags and limits are not inherited. The
// corner must be a valid index.
gwGroup* __gwLayoutGrpCreate(gwLayoutRoot* root, int corner) {
  gwGroup* g = new (std::nothrow) gwGroup{};
  if (!g) {
    ReportError("__gwLayoutGrpCreate", CLIB_ERR_ALLOC);
    return nullptr;
  }
  g->tag = kGwGroupTag;
  g->anchor = kCornerAnchors[corner];
  g->window = root->window;
  gwGroup* last = root->corners[corner].first;
  while (last && last->next) last = last->next;
  if (last) {
    last->next = g;
    g->prev = last;
    g->active = 1;
    g->flow = last->flow;
    g->gapX = last->gapX;
    g->gapY = last->gapY;
    g->linePadLeft = last->linePadLeft;
    g->linePadRight = last->linePadRight;
    g->x = last->x;
    g->y = last->y + last->contentHeight + last->gapY;
  } else {
    root->corners[corner].first = g;
    g->active = root->defaults.active;
    g->flow = root->defaults.flow;
    g->gapX = root->defaults.gapX;
    g->gapY = root->defaults.gapY;
    g->x = root->defaults.marginX;
    g->y = root->defaults.marginY;
  }
  return g;
}

// Returns the corner's current group if it is active. Otherwise the result is null, or with create
// a new group that also becomes the current one.
gwGroup* gwLayoutGroupFor(gwLayoutRoot* root, uint32_t anchor, int create) {
  const int corner = gwLayoutCorner(anchor);
  if (!root || corner < 0) return nullptr;
  gwGroup* g = root->corners[corner].current;
  if (g && g->active) return g;
  if (!create) return nullptr;
  g = __gwLayoutGrpCreate(root, corner);
  if (g) root->corners[corner].current = g;
  return g;
}

// Returns 1 when the root is gone and 0 when it had to stay. Groups with a use count above 0
// survive unless force is set; they are linked into a shorter chain, and the first of them becomes
// current.
int gwLayoutFree(gwLayoutRoot* root, int force) {
  if (!root) return 1;
  bool kept = false;
  for (auto& slot : root->corners) {
    gwGroup* keptFirst = nullptr;
    gwGroup* keptLast = nullptr;
    for (gwGroup* g = slot.first; g;) {
      // Read before the group is deleted or its links are rewritten.
      gwGroup* next = g->next;
      if (g->useCount > 0 && !force) {
        kept = true;
        g->prev = keptLast;
        g->next = nullptr;
        if (keptLast) keptLast->next = g;
        else keptFirst = g;
        keptLast = g;
      } else {
        FreeLines(g);
        g->tag = 0;
        delete g;
      }
      g = next;
    }
    slot.first = slot.current = keptFirst;
  }
  if (kept) return 0;
  delete root;
  return 1;
}

// Empties the group for a new round of placing at x, y. Flow, gaps, padding, limits and anchor
// stay, and clearing finished lets gwGroupFinish run on it again.
void gwGroupReset(gwGroup* g, float x, float y) {
  FreeLines(g);
  g->x = x;
  g->y = y;
  g->extentWidth = g->extentHeight = g->contentWidth = g->contentHeight = 0;
  g->lastLineX = g->lastLineY = 0;
  g->finished = 0;
}

// ---- Placing -------------------------------------------------------------------------------

namespace {

// Across the flow: a row compares heights, a column widths.
void Reconcile(gwGroup* g, gwLine* line, gwWgt* w) {
  const bool rows = Rows(g);
  const float lineSize = rows ? line->height : line->width;
  const float cell = rows ? w->cellHeight : w->cellWidth;
  const float d = cell - lineSize;
  const bool farEdge = g->flow & GW_FLOW_FAR_EDGE;
  const bool nearAnchored = rows ? !(w->flags & GW_ANCHOR_BOTTOM) : !(w->flags & GW_ANCHOR_RIGHT);
  bool move = false, centre = false;
  if ((line->flags & (GW_LINE_ACROSS_FAR | GW_LINE_ACROSS_CENTRE)) && (!farEdge || nearAnchored)) {
    move = true;
    centre = !(line->flags & GW_LINE_ACROSS_FAR);
  } else if (farEdge && !nearAnchored && !(line->flags & GW_LINE_ACROSS_FAR)) {
    move = true;
    centre = line->flags & GW_LINE_ACROSS_CENTRE;
  }
  if (move && d != 0) {
    const float m = centre ? floorf(fabsf(d) / 2) : fabsf(d);
    if (d < 0) {
      gwWgtShift(w, rows ? 0 : m, rows ? m : 0);
    } else {
      for (gwWgt* o = line->first; o && o != w; o = o->nextInGroup) gwWgtShift(o, rows ? 0 : m, rows ? m : 0);
    }
  }
  if (d > 0) {
    if (rows) {
      line->height = cell;
      g->contentHeight += d;
    } else {
      line->width = cell;
      g->contentWidth += d;
    }
  }
}

// Extends the line by the gap and the new cell. In a row of width 50 with gap 2, a cell of width
// 30 lands at offset 52 and the line becomes 82 wide. The new widget is not yet linked into the
// line, so the loops here and in Reconcile move only earlier ones.
void AddToOpenLine(gwGroup* g, gwLine* line, gwWgt* w) {
  w->x = line->x;
  w->y = line->y;
  const float pad = line->padLeft + line->padRight;
  switch (g->flow & GW_FLOW_DIR_MASK) {
    case GW_FLOW_ROW:
      line->width += g->gapX;
      if ((g->flow & GW_FLOW_FAR_EDGE) && (w->flags & GW_ANCHOR_RIGHT)) {
        // In a far-edge row a right-anchored widget takes the start of the line, and all earlier
        // ones move right to make room.
        for (gwWgt* o = line->first; o; o = o->nextInGroup) gwWgtShift(o, g->gapX + w->cellWidth, 0);
      } else {
        w->x += line->width;
      }
      line->width += w->cellWidth;
      g->contentWidth = std::max(g->contentWidth, line->width + pad);
      Reconcile(g, line, w);
      break;
    case GW_FLOW_COLUMN:
      line->height += g->gapY;
      w->y += line->height;
      line->height += w->cellHeight;
      g->contentHeight = std::max(g->contentHeight, line->height + pad);
      Reconcile(g, line, w);
      break;
    default:
      // Stacked widgets share the line's origin, so the line is as large as its largest cell.
      line->width = std::max(line->width, w->cellWidth);
      line->height = std::max(line->height, w->cellHeight);
      break;
  }
}

// Starts a line with its first widget. The position comes from the final size of the previous
// line, which gwLineEnd sets, so that line must be closed first. In rows, a previous line at y 10
// with final height 20 and a gap of 2 puts the new one at y 32.
gwLine* OpenNewLine(gwGroup* g, gwWgt* w) {
  gwLine* prev = LastLine(g);
  gwLine* line = new (std::nothrow) gwLine{};
  if (!line || !ListBeginAppendData(&g->lines, line)) {
    delete line;
    ReportError("__gwGrpAddGliph", CLIB_ERR_ALLOC);
    return nullptr;
  }
  line->flags = g->lineFlags;
  line->padLeft = g->linePadLeft;
  line->padRight = g->linePadRight;
  const uint32_t dir = g->flow & GW_FLOW_DIR_MASK;
  if (!prev) {
    line->x = g->x + line->padLeft;
    line->y = g->y;
  } else if (dir == GW_FLOW_ROW) {
    line->x = g->x + line->padLeft;
    line->y = prev->y + ((g->flow & GW_FLOW_NEXT_BELOW) ? g->gapY + prev->finalHeight : 0);
  } else {
    line->x = prev->x;
    line->y = dir == GW_FLOW_COLUMN ? g->y : prev->y;
    if (g->flow & GW_FLOW_NEXT_RIGHT) line->x += g->gapX + prev->finalWidth;
  }
  w->x = line->x;
  w->y = line->y;
  line->width = w->cellWidth;
  line->height = w->cellHeight;
  if (!prev) {
    g->contentWidth = line->width + 2 * line->padLeft;
    g->contentHeight = line->height;
  } else {
    // A step in a direction adds gap and line to the content size there; without the step the
    // lines overlap and only the largest counts.
    if (g->flow & GW_FLOW_NEXT_RIGHT) g->contentWidth += g->gapX + line->width;
    else g->contentWidth = std::max(g->contentWidth, line->width + line->padLeft + line->padRight);
    if (g->flow & GW_FLOW_NEXT_BELOW) g->contentHeight += g->gapY + line->height;
    else g->contentHeight = std::max(g->contentHeight, line->height);
  }
  g->lastLineX = line->x;
  g->lastLineY = line->y;
  g->openLine = line;
  return line;
}

}  // namespace

// Returns 0 when no line could be allocated, but also when the content exceeds the group's limit.
// In the second case the widget is already in the line, and the content size is cut to the limit.
// A limit of 0 means none. A missing group or a flow without direction places nothing and returns
// 1.
int __gwGrpAddGliph(gwGroup* g, gwWgt* w) {
  if (!g || !(g->flow & GW_FLOW_DIR_MASK)) return 1;
  gwLine* line = g->openLine;
  if (line) {
    AddToOpenLine(g, line, w);
  } else {
    line = OpenNewLine(g, w);
    if (!line) return 0;
  }
  w->layoutItem = line;
  if (line->last) line->last->nextInGroup = w;
  else line->first = w;
  line->last = w;
  const uint32_t dir = g->flow & GW_FLOW_DIR_MASK;
  if (dir == GW_FLOW_ROW && g->limitWidth > 0 && g->contentWidth > g->limitWidth) {
    g->contentWidth = g->limitWidth;
    return 0;
  }
  if (dir == GW_FLOW_COLUMN && g->limitHeight > 0 && g->contentHeight > g->limitHeight) {
    g->contentHeight = g->limitHeight;
    return 0;
  }
  return 1;
}

// ---- Lines ---------------------------------------------------------------------------------

uint32_t gwLineFlags(uint32_t bits, uint32_t previous) {
  uint32_t f = 0;
  if (bits & 0x200) f |= GW_LINE_CENTRE;
  else if (bits & 0x400) f |= GW_LINE_NEAR;
  else if (bits & 0x700) f |= GW_LINE_FAR;
  if (bits & 0x8000) f |= GW_LINE_ACROSS_CENTRE;
  else if (bits & 0x4000) f |= GW_LINE_ACROSS_FAR;
  if (bits & 0x1000) f |= GW_LINE_SECOND_1;
  if (bits & 0x2000) f |= GW_LINE_SECOND_2;
  if (!(bits & 0x3000) && (bits & 0x3800)) f |= GW_LINE_SECOND;
  return f ? f : previous;
}

// Moves the widgets of a line along the flow into the free space: all of it for far, half for
// centre. With a content width of 200 and a line of 150, centring moves them by 25. The shift is
// relative and the line's own position stays, so a second call with the same sizes would move them
// again.
void gwLineAlign(gwGroup* g, gwLine* line, uint32_t anchor) {
  if (!g || !line) return;
  const bool farEdge = g->flow & GW_FLOW_FAR_EDGE;
  const uint32_t place = line->flags & GW_LINE_PLACE_MASK;
  float diff;
  bool rows;
  if (Rows(g)) {
    rows = true;
    // The final width is set only when the line closes, so the open line is measured by its
    // running width.
    diff = g->contentWidth - (line == g->openLine ? line->width : line->finalWidth);
    if (!(place & GW_LINE_FAR) && !(farEdge && (anchor & GW_ANCHOR_RIGHT) && !place)) {
      if (!(place & GW_LINE_CENTRE)) return;
      diff /= 2;
    }
  } else if (Columns(g)) {
    rows = false;
    diff = g->contentHeight - (line == g->openLine ? line->height : line->finalHeight);
    if (!(place & GW_LINE_FAR) && !(farEdge && (anchor & GW_ANCHOR_BOTTOM) && !place)) {
      if (!(place & GW_LINE_CENTRE)) return;
      diff /= 2;
    }
  } else {
    return;
  }
  const float m = floorf(diff);
  if (m <= 0) return;
  for (gwWgt* w = line->first; w; w = w->nextInGroup) gwWgtShift(w, rows ? m : 0, rows ? 0 : m);
}

// Fixes the final size that the next line is placed by. In rows this includes the padding, and x
// goes back to the outer edge to match.
void gwLineEnd(gwGroup* g) {
  if (!g || !g->openLine) return;
  gwLine* line = g->openLine;
  line->finalWidth = line->width;
  line->finalHeight = line->height;
  if (Rows(g)) {
    line->finalWidth += line->padLeft + line->padRight;
    line->x -= line->padLeft;
    g->contentWidth = std::max(g->contentWidth, line->finalWidth);
  } else if (Columns(g)) {
    g->contentHeight = std::max(g->contentHeight, line->finalHeight);
  }
  g->openLine = nullptr;
}

// ---- Finishing and extents -----------------------------------------------------------------

namespace {

// Far-edge groups: a bottom-anchored row flow is stacked anew from the bottom, a right-anchored
// column flow from the right, each line ending where the one before it began.
void Restack(gwGroup* g) {
  const bool rowsUp = Rows(g) && (g->flow & GW_FLOW_NEXT_BELOW) && (g->anchor & GW_ANCHOR_BOTTOM);
  const bool columnsLeft = Columns(g) && (g->flow & GW_FLOW_NEXT_RIGHT) && (g->anchor & GW_ANCHOR_RIGHT);
  if (!rowsUp && !columnsLeft) return;
  float pos = rowsUp ? floorf(g->contentHeight + g->y) : floorf(g->contentWidth + g->x);
  for (gwListNode* n = g->lines.head; n; n = n->next) {
    auto* line = static_cast<gwLine*>(n->data);
    if (!(line->flags & GW_LINE_ALIGN_AT_CLOSE)) gwLineAlign(g, line, g->anchor);
    const bool open = line == g->openLine;
    const float size = rowsUp ? (open ? line->height : line->finalHeight) : (open ? line->width : line->finalWidth);
    const float start = pos - size;
    const float d = start - (rowsUp ? line->y : line->x);
    if (rowsUp) line->y = start;
    else line->x = start;
    for (gwWgt* w = line->first; w; w = w->nextInGroup) gwWgtShift(w, rowsUp ? 0 : d, rowsUp ? d : 0);
    pos = start - (rowsUp ? g->gapY : g->gapX);
  }
}

}  // namespace

// Runs once per group until gwGroupReset, because the shifts it makes are relative. Groups without
// lines or without an anchor are left alone and are not marked as finished.
void gwGroupFinish(gwGroup* g) {
  if (!g || g->finished || !g->lines.head || !(g->anchor & GW_ANCHOR_MASK)) return;
  g->finished = 1;
  const bool farEdge = g->flow & GW_FLOW_FAR_EDGE;
  const bool manyLines = g->lines.head != g->lines.tail;
  const bool limited = g->limitWidth > 0 || g->limitHeight > 0;
  if (farEdge && manyLines && limited) {
    const float dx = (g->anchor & GW_ANCHOR_RIGHT) ? floorf(g->limitWidth - g->contentWidth) : 0;
    const float dy = (g->anchor & GW_ANCHOR_BOTTOM) ? floorf(g->limitHeight - g->contentHeight) : 0;
    // The origin moves along with the lines, since Restack measures from it.
    g->x += dx;
    g->y += dy;
    for (gwListNode* n = g->lines.head; n; n = n->next) {
      auto* line = static_cast<gwLine*>(n->data);
      line->x += dx;
      line->y += dy;
      for (gwWgt* w = line->first; w; w = w->nextInGroup) gwWgtShift(w, dx, dy);
    }
    Restack(g);
  } else {
    for (gwListNode* n = g->lines.head; n; n = n->next) {
      auto* line = static_cast<gwLine*>(n->data);
      // A closed line with GW_LINE_ALIGN_AT_CLOSE was already aligned in gwGroupEnd and must not
      // move twice; the open one has not had its turn.
      if (!(line->flags & GW_LINE_ALIGN_AT_CLOSE) || line == g->openLine) gwLineAlign(g, line, g->anchor);
    }
  }
  // Closing the last line can still enlarge the content, so the extents are taken afterwards.
  gwLineEnd(g);
  g->extentWidth = g->contentWidth;
  g->extentHeight = g->contentHeight;
}

void gwLayoutFinish(gwLayoutRoot* root) {
  if (!root) return;
  for (auto& slot : root->corners)
    for (gwGroup* g = slot.first; g; g = g->next) gwGroupFinish(g);
}

// Measures from the window origin to the furthest right and bottom edge, either of the visible
// widgets or of the groups. The group extents come from gwGroupFinish, so that has to run first.
// Both outputs are written even for an invalid window, and the result is 0 when both are 0.
int gwWindowExtent(gwWindow* window, int visibleOnly, int32_t* width, int32_t* height) {
  gwWindow* w = gwWindowValid(window);
  float right = 0, bottom = 0;
  if (w && visibleOnly) {
    for (gwWgt* h = w->widgetsHead; h; h = h->nextRow) {
      if (!h->visible || h->hidden) continue;
      right = std::max(right, h->x + h->width);
      bottom = std::max(bottom, h->y + h->height);
    }
  } else if (w && w->layoutRoot) {
    for (auto& slot : w->layoutRoot->corners)
      for (gwGroup* g = slot.first; g; g = g->next) {
        right = std::max(right, g->x + g->extentWidth);
        bottom = std::max(bottom, g->y + g->extentHeight);
      }
  }
  *width = static_cast<int32_t>(lroundf(right));
  *height = static_cast<int32_t>(lroundf(bottom));
  return *width != 0 || *height != 0;
}

// ---- Application helpers -------------------------------------------------------------------

namespace {

// A null window stands for the current one.
gwWindow* Target(gwWindow* window) { return gwWindowValid(window ? window : gwCurrentWindow()); }

uint32_t InsertionAnchor(gwWindow* w) { return w->insertion ? w->insertion->anchor : GW_ANCHOR_DEFAULT; }

// Creates the root on first use; the result is null if that fails.
gwLayoutRoot* RootOf(gwWindow* w) {
  if (!w->layoutRoot) w->layoutRoot = __layoutCreate(w, 0, 0);
  return w->layoutRoot;
}

uint32_t NormaliseAnchor(uint32_t anchor) {
  return gwNormaliseFlags(anchor & GW_ANCHOR_MASK) & GW_ANCHOR_MASK;
}

}  // namespace

// Returns the anchor in force before the call. An argument without anchor bits changes nothing, so
// it serves to read the current value.
uint32_t gwSetAnchor(gwWindow* window, uint32_t anchor) {
  gwWindow* w = Target(window);
  if (!w || !w->insertion) return 0;
  const uint32_t previous = w->insertion->anchor;
  if (anchor & 0xFF000) w->insertion->anchor = NormaliseAnchor(anchor) | GW_FLAG_ANCHOR_FROM_STATE;
  return previous;
}

// Looks up without creating anything; an anchor of 0 means the insertion's.
gwGroup* gwGroupFind(gwWindow* window, uint32_t anchor) {
  gwWindow* w = Target(window);
  if (!w || !w->layoutRoot) return nullptr;
  return gwLayoutGroupFor(w->layoutRoot, anchor ? anchor : InsertionAnchor(w), 0);
}

// An existing group at the given anchor is returned as it is. Failing that, the insertion's corner
// decides, and the argument becomes the insertion's anchor only if that had none.
gwGroup* gwGroupGet(gwWindow* window, uint32_t anchor) {
  gwWindow* w = Target(window);
  if (!w) return nullptr;
  if (anchor) {
    if (gwGroup* g = gwGroupFind(w, anchor)) return g;
  }
  if (w->insertion && !(w->insertion->anchor & GW_ANCHOR_MASK) && anchor)
    w->insertion->anchor = NormaliseAnchor(anchor) | GW_FLAG_ANCHOR_FROM_STATE;
  gwLayoutRoot* root = RootOf(w);
  return root ? gwLayoutGroupFor(root, InsertionAnchor(w), 1) : nullptr;
}

uint32_t gwSetGroupFlow(gwWindow* window, uint32_t flow) {
  gwWindow* w = Target(window);
  if (!w) return 0;
  gwGroup* g = gwGroupGet(w, 0);
  // With a root but no group, for example when the anchor names no corner, the flow becomes the
  // default for first groups made later.
  if (!g) {
    if (!w->layoutRoot) return 0;
    const uint32_t previous = w->layoutRoot->defaults.flow;
    w->layoutRoot->defaults.flow = gwFlowNormalise(flow);
    return previous;
  }
  const uint32_t previous = g->flow;
  const uint32_t next = gwFlowNormalise(flow);
  // Lines already placed fix the direction. A refused change also returns the previous flow, so
  // the result does not show whether it took effect.
  if (g->lines.head && (next & GW_FLOW_DIR_MASK) != (g->flow & GW_FLOW_DIR_MASK)) return previous;
  g->flow = next;
  return previous;
}

// Lines already placed do not move along, so this belongs before the first widget of the group.
void gwSetGroupOrigin(gwWindow* window, uint32_t anchor, float x, float y) {
  gwGroup* g = gwGroupGet(window, anchor);
  if (!g) return;
  g->x = x;
  g->y = y;
}

// Sets the horizontal gap only; gapY keeps its value.
void gwSetGroupGap(gwWindow* window, float gap) {
  if (gwGroup* g = gwGroupGet(window, 0)) g->gapX = gap;
}

// The new group is not made current; gwGroupSelect does that. With reuse, an empty current group
// is returned instead of a new one.
gwGroup* gwGroupNew(gwWindow* window, uint32_t anchor, int reuse) {
  gwWindow* w = Target(window);
  if (!w) return nullptr;
  gwLayoutRoot* root = RootOf(w);
  const int corner = gwLayoutCorner(NormaliseAnchor(anchor ? anchor : InsertionAnchor(w)));
  if (!root || corner < 0) return nullptr;
  gwGroup* current = root->corners[corner].current;
  if (reuse && current && !current->lines.head) {
    // The group before may have grown since this one was made, so the position is worked out
    // again.
    if (gwGroup* p = current->prev) {
      current->x = p->x;
      current->y = p->y + p->contentHeight + p->gapY;
    }
    return current;
  }
  gwGroup* g = __gwLayoutGrpCreate(root, corner);
  // The chain always grows at its end, but the position follows the current group: if that is not
  // the last one, the new group is placed below it instead.
  if (g && current && current != g->prev) {
    g->x = current->x;
    g->y = current->y + current->contentHeight + current->gapY;
  }
  return g;
}

void gwGroupSelect(gwGroup* g) {
  if (!g || g->tag != kGwGroupTag) return;
  gwWindow* w = gwWindowValid(g->window);
  if (!w || !w->layoutRoot) return;
  const int corner = gwLayoutCorner(g->anchor);
  if (corner < 0) return;
  w->layoutRoot->corners[corner].current = g;
  // Keeps the insertion on this corner, so helpers called with anchor 0 then find the selected
  // group.
  if (w->insertion) w->insertion->anchor = g->anchor | GW_FLAG_ANCHOR_FROM_STATE;
}

void gwGroupEnd(gwWindow* window) {
  gwGroup* g = gwGroupFind(window, 0);
  if (!g || !g->openLine) return;
  // The line is closed only when the flow steps to a next line or has bit 0x20; otherwise it stays
  // open and takes further widgets.
  const bool lineAdvance = (g->flow & GW_FLOW_DIR_MASK) && (g->flow & (GW_FLOW_NEXT_RIGHT | GW_FLOW_NEXT_BELOW));
  if (!lineAdvance && !(g->flow & 0x20)) return;
  // Must come before gwLineEnd, which clears openLine. The line is aligned to the content width or
  // height reached so far, and lines added later do not move it again.
  if (g->openLine->flags & GW_LINE_ALIGN_AT_CLOSE) gwLineAlign(g, g->openLine, g->anchor);
  gwLineEnd(g);
}

// Reads the extent stored by gwGroupFinish, not the running content height; without a group the
// result is 0.
float gwGroupHeight(gwWindow* window, uint32_t anchor) {
  gwGroup* g = gwGroupFind(window, anchor);
  return g ? g->extentHeight : 0;
}

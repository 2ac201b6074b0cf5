// layout.h - placing widgets without coordinates: a layout root per window (and per widget
// that has members) with four corner slots, groups stacked in each slot, lines of widgets in
// each group, the flow codes, line alignment, the finishing pass run when a window is shown,
// extents, and the helpers by which application code steers the layout.
// Coordinates are float pixels in the frame of the group's anchor corner.
// GUI thread only.
#pragma once

#include <stdint.h>

#include "gw/list.h"
#include "gw/window.h"

struct gwWgt;

constexpr uint32_t kGwGroupTag = 0x47475250;  // 'GGRP'

// Flow codes.
enum : uint32_t {
  GW_FLOW_ROW = 0x1,        // widgets side by side
  GW_FLOW_COLUMN = 0x2,     // widgets one below the other
  GW_FLOW_STACK = 0x4,      // widgets on top of each other
  GW_FLOW_DIR_MASK = 0x7,
  GW_FLOW_NEXT_RIGHT = 0x8, // new lines to the right of the previous one
  GW_FLOW_NEXT_BELOW = 0x10,// new lines below the previous one
  GW_FLOW_FAR_EDGE = 0x400000,
  GW_FLOW_COLUMNS = 10,     // widgets downwards, next column to the right
  GW_FLOW_ROWS = 17,        // widgets rightwards, next row below
};

// Line alignment flags.
enum : uint32_t {
  GW_LINE_FAR = 0x100,
  GW_LINE_CENTRE = 0x200,
  GW_LINE_NEAR = 0x400,
  GW_LINE_PLACE_MASK = 0x700,
  GW_LINE_SECOND = 0x800,
  GW_LINE_SECOND_1 = 0x1000,
  GW_LINE_SECOND_2 = 0x2000,
  GW_LINE_ACROSS_FAR = 0x4000,
  GW_LINE_ACROSS_CENTRE = 0x8000,
  GW_LINE_ALIGN_AT_CLOSE = 0x800000,
};

struct gwLine {
  gwWgt* first;
  gwWgt* last;
  float x, y;
  float finalWidth, finalHeight;  // set when the line is closed
  float width, height;            // running
  float padLeft, padRight;
  uint32_t flags;
};

struct gwGroup {
  uint32_t tag;  // kGwGroupTag
  gwGroup* next;
  gwGroup* prev;
  uint32_t anchor;  // anchor bits (0xFC000)
  float x, y;
  float extentWidth, extentHeight;
  float contentWidth, contentHeight;
  gwWindow* window;
  int32_t active;
  uint32_t flow;
  float gapX, gapY;
  intptr_t value;
  gwList2 lines;      // node data: gwLine*
  gwLine* openLine;   // the current line, null when none is open
  float limitWidth, limitHeight;  // groups inside a widget: the parent's cell (0 = none)
  uint32_t lineFlags;
  float linePadLeft, linePadRight;
  float lastLineX, lastLineY;
  int32_t finished;
  int32_t useCount;   // panels using the group
};

// Default settings copied into every new group of a root.
struct gwGroupDefaults {
  int32_t active;
  uint32_t flow;
  float marginX, marginY;
  float gapX, gapY;
};

enum : int { GW_CORNER_TOP_LEFT, GW_CORNER_TOP_RIGHT, GW_CORNER_BOTTOM_LEFT, GW_CORNER_BOTTOM_RIGHT,
             GW_CORNER_COUNT };

struct gwLayoutRoot {
  struct {
    gwGroup* first;
    gwGroup* current;
  } corners[GW_CORNER_COUNT];
  int32_t active;
  gwGroupDefaults defaults;
  gwWindow* window;
};

// ---- Application helpers (window null = the current window) ---------------------------------
uint32_t gwSetAnchor(gwWindow* window, uint32_t anchor);
uint32_t gwSetGroupFlow(gwWindow* window, uint32_t flow);
void gwSetGroupOrigin(gwWindow* window, uint32_t anchor, float x, float y);
void gwSetGroupGap(gwWindow* window, float gap);
gwGroup* gwGroupGet(gwWindow* window, uint32_t anchor);
gwGroup* gwGroupFind(gwWindow* window, uint32_t anchor);
gwGroup* gwGroupNew(gwWindow* window, uint32_t anchor, int reuse);
void gwGroupSelect(gwGroup* group);
void gwGroupEnd(gwWindow* window);
void gwLineAlign(gwGroup* group, gwLine* line, uint32_t anchor);
void gwLineEnd(gwGroup* group);
float gwGroupHeight(gwWindow* window, uint32_t anchor);
uint32_t gwLineFlags(uint32_t bits, uint32_t previous);

// ---- Toolkit internals ----------------------------------------------------------------------
// Normalised flow code.
uint32_t gwFlowNormalise(uint32_t flow);
// Corner slot of an anchor, or -1 (centre and middle anchors are not laid out).
int gwLayoutCorner(uint32_t anchor);
// New root (window layout: defaults flow 10, gaps 2; a widget's child layout: flow from the
// add flags or 17, gaps 0). Null (reported as "__layoutCreate") when memory runs out.
gwLayoutRoot* __layoutCreate(gwWindow* window, int childLayout, uint32_t flow);
// Frees the groups of a root; a group used by a panel stays, and then the root stays too,
// unless force is set (the window itself goes away). Returns 1 when the root was freed.
int gwLayoutFree(gwLayoutRoot* root, int force);
gwGroup* __gwLayoutGrpCreate(gwLayoutRoot* root, int corner);
// The slot's current group (created on first use) for a widget's anchor, or null.
gwGroup* gwLayoutGroupFor(gwLayoutRoot* root, uint32_t anchor, int create);
// Places a widget; returns its visibility (0 when beyond the group's limit or on failure).
int __gwGrpAddGliph(gwGroup* group, gwWgt* widget);
void gwLayoutFinish(gwLayoutRoot* root);
// Largest x + width, y + height over the groups (or the visible row heads); 0 = nothing.
int gwWindowExtent(gwWindow* window, int visibleOnly, int32_t* width, int32_t* height);
// Empties a group (its lines) so that it can be filled anew at (x, y).
void gwGroupReset(gwGroup* group, float x, float y);
void gwGroupFinish(gwGroup* group);

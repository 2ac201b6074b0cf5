// text_draw.h - drawing a run of 8-bit text with a font's display lists, placed in a box of
// the current row's coordinates, in any of the four axis directions of the row projection;
// optional trailing ellipsis and the engraved look of disabled text.
// The widget draw calls are thin wrappers over these (they pass the widget's box, text
// position, visible range and truncation flag).
// Leaves out: setting the text colour (the caller does, before the call), clipping, picking
// (text is kept out of the selection pass by the callers).
#pragma once

#include <stdint.h>

#include "gw/font.h"

// Axis directions of the current projection.
enum : int {
  kTextAxisXLeft = 1,  // x runs to the left (origin at the right edge)
  kTextAxisYDown = 2,  // y runs down (origin at the top edge)
};

// A box in row coordinates and the text origin inside it, in pixels to the right and up on
// screen from the box's corner that is left and bottom on screen.
struct gwTextBox {
  float x, y, cellWidth, cellHeight;
  float textX, textY;
};

// Bitmap text paths: the font's atlas when it has one (the default), or its display lists
// (kept for comparison). Returns the previous path.
enum : int { kTextPathAuto = 0, kTextPathLists = 1 };
int gwTextSetPath(int path);

// The axis directions the current projection matrix sets up.
int gwTextAxesFromProjection();
// Draws count bytes of text (and "..." after them when ellipsis is set) in the current colour.
void gwTextDraw(const gwFont* font, const char* text, int count, int ellipsis,
                const gwTextBox& box, int axes);
// The engraved look: a copy in the light colour one pixel right and one pixel down on
// screen, then the text in the dark colour. Colours are 0x00BBGGRR. Outline fonts have no
// engraved look: they draw once in the dark colour.
void gwTextDrawEngraved(const gwFont* font, const char* text, int count, int ellipsis,
                        const gwTextBox& box, int axes, uint32_t light, uint32_t dark);

// render_internal.h - helpers shared by the drawing files of the toolkit (not for other
// modules): packed colours to GL, the screen-oriented frame of a widget box, and the looks the
// primitives take from a widget.
#pragma once

#include <stdint.h>

#include "gw/widget.h"

// Makes a packed 0x00BBGGRR colour of 0..127 channels the drawing colour (gw/draw_vertex.h).
void gwGLColorPacked(uint32_t rgb);
// The same colour as 8-bit channels (what the framebuffer gets), 0x00BBGGRR.
uint32_t gwPackedTo8Bit(uint32_t rgb);
void gwRenderResetWindowCaches(gwWindow* window);

// Axis directions of a widget's row (gw/text_draw.h kTextAxis* bits): from its anchor bits, or
// from the current projection for a row without them.
int gwWgtAxes(const gwWgt* widget);

// A box in the row's coordinates with a modelview frame pushed so that (0, 0) is its top-left
// corner on screen, u runs right and v down on screen. Pops on destruction.
struct gwScreenBox {
  float w, h;
  gwScreenBox(float x, float y, float cw, float ch, int axes);
  ~gwScreenBox();
  gwScreenBox(const gwScreenBox&) = delete;
  gwScreenBox& operator=(const gwScreenBox&) = delete;
};

// A gradient face (gwDrawFaceV / gwDrawFaceH) with the hot look given by the caller.
void gwDrawFaceLook(gwWgt* widget, int mode, int hot, bool vertical);

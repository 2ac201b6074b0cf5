// draw_vertex.h - the one vertex form of the toolkit's drawing. Every vertex carries a colour
// and a texture coordinate, and a window's context draws with smooth shading, 2D texturing and
// the alpha test on; solid shapes sample an opaque white texture, text samples its atlas. A
// software renderer then builds one pipeline for everything a window draws instead of one per
// kind of primitive (fills, gradients, text), and building those is most of the cost of a
// window's first frame there.
//
// Texel (0, 0) of every texture the toolkit draws with is opaque white (the white texture of
// the drawing state and each text atlas), so solid shapes need no texture change of their own.
//
// Colours keep the form they were given in (0..127 bytes, bytes, floats) so every vertex gets
// the value GL made of that form before; the alpha is always opaque.
#pragma once

#include <stdint.h>

// The drawing colour for the vertices that follow; also GL's current colour, for drawing that
// gives no colour of its own (bitmap and outline text).
void gwDrawColorHalfBytes(uint32_t packed);  // 0x00BBGGRR of 0..127 channels (signed bytes)
void gwDrawColorBytes(uint8_t r, uint8_t g, uint8_t b);
void gwDrawColorFloats(float r, float g, float b);

// A primitive of the vertices that follow (glBegin / glEnd, or the pick pass's arrays below).
void gwDrawBegin(unsigned mode);
void gwDrawEnd();

// A vertex of a solid shape, in the drawing colour (inside gwDrawBegin / gwDrawEnd).
void gwDrawVertex(float x, float y);
// A vertex sampling the bound texture at (u, v), in the drawing colour.
void gwDrawTexVertex(float u, float v, float x, float y);
// Makes the white texel GL's current texture coordinate, for drawing that gives none per vertex.
void gwDrawTexCoordWhite();
// A filled rectangle between two corners, as glRectf draws it.
void gwDrawRect(float x0, float y0, float x1, float y1);

// While on (the pick pass, in selection mode), the primitives keep their vertices' positions
// and draw them from client memory at gwDrawEnd; colours and texture coordinates do not matter
// there. The GL library's selection path keeps a reference to every vertex buffer that
// immediate-mode vertices fill and never lets it go, so each buffer a pick touched stayed
// allocated (half a megabyte for about every click); client memory is not held.
void gwDrawPickArrays(bool on);

// The drawing state of a new context (the current one): smooth shading, the alpha test, and 2D
// texturing with the white texture bound (until text binds its atlas).
void gwDrawStateInit();

// glx.h - pixel formats and OpenGL contexts of platform windows, on GLX.
//
// A pixel format is a GLX frame-buffer configuration of the screen, numbered from 1 in the
// server's list. Choosing takes the first configuration that has at least the requested
// sizes (double-buffered RGBA on a TrueColor visual, drawable to a window); setting it on a
// window creates the window's X window with that configuration's visual and its own colormap
// (the visual is not the default one), so it can be set only once, during WM_CREATE.
// Describing reports the sizes, PFD_SWAP_COPY from the swap method, and PFD_GENERIC_FORMAT
// for a slow configuration or a renderer that is not accelerated (a software rasteriser).
// Palettes exist only for visuals with writable colour cells (PseudoColor, GrayScale,
// DirectColor); a TrueColor format never asks for one.
// Leaves out: indirect rendering (reported by platGlxCreateContext as a failure).
#pragma once

#include <stdint.h>

#include "plat/gui/messages.h"

// The device context of a window: the window itself.
using PlatDC = PlatWnd;
using PlatGLContext = void*;
using PlatPalette = uintptr_t;

#ifndef _WIN32
enum : uint32_t {
  PFD_DOUBLEBUFFER = 0x1, PFD_DRAW_TO_WINDOW = 0x4, PFD_SUPPORT_OPENGL = 0x20,
  PFD_GENERIC_FORMAT = 0x40, PFD_NEED_PALETTE = 0x80, PFD_SWAP_COPY = 0x400,
};
enum : uint8_t { PFD_TYPE_RGBA = 0, PFD_TYPE_COLORINDEX = 1 };
#endif

// The members of the pixel format descriptor this program reads and writes.
struct PlatPixelFormat {
  uint16_t size;     // 40
  uint16_t version;  // 1
  uint32_t flags;
  uint8_t pixelType;
  uint8_t colorBits, redBits, redShift, greenBits, greenShift, blueBits, blueShift;
  uint8_t alphaBits, depthBits, stencilBits;
};

struct PlatPaletteEntry {
  uint8_t red, green, blue, flags;
};

PlatDC platGetDC(PlatWnd hwnd);
void platReleaseDC(PlatWnd hwnd, PlatDC dc);
// Index of the first configuration meeting the request, 0 = none.
int platChoosePixelFormat(PlatDC dc, const PlatPixelFormat* request);
// Fills out for format index; returns the number of formats, 0 for a bad index.
int platDescribePixelFormat(PlatDC dc, int index, PlatPixelFormat* out);
bool platSetPixelFormat(PlatDC dc, int index);
// Bits per pixel of the screen.
int platDisplayBitsPerPixel(PlatDC dc);
PlatGLContext platGlCreateContext(PlatDC dc);
// ctx null releases the calling thread's current context.
bool platGlMakeCurrent(PlatDC dc, PlatGLContext ctx);
PlatGLContext platGlGetCurrentContext();
bool platGlDeleteContext(PlatGLContext ctx);
bool platSwapBuffers(PlatDC dc);

int platGetSystemPaletteEntries(PlatDC dc, int start, int count, PlatPaletteEntry* out);
// A colormap with the entries installed on the window (writable visuals only), or 0.
PlatPalette platCreatePalette(PlatDC dc, const PlatPaletteEntry* entries, int count);
// Installs the palette's colours on the window again; the number of entries realised.
int platRealizePalette(PlatDC dc, PlatPalette palette);
bool platDeletePalette(PlatPalette palette);

// glcontext.h - the OpenGL side of a toolkit window: pixel format choice on the window's
// device context (a GLX configuration, plat/gui/glx.h), the logical palette of palette-based
// formats, context creation with the fixed GL state, making current, the viewport, the pixel
// projection of a widget row by its anchor corner, context deletion, and the one-time log
// lines about the GL implementation.
// GUI thread only. The platform calls go through gwGLSys, which tests replace to make them fail
// or to present other displays.
#pragma once

#include <stdint.h>

#include "plat/gui/glx.h"

struct gwWindow;

struct gwGLSysCalls {
  int (*choosePixelFormat)(PlatDC dc, const PlatPixelFormat* request);
  int (*describePixelFormat)(PlatDC dc, int index, PlatPixelFormat* out);
  bool (*setPixelFormat)(PlatDC dc, int index);
  int (*displayBitsPerPixel)(PlatDC dc);
  PlatGLContext (*createContext)(PlatDC dc);
  bool (*makeCurrent)(PlatDC dc, PlatGLContext ctx);
  PlatGLContext (*getCurrentContext)();
  bool (*deleteContext)(PlatGLContext ctx);
  int (*getSystemPaletteEntries)(PlatDC dc, int start, int count, PlatPaletteEntry* out);
  PlatPalette (*createPalette)(PlatDC dc, const PlatPaletteEntry* entries, int count);
  int (*realizePalette)(PlatDC dc, PlatPalette palette);
  bool (*swapBuffers)(PlatDC dc);  // the swaps of widget redraws (tests count them)
};
extern gwGLSysCalls gwGLSys;
extern const gwGLSysCalls kGwGLSysDefault;  // the platform's calls
void gwGLSysRestore();                      // gwGLSys = kGwGLSysDefault

using gwGLChooser = int (*)(PlatDC dc, const PlatPixelFormat* request);

// 0 = format set (palette made if needed), 1 = failed.
int gwGLSetupPixelFormat(gwWindow* window);
int gwGLFindPixelFormat(PlatDC dc, PlatPixelFormat* request, gwGLChooser chooser);
int gwGLIsAccelerated(PlatDC dc, int index);
int gwGLAcceleratedChooser(PlatDC dc, const PlatPixelFormat* request);
int gwGLPlainChooser(PlatDC dc, const PlatPixelFormat* request);
PlatPalette gwGLCreatePalette(PlatDC dc, const PlatPixelFormat* format);
void gwGLLogInfo();
// During WM_CREATE: device context, pixel format, context, fixed state, viewport. 1 = success.
int gwGLInitContext(gwWindow* window, PlatWnd hwnd);
// Nonzero when the window's context is current afterwards.
int gwGLMakeCurrent(gwWindow* window);
int gwGLDeleteContext(gwWindow* window);
// Re-realises the window's palette (WM_QUERYNEWPALETTE); 1 with a palette, else 0.
int gwGLRealizePalette(gwWindow* window);
// Loads the pixel projection of a row whose head has the anchor bits (mask 0xFC000): the
// origin at the corner the bits 0x4000 (left) and 0x80000 (bottom) name. 0 = no anchor bits,
// nothing loaded.
int gwGLRowProjection(gwWindow* window, uint32_t anchorBits);

constexpr uint32_t kGwAnchorMask = 0xFC000;
constexpr uint32_t kGwAnchorLeft = 0x4000;
constexpr uint32_t kGwAnchorBottom = 0x80000;

// Clears the once-per-session log flags (gwTk.glLogged; gwShutdown clears them too), so that a
// test can watch them being set.
void gwGLResetLogFlags();

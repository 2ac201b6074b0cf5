// win32_wgl.cpp - pixel formats and OpenGL contexts of the layer's windows on WGL: the window's
// own device context (CS_OWNDC) is its DC, formats and contexts are the system's. Palettes are
// not kept: every format the program chooses is RGBA.
#include "plat/gui/glx.h"

#include "plat/win32/gui/system_names.h"

#include "plat/win32/gui/win32_internal.h"

namespace {

// Passes pixel format, context and buffer swap calls on to GDI and WGL, and copies format records
// between the layer's form and the system's. A PlatDC is the window's own record, so Dc only
// checks that the window is live and gives its stored device context; otherwise it gives null and
// the caller answers 0, null or false. The order for a new window is: choose a format, set it,
// create the context, make it current, since WGL needs a format on the device context before it
// can create a context there.
HDC Dc(PlatDC dc) { return Win32Live(dc) ? dc->dc : nullptr; }

PIXELFORMATDESCRIPTOR ToSystem(const PlatPixelFormat& f) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof p;
  p.nVersion = 1;
  p.dwFlags = f.flags;
  p.iPixelType = f.pixelType;
  p.cColorBits = f.colorBits;
  p.cRedBits = f.redBits;
  p.cRedShift = f.redShift;
  p.cGreenBits = f.greenBits;
  p.cGreenShift = f.greenShift;
  p.cBlueBits = f.blueBits;
  p.cBlueShift = f.blueShift;
  p.cAlphaBits = f.alphaBits;
  p.cDepthBits = f.depthBits;
  p.cStencilBits = f.stencilBits;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}

}  // namespace

PlatDC platGetDC(PlatWnd hwnd) { return Win32Live(hwnd) ? hwnd : nullptr; }
void platReleaseDC(PlatWnd, PlatDC) {}  // the window's own context stays with it

// The result is a 1-based index, 0 on failure. The system picks the closest format, not an exact
// match, so only platDescribePixelFormat tells what was really chosen.
int platChoosePixelFormat(PlatDC dc, const PlatPixelFormat* request) {
  HDC hdc = Dc(dc);
  if (!hdc || !request) return 0;
  const PIXELFORMATDESCRIPTOR p = ToSystem(*request);
  return ChoosePixelFormat(hdc, &p);
}

int platDescribePixelFormat(PlatDC dc, int index, PlatPixelFormat* out) {
  HDC hdc = Dc(dc);
  if (!hdc) return 0;
  PIXELFORMATDESCRIPTOR p{};
  // The system returns its highest format index here, so a null out with index 1 simply counts the
  // formats. An index out of range gives 0 and leaves out untouched.
  const int count = DescribePixelFormat(hdc, index, sizeof p, &p);
  if (count == 0 || !out) return count;
  *out = PlatPixelFormat{40, 1, p.dwFlags, p.iPixelType, p.cColorBits, p.cRedBits, p.cRedShift, p.cGreenBits,
                         p.cGreenShift, p.cBlueBits, p.cBlueShift, p.cAlphaBits, p.cDepthBits, p.cStencilBits};
  return count;
}

bool platSetPixelFormat(PlatDC dc, int index) {
  HDC hdc = Dc(dc);
  // SetPixelFormat wants a descriptor beside the index, so it is filled from the index first. The
  // system lets a window's format be set only once.
  PIXELFORMATDESCRIPTOR p{};
  return hdc && DescribePixelFormat(hdc, index, sizeof p, &p) && SetPixelFormat(hdc, index, &p);
}

int platDisplayBitsPerPixel(PlatDC dc) {
  HDC hdc = Dc(dc);
  return hdc ? GetDeviceCaps(hdc, BITSPIXEL) : 0;
}

PlatGLContext platGlCreateContext(PlatDC dc) {
  HDC hdc = Dc(dc);
  return hdc ? wglCreateContext(hdc) : nullptr;
}

bool platGlMakeCurrent(PlatDC dc, PlatGLContext ctx) {
  // Releasing the current context needs no device context, so this works even when the window is
  // already gone.
  if (!ctx) return wglMakeCurrent(nullptr, nullptr);
  HDC hdc = Dc(dc);
  return hdc && wglMakeCurrent(hdc, static_cast<HGLRC>(ctx));
}

PlatGLContext platGlGetCurrentContext() { return wglGetCurrentContext(); }
bool platGlDeleteContext(PlatGLContext ctx) { return ctx && wglDeleteContext(static_cast<HGLRC>(ctx)); }

bool platSwapBuffers(PlatDC dc) {
  HDC hdc = Dc(dc);
  return hdc && SwapBuffers(hdc);
}

int platGetSystemPaletteEntries(PlatDC dc, int start, int count, PlatPaletteEntry* out) {
  HDC hdc = Dc(dc);
  if (!hdc || !out || count <= 0) return 0;
  return static_cast<int>(GetSystemPaletteEntries(hdc, static_cast<UINT>(start), static_cast<UINT>(count),
                                                  reinterpret_cast<PALETTEENTRY*>(out)));
}

PlatPalette platCreatePalette(PlatDC, const PlatPaletteEntry*, int) { return 0; }
int platRealizePalette(PlatDC, PlatPalette) { return 0; }
bool platDeletePalette(PlatPalette) { return false; }

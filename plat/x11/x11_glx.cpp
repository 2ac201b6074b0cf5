// x11_glx.cpp - pixel formats, contexts and palettes on GLX.
#include <vector>

#include "Common/clib/common_lib.h"
#include "plat/gui/glx.h"
#include "plat/x11/x11_internal.h"

#include <GL/glxext.h>

namespace {

using QueryRendererFn = Bool (*)(Display*, int, int, int, unsigned int*);

// Does the screen's renderer draw with hardware? (GLX_MESA_query_renderer; without the
// extension the configuration's caveat alone decides.)
bool RendererAccelerated(X11State& s) {
  // The answer is kept for the session: -1 means not asked yet, and X11Reset puts it back to -1 so
  // that the next platOpen leads to a fresh query.
  if (s.rendererAccelerated >= 0) return s.rendererAccelerated == 1;
  auto query = reinterpret_cast<QueryRendererFn>(
      glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
  // Starts as accelerated, so a missing extension or a failed query never marks a format as
  // generic by itself.
  unsigned value = 1;
  const char* ext = glXQueryExtensionsString(s.dpy, s.screen);
  // A non-null pointer proves nothing, since glXGetProcAddress may return a stub for a function
  // the display lacks; the extension string has to name it too.
  if (query && ext && std::string(ext).find("GLX_MESA_query_renderer") != std::string::npos) {
    X11TrapBegin();
    if (!query(s.dpy, s.screen, 0, GLX_RENDERER_ACCELERATED_MESA, &value)) value = 1;
    X11TrapEnd();
  }
  s.rendererAccelerated = value ? 1 : 0;
  return value != 0;
}

// A failed query leaves v at 0, so an attribute this GLX does not know reads as 0 rather than as
// garbage.
int Attr(X11State& s, GLXFBConfig c, int attribute) {
  int v = 0;
  glXGetFBConfigAttrib(s.dpy, c, attribute, &v);
  return v;
}

// Counts the zero bits below the lowest set bit: 0xFF0000 gives 16, 0xFF gives 0. A zero mask, as
// visuals without colour masks have, also gives 0 instead of looping for ever.
int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The visual classes whose colormap cells a client may change; only these can have a colormap
// created with AllocAll.
bool WritableVisual(int cls) { return cls == PseudoColor || cls == GrayScale || cls == DirectColor; }

}  // namespace

// A device context is the window handle itself, so there is nothing to allocate here and nothing
// to release below.
PlatDC platGetDC(PlatWnd hwnd) { return X11Live(hwnd) ? hwnd : nullptr; }
void platReleaseDC(PlatWnd, PlatDC) {}

// Returns a 1-based index into s.configs, the numbering platDescribePixelFormat and
// platSetPixelFormat expect; 0 means no match or bad arguments.
int platChoosePixelFormat(PlatDC dc, const PlatPixelFormat* r) {
  X11State& s = X11();
  if (!X11Live(dc) || !r || !s.configs) return 0;
  const bool rgba = r->pixelType == PFD_TYPE_RGBA;
  std::vector<int> attrs = {
      GLX_X_RENDERABLE, True,
      GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
      GLX_RENDER_TYPE, rgba ? GLX_RGBA_BIT : GLX_COLOR_INDEX_BIT,
      GLX_DOUBLEBUFFER, (r->flags & PFD_DOUBLEBUFFER) ? True : False,
      GLX_BUFFER_SIZE, r->colorBits,
      GLX_ALPHA_SIZE, r->alphaBits,
      GLX_DEPTH_SIZE, r->depthBits,
      GLX_STENCIL_SIZE, r->stencilBits,
  };
  if (rgba) {
    attrs.push_back(GLX_X_VISUAL_TYPE);
    attrs.push_back(GLX_TRUE_COLOR);
  }
  // The terminator must come after the optional pair above, or GLX would stop reading before it.
  attrs.push_back(None);
  int count = 0;
  GLXFBConfig* found = glXChooseFBConfig(s.dpy, s.screen, attrs.data(), &count);
  int index = 0;
  // GLX sorts its matches best first, so only found[0] is looked up in the session's list. A match
  // at position 4 gives 5, and the non-zero index ends the loop.
  if (found && count > 0) {
    for (int k = 0; k < s.configCount && !index; ++k)
      if (s.configs[k] == found[0]) index = k + 1;
  }
  // Frees the returned array only; the configurations it pointed to stay valid.
  if (found) XFree(found);
  return index;
}

int platDescribePixelFormat(PlatDC dc, int index, PlatPixelFormat* out) {
  X11State& s = X11();
  if (!X11Live(dc) || index < 1 || index > s.configCount) return 0;
  // A null out asks only for the number of formats, which is also the result of a successful
  // description.
  if (!out) return s.configCount;
  GLXFBConfig c = s.configs[index - 1];
  XVisualInfo* vi = glXGetVisualFromFBConfig(s.dpy, c);
  // A configuration without an X visual cannot back a window, so it is reported as not
  // describable.
  if (!vi) return 0;
  *out = PlatPixelFormat{};
  out->size = 40;
  out->version = 1;
  out->flags = PFD_SUPPORT_OPENGL;
  if (Attr(s, c, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) out->flags |= PFD_DRAW_TO_WINDOW;
  if (Attr(s, c, GLX_DOUBLEBUFFER)) out->flags |= PFD_DOUBLEBUFFER;
  if (Attr(s, c, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG || !RendererAccelerated(s))
    out->flags |= PFD_GENERIC_FORMAT;
  // Without the OML extension Attr returns 0, which does not equal the copy value, and the flag
  // stays off.
  if (Attr(s, c, GLX_SWAP_METHOD_OML) == GLX_SWAP_COPY_OML) out->flags |= PFD_SWAP_COPY;
  const bool rgba = (Attr(s, c, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
  out->pixelType = rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
  if (WritableVisual(vi->c_class)) out->flags |= PFD_NEED_PALETTE;
  out->colorBits = static_cast<uint8_t>(Attr(s, c, GLX_BUFFER_SIZE));
  out->redBits = static_cast<uint8_t>(Attr(s, c, GLX_RED_SIZE));
  out->greenBits = static_cast<uint8_t>(Attr(s, c, GLX_GREEN_SIZE));
  out->blueBits = static_cast<uint8_t>(Attr(s, c, GLX_BLUE_SIZE));
  // The configuration gives only the width of each channel; its position comes from the visual's
  // masks.
  out->redShift = static_cast<uint8_t>(MaskShift(vi->red_mask));
  out->greenShift = static_cast<uint8_t>(MaskShift(vi->green_mask));
  out->blueShift = static_cast<uint8_t>(MaskShift(vi->blue_mask));
  out->alphaBits = static_cast<uint8_t>(Attr(s, c, GLX_ALPHA_SIZE));
  out->depthBits = static_cast<uint8_t>(Attr(s, c, GLX_DEPTH_SIZE));
  out->stencilBits = static_cast<uint8_t>(Attr(s, c, GLX_STENCIL_SIZE));
  XFree(vi);
  return s.configCount;
}

// Works once per window: the visual of an X window is fixed at its creation, so the X window is
// made here and a second call is refused.
bool platSetPixelFormat(PlatDC dc, int index) {
  X11State& s = X11();
  if (!X11Live(dc) || dc->pixelFormat || index < 1 || index > s.configCount) return false;
  GLXFBConfig c = s.configs[index - 1];
  XVisualInfo* vi = glXGetVisualFromFBConfig(s.dpy, c);
  if (!vi) return false;
  const bool ok = X11CreateXWindow(dc, vi);
  XFree(vi);
  if (!ok) return false;
  // Recorded only after the window exists, so a failed attempt leaves pixelFormat at 0 and the
  // call can be repeated.
  dc->fbconfig = c;
  dc->pixelFormat = index;
  return true;
}

int platDisplayBitsPerPixel(PlatDC) {
  X11State& s = X11();
  if (!s.dpy) return 0;
  // This is the depth of the root visual, which counts colour bits and not storage: typically 24
  // even where a pixel takes 32.
  return DefaultDepth(s.dpy, s.screen);
}

PlatGLContext platGlCreateContext(PlatDC dc) {
  X11State& s = X11();
  if (!X11Live(dc) || !dc->fbconfig) return nullptr;
  X11TrapBegin();
  GLXContext ctx = glXCreateNewContext(s.dpy, dc->fbconfig, GLX_RGBA_TYPE, nullptr, True);
  // The server's refusal may arrive after the call has returned a context; the sync in X11TrapEnd
  // brings it in before ctx is judged.
  const int err = X11TrapEnd();
  if (ctx && (err || !glXIsDirect(s.dpy, ctx))) {
    // Indirect rendering (a remote display) is not supported by the toolkit's drawing.
    if (!err) LogMessage("GLX: only indirect rendering is available on this display; a local display is needed");
    glXDestroyContext(s.dpy, ctx);
    return nullptr;
  }
  return ctx;
}

bool platGlMakeCurrent(PlatDC dc, PlatGLContext ctx) {
  X11State& s = X11();
  if (!s.dpy) return false;
  // Releasing the current context needs no window, so dc is not looked at and may be null.
  if (!ctx) return glXMakeCurrent(s.dpy, None, nullptr) == True;
  if (!X11Live(dc) || !dc->xwin) return false;
  X11TrapBegin();
  const Bool ok = glXMakeCurrent(s.dpy, dc->xwin, static_cast<GLXContext>(ctx));
  // X11TrapEnd stands first on purpose: behind a false ok it would be skipped, and the trap would
  // stay open and swallow later errors.
  return X11TrapEnd() == 0 && ok == True;
}

PlatGLContext platGlGetCurrentContext() { return glXGetCurrentContext(); }

bool platGlDeleteContext(PlatGLContext ctx) {
  X11State& s = X11();
  if (!s.dpy || !ctx) return false;
  // GLX puts off destroying a context while it is current, so it is released from this thread
  // first.
  if (glXGetCurrentContext() == ctx) glXMakeCurrent(s.dpy, None, nullptr);
  glXDestroyContext(s.dpy, static_cast<GLXContext>(ctx));
  return true;
}

bool platSwapBuffers(PlatDC dc) {
  X11State& s = X11();
  if (!X11Live(dc) || !dc->xwin) return false;
  glXSwapBuffers(s.dpy, dc->xwin);
  return true;
}

// ---- Palettes ------------------------------------------------------------------------------

int platGetSystemPaletteEntries(PlatDC dc, int start, int count, PlatPaletteEntry* out) {
  X11State& s = X11();
  if (!X11Live(dc) || !out || count <= 0 || start < 0) return 0;
  const int cells = DisplayCells(s.dpy, s.screen);
  int n = 0;
  std::vector<XColor> colors;
  // Stops at the end of the colormap: start 250 and count 10 with 256 cells give 6 entries, and n
  // reports how many were written.
  for (int k = start; k < start + count && k < cells; ++k) {
    XColor c{};
    c.pixel = static_cast<unsigned long>(k);
    colors.push_back(c);
  }
  if (colors.empty()) return 0;
  XQueryColors(s.dpy, DefaultColormap(s.dpy, s.screen), colors.data(), static_cast<int>(colors.size()));
  // X colours have 16 bits per channel; the high byte is the 8-bit value.
  for (const XColor& c : colors)
    out[n++] = PlatPaletteEntry{static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8),
                                static_cast<uint8_t>(c.blue >> 8), 0};
  return n;
}

PlatPalette platCreatePalette(PlatDC dc, const PlatPaletteEntry* entries, int count) {
  X11State& s = X11();
  if (!X11Live(dc) || !dc->fbconfig || !entries || count <= 0) return 0;
  XVisualInfo* vi = glXGetVisualFromFBConfig(s.dpy, dc->fbconfig);
  if (!vi) return 0;
  Colormap cmap = 0;
  if (WritableVisual(vi->c_class)) {
    X11TrapBegin();
    cmap = XCreateColormap(s.dpy, s.root, vi->visual, AllocAll);
    // XCreateColormap hands out an id without waiting for the server, so only the trap can tell
    // that the creation failed.
    if (X11TrapEnd() != 0) cmap = 0;
  }
  XFree(vi);
  if (!cmap) return 0;
  std::vector<XColor> colors;
  for (int k = 0; k < count; ++k) {
    XColor c{};
    c.pixel = static_cast<unsigned long>(k);
    // Times 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes 0x8080; the
    // shift by 8 in platGetSystemPaletteEntries gives the same byte back.
    c.red = static_cast<unsigned short>(entries[k].red * 257);
    c.green = static_cast<unsigned short>(entries[k].green * 257);
    c.blue = static_cast<unsigned short>(entries[k].blue * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    colors.push_back(c);
  }
  X11TrapBegin();
  XStoreColors(s.dpy, cmap, colors.data(), count);
  X11TrapEnd();
  return cmap;
}

int platRealizePalette(PlatDC dc, PlatPalette palette) {
  X11State& s = X11();
  if (!X11Live(dc) || !dc->xwin || !palette) return 0;
  // The window attribute tells a window manager which colormap to install; the call after it
  // installs the map directly. The result 1 means success, not a number of entries.
  XSetWindowColormap(s.dpy, dc->xwin, static_cast<Colormap>(palette));
  XInstallColormap(s.dpy, static_cast<Colormap>(palette));
  return 1;
}

bool platDeletePalette(PlatPalette palette) {
  X11State& s = X11();
  if (!s.dpy || !palette) return false;
  // A window that still has this colormap is left with none, as the server resets its attribute.
  XFreeColormap(s.dpy, static_cast<Colormap>(palette));
  return true;
}

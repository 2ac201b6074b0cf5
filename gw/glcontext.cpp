// glcontext.cpp - pixel formats, palettes and contexts of toolkit windows.
//
// Index: platform calls | pixel format search | palette | context | projection
#include "gw/glcontext.h"

#include <GL/gl.h>

#include <vector>

#include "Common/clib/common_lib.h"
#include "gw/draw_vertex.h"
#include "gw/font.h"
#include "gw/toolkit.h"
#include "gw/window.h"

// ---- Platform calls ------------------------------------------------------------------------

const gwGLSysCalls kGwGLSysDefault = {
    .choosePixelFormat = platChoosePixelFormat,
    .describePixelFormat = platDescribePixelFormat,
    .setPixelFormat = platSetPixelFormat,
    .displayBitsPerPixel = platDisplayBitsPerPixel,
    .createContext = platGlCreateContext,
    .makeCurrent = platGlMakeCurrent,
    .getCurrentContext = platGlGetCurrentContext,
    .deleteContext = platGlDeleteContext,
    .getSystemPaletteEntries = platGetSystemPaletteEntries,
    .createPalette = platCreatePalette,
    .realizePalette = platRealizePalette,
    .swapBuffers = platSwapBuffers,
};
// Pixel format, palette and context calls below go through this table, so replacing an entry
// redirects them. Getting and releasing the DC do not: gwGLInitContext calls the platform for
// those directly.
gwGLSysCalls gwGLSys = kGwGLSysDefault;

void gwGLSysRestore() { gwGLSys = kGwGLSysDefault; }

namespace {

constexpr uint8_t kAlphaBits[] = {8, 0};
// Each of these arrays is in order of preference, because the search stops at the first hit. One
// full pass makes at most 2 * 3 * 2 * 4 = 48 requests.
constexpr uint8_t kColorBits[] = {32, 24, 16};
constexpr uint8_t kStencilBits[] = {8, 0};
constexpr uint8_t kDepthBits[] = {32, 24, 16, 8};

PlatPixelFormat BaseRequest() {
  PlatPixelFormat r{};
  r.size = 40;
  r.version = 1;
  r.flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  r.pixelType = PFD_TYPE_RGBA;
  return r;
}

// Returns the first non-zero index and leaves the matching depth in the request. 0 means that no
// depth worked with the alpha, color and stencil bits the caller set.
int TryDepths(PlatDC dc, PlatPixelFormat* request, gwGLChooser chooser) {
  for (uint8_t depth : kDepthBits) {
    request->depthBits = depth;
    if (int index = chooser(dc, request)) return index;
  }
  return 0;
}

}  // namespace

// Lets the context, generic-video and pixel format messages be logged once more; otherwise each
// appears for the first window only.
void gwGLResetLogFlags() { gwTk.glLogged.info = gwTk.glLogged.generic = gwTk.glLogged.format = false; }

// ---- Pixel format search -------------------------------------------------------------------

int gwGLIsAccelerated(PlatDC dc, int index) {
  PlatPixelFormat desc{};
  // A format that cannot be described counts as not accelerated.
  if (gwGLSys.describePixelFormat(dc, index, &desc) == 0) return 0;
  return (desc.flags & PFD_GENERIC_FORMAT) == 0;
}

// Turns a generic match into 0, so the search goes on to the next combination instead of settling
// for software rendering.
int gwGLAcceleratedChooser(PlatDC dc, const PlatPixelFormat* request) {
  const int index = gwGLSys.choosePixelFormat(dc, request);
  return (index && gwGLIsAccelerated(dc, index)) ? index : 0;
}

int gwGLPlainChooser(PlatDC dc, const PlatPixelFormat* request) {
  return gwGLSys.choosePixelFormat(dc, request);
}

// The innermost loop changes first, so depth is given up before stencil, stencil before color, and
// alpha last: 16-bit color with alpha 8 is tried before 32-bit color without alpha. Returns 0 when
// nothing fits.
int gwGLFindPixelFormat(PlatDC dc, PlatPixelFormat* request, gwGLChooser chooser) {
  for (uint8_t alpha : kAlphaBits) {
    request->alphaBits = alpha;
    for (uint8_t color : kColorBits) {
      request->colorBits = color;
      for (uint8_t stencil : kStencilBits) {
        request->stencilBits = stencil;
        if (int index = TryDepths(dc, request, chooser)) return index;
      }
    }
  }
  // Displays of an odd depth (15 bits) get one more pass with exactly their depth.
  const int bits = gwGLSys.displayBitsPerPixel(dc);
  // A display of 15 bits goes on (15 % 8 = 7), while 16, 24 or 32 stop here because the loops
  // above covered them. Zero or less gives no usable depth.
  if (bits <= 0 || bits % 8 == 0) return 0;
  request->colorBits = static_cast<uint8_t>(bits);
  request->alphaBits = 0;
  request->stencilBits = 0;
  return TryDepths(dc, request, chooser);
}

// Returns 0 for success and 1 for failure, the reverse of most functions here. window->hdc must
// already be set. Accelerated formats are searched in full before any generic one is accepted, so
// a modest accelerated format beats a richer generic one.
int gwGLSetupPixelFormat(gwWindow* window) {
  PlatDC dc = window->hdc;
  PlatPixelFormat request = BaseRequest();
  int index = gwGLFindPixelFormat(dc, &request, gwGLAcceleratedChooser);
  if (!index) {
    request = BaseRequest();
    index = gwGLFindPixelFormat(dc, &request, gwGLPlainChooser);
  }
  if (!index) {
    ClibSystemMessageBox(nullptr, "ChoosePixelFormat() failed:  Cannot find a suitable pixel format.",
                         "Error", MB_OK);
    return 1;
  }
  if (!gwGLIsAccelerated(dc, index) && !gwTk.glLogged.generic) {
    gwTk.glLogged.generic = true;
    LogMessage("Video accelerated: [none] (Generic Video)");
  }
  if (!gwGLSys.setPixelFormat(dc, index)) {
    ClibSystemMessageBox(nullptr, "SetPixelFormat() failed:  Cannot set format specified.", "Error",
                         MB_OK);
    return 1;
  }
  // Overwrites the request with the format actually obtained, so the log line and the palette test
  // below see real values, not the ones asked for.
  if (gwGLSys.describePixelFormat(dc, index, &request) == 0) return 1;
  if (!gwTk.glLogged.format) {
    gwTk.glLogged.format = true;
    LogMessage("PixelFormat: AlphaBits=%d, ColorBits=%d, DepthBits=%d, StencilBits=%d%s",
               request.alphaBits, request.colorBits, request.depthBits, request.stencilBits,
               (request.flags & PFD_SWAP_COPY) ? ", swap_copy flag set" : "");
  }
  if ((request.flags & PFD_NEED_PALETTE) || request.pixelType == PFD_TYPE_COLORINDEX) {
    // A missing palette is reported but does not fail the setup.
    window->hPalette = gwGLCreatePalette(dc, &request);
    if (!window->hPalette)
      ClibSystemMessageBox(nullptr, "Select Logical palette... Cannot set format specified.", "",
                           MB_OK);
  }
  return 0;
}

// ---- Palette -------------------------------------------------------------------------------

PlatPalette gwGLCreatePalette(PlatDC dc, const PlatPixelFormat* format) {
  // Keeps the shift below in range: 16 bits give 65536 entries at most. Deeper formats get no
  // palette.
  if (format->colorBits == 0 || format->colorBits > 16) return 0;
  const int count = 1 << format->colorBits;
  std::vector<PlatPaletteEntry> entries(static_cast<size_t>(count));
  // At most 256 entries come from the system; the rest stay zero unless the RGBA branch fills
  // them. That branch replaces the colors of every entry.
  gwGLSys.getSystemPaletteEntries(dc, 0, count < 256 ? count : 256, entries.data());
  if (format->pixelType == PFD_TYPE_RGBA) {
    struct Channel { int bits, shift; size_t offset; } const channels[3] = {
        {format->redBits, format->redShift, offsetof(PlatPaletteEntry, red)},
        {format->greenBits, format->greenShift, offsetof(PlatPaletteEntry, green)},
        {format->blueBits, format->blueShift, offsetof(PlatPaletteEntry, blue)}};
    for (int i = 0; i < count; ++i) {
      uint8_t* entry = reinterpret_cast<uint8_t*>(&entries[static_cast<size_t>(i)]);
      for (const Channel& c : channels) {
        const int max = (1 << c.bits) - 1;
        // Cuts the channel's bits out of the index and stretches them to 0..255. With 3 bits at
        // shift 0, index 5 gives 5 * 255 / 7 = 182. A channel of no bits has max 0 and yields 0,
        // which avoids dividing by zero.
        entry[c.offset] = static_cast<uint8_t>(max > 0 ? ((i >> c.shift) & max) * 255 / max : 0);
      }
      entries[static_cast<size_t>(i)].flags = 0;
    }
  }
  const PlatPalette palette = gwGLSys.createPalette(dc, entries.data(), count);
  if (palette) gwGLSys.realizePalette(dc, palette);
  return palette;
}

int gwGLRealizePalette(gwWindow* window) {
  if (!window->hPalette) return 0;
  gwGLSys.realizePalette(window->hdc, window->hPalette);
  return 1;
}

// ---- Context -------------------------------------------------------------------------------

void gwGLLogInfo() {
  if (gwTk.glLogged.info) return;
  // Set before the strings are read, so a driver that returns no vendor is not asked again.
  gwTk.glLogged.info = true;
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (vendor) LogMessage("OpenGL: %s %s %s", vendor, version ? version : "", renderer ? renderer : "");
}

namespace {

// Needs the window's context to be current, since GL state belongs to the context.
void SetFixedState() {
  glDisable(GL_DEPTH_TEST);
  for (GLenum cap : {GL_FOG, GL_BLEND, GL_LIGHTING, GL_TEXTURE_1D, GL_CULL_FACE, GL_NORMALIZE, GL_DITHER,
                     GL_STENCIL_TEST})
    glDisable(cap);
  gwDrawStateInit();
  glLineWidth(1.0f);
  for (GLenum hint : {GL_FOG_HINT, GL_PERSPECTIVE_CORRECTION_HINT, GL_LINE_SMOOTH_HINT,
                      GL_POINT_SMOOTH_HINT, GL_POLYGON_SMOOTH_HINT})
    glHint(hint, GL_FASTEST);
}

}  // namespace

// The order matters: the pixel format must be set on the DC before a context is created from it,
// and the context must be current before any GL call. Returns 1 on success. On failure the context
// and DC are given back and their fields cleared, and window->hwnd is not written.
int gwGLInitContext(gwWindow* window, PlatWnd hwnd) {
  window->hdc = platGetDC(hwnd);
  bool ok = window->hdc && gwGLSetupPixelFormat(window) == 0;
  if (ok) {
    window->hglrc = gwGLSys.createContext(window->hdc);
    ok = window->hglrc != nullptr;
  }
  if (ok) ok = gwGLSys.makeCurrent(window->hdc, window->hglrc);
  if (!ok) {
    if (window->hglrc) {
      gwGLSys.deleteContext(window->hglrc);
      window->hglrc = nullptr;
    }
    if (window->hdc) {
      platReleaseDC(hwnd, window->hdc);
      window->hdc = nullptr;
    }
    return 0;
  }
  window->hwnd = hwnd;
  SetFixedState();
  gwGLLogInfo();
  // A font given to the window before it had a context can only be built now. If that fails the
  // font is dropped and the window still comes up.
  if (window->font && !gwWindowFontBuildPending(window)) gwWindowFontRelease(window);
  // Whatever context the font step left current, the viewport must go to this window's.
  gwGLMakeCurrent(window);
  glViewport(0, 0, window->clientWidth, window->clientHeight);
  return 1;
}

// Skips the switch when the context is already current, so callers can use it freely before GL
// work. A null window or one without a context gives 0.
int gwGLMakeCurrent(gwWindow* window) {
  if (!window || !window->hglrc || !window->hdc) return 0;
  if (gwGLSys.getCurrentContext() == window->hglrc) return 1;
  return gwGLSys.makeCurrent(window->hdc, window->hglrc) ? 1 : 0;
}

int gwGLDeleteContext(gwWindow* window) {
  if (!window->hglrc || !window->hdc) return 0;
  if (gwGLSys.getCurrentContext() == window->hglrc) gwGLSys.makeCurrent(window->hdc, nullptr);
  const bool ok = gwGLSys.deleteContext(window->hglrc);
  // Cleared even when the deletion failed, so a second call returns 0 and does not touch the old
  // handle.
  window->hglrc = nullptr;
  return ok ? 1 : 0;
}

// ---- Projection ----------------------------------------------------------------------------

int gwGLRowProjection(gwWindow* window, uint32_t anchorBits) {
  // Without an anchor bit the projection and matrix mode stay as they were.
  if (!(anchorBits & kGwAnchorMask)) return 0;
  const double w = window->clientWidth, h = window->clientHeight;
  // The x axis runs from the left edge with 0x4000, from the right edge otherwise.
  const bool left = (anchorBits & kGwAnchorLeft) != 0;
  // The y axis runs up from the bottom edge with 0x80000; otherwise it is flipped to run down
  // from the top edge (bottom = height, top = 0).
  const bool bottom = (anchorBits & kGwAnchorBottom) != 0;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // For a 640 x 480 window anchored left only, this is glOrtho(0, 640, 480, 0, -1, 1): one unit
  // per pixel, origin at the top left. Without the left bit x is 0 at the right edge and grows
  // leftwards.
  glOrtho(left ? 0 : w, left ? w : 0, bottom ? 0 : h, bottom ? h : 0, -1, 1);
  // Leaves modelview selected, so later matrix calls do not alter the projection.
  glMatrixMode(GL_MODELVIEW);
  return 1;
}

// font_xcore.cpp - glyph lists from X core fonts through glXUseXFont.
// Leaves out: fonts with more than one byte per glyph index beyond the ISO 10646 forms.
#include "plat/gui/font_xcore.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plat/cp1251.h"
#include "plat/x11/x11_internal.h"

namespace {

// Cell heights of the misc-fixed family that xfonts-base installs.
constexpr int kFixedHeights[] = {13, 15, 20, 10, 18, 7, 6};
// Last resort, always present on an X server ("fixed" is Latin-1 only).
const char kFallbackFont[] = "fixed";
constexpr int kCyrillicLetterYa = 0x44F;
// Character height requested with height 0.
constexpr int kDefaultCharHeight = 12;

// Loads the misc-fixed font whose cell height is nearest to the request.
XFontStruct* LoadNearest(Display* dpy, const PlatFontRequest& request, char* name, size_t size) {
  int want = request.height < 0 ? -request.height + 2 : request.height;
  want = want == 0 ? kDefaultCharHeight + 2 : want;
  int order[sizeof kFixedHeights / sizeof kFixedHeights[0]];
  const int n = sizeof order / sizeof order[0];
  for (int i = 0; i < n; i++) {
    order[i] = kFixedHeights[i];
  }
  for (int i = 0; i < n; i++) {  // nearest height first
    for (int j = i + 1; j < n; j++) {
      if (abs(order[j] - want) < abs(order[i] - want)) {
        const int t = order[i];
        order[i] = order[j], order[j] = t;
      }
    }
  }
  for (int i = 0; i < n; i++) {
    snprintf(name, size, "-misc-fixed-medium-r-*--%d-*-*-*-*-*-iso10646-1", order[i]);
    if (XFontStruct* fs = XLoadQueryFont(dpy, name)) {
      return fs;
    }
  }
  snprintf(name, size, "%s", kFallbackFont);
  return XLoadQueryFont(dpy, name);
}

// The character's metrics, or null when the font has no such glyph.
const XCharStruct* CharOf(const XFontStruct* fs, unsigned index) {
  const unsigned byte1 = index >> 8, byte2 = index & 0xFF;
  if (byte1 < fs->min_byte1 || byte1 > fs->max_byte1 || byte2 < fs->min_char_or_byte2 ||
      byte2 > fs->max_char_or_byte2) {
    return nullptr;
  }
  if (fs->per_char == nullptr) {
    return &fs->max_bounds;
  }
  const unsigned cols = fs->max_char_or_byte2 - fs->min_char_or_byte2 + 1;
  const XCharStruct* ch =
      &fs->per_char[(byte1 - fs->min_byte1) * cols + (byte2 - fs->min_char_or_byte2)];
  const bool missing = ch->width == 0 && ch->lbearing == 0 && ch->rbearing == 0 &&
                       ch->ascent == 0 && ch->descent == 0;
  return missing ? nullptr : ch;
}

// A numeric font property, 0 when the font has none.
int Property(Display* dpy, XFontStruct* fs, const char* name) {
  const Atom atom = XInternAtom(dpy, name, True);
  unsigned long value = 0;
  return atom != None && XGetFontProperty(fs, atom, &value) ? static_cast<int>(value) : 0;
}

void FillMetrics(Display* dpy, XFontStruct* fs, PlatTextMetrics* tm) {
  *tm = PlatTextMetrics{};
  tm->ascent = fs->ascent;
  tm->descent = fs->descent;
  tm->height = fs->ascent + fs->descent;
  const int pixels = Property(dpy, fs, "PIXEL_SIZE");
  tm->internalLeading = pixels > 0 && pixels < tm->height ? tm->height - pixels : 0;
  const int average = Property(dpy, fs, "AVERAGE_WIDTH");  // tenths of a pixel
  tm->aveCharWidth = average > 0 ? (average + 5) / 10 : fs->max_bounds.width;
  tm->maxCharWidth = fs->max_bounds.width;
  tm->firstChar = 32;
  tm->lastChar = 255;
  tm->defaultChar = 32;
  tm->charSet = CharOf(fs, kCyrillicLetterYa) != nullptr ? 204 : 0;
}

}  // namespace

bool platXFontBuildLists(const PlatFontRequest& request, uint32_t listBase, PlatXFontInfo* out) {
  Display* dpy = X11().dpy;
  if (dpy == nullptr || glXGetCurrentContext() == nullptr) {
    return false;
  }
  XFontStruct* fs = LoadNearest(dpy, request, out->name, sizeof out->name);
  if (fs == nullptr) {
    return false;
  }
  FillMetrics(dpy, fs, &out->tm);
  const unsigned fallback = CharOf(fs, fs->default_char) ? fs->default_char : '?';
  const bool unicode = fs->max_byte1 > 0;
  static const GLubyte kBlank = 0;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  X11TrapBegin();
  for (int code = 0; code < 256; code++) {
    const uint32_t cp = Cp1251ToUnicode(static_cast<uint8_t>(code));
    unsigned index = unicode || cp < 256 ? cp : fallback;
    const XCharStruct* ch = code < 32 ? nullptr : CharOf(fs, index);
    if (ch == nullptr) {
      index = fallback;
      ch = CharOf(fs, index);
    }
    out->advance[code] = ch != nullptr ? ch->width : fs->max_bounds.width;
    if (ch == nullptr || ch->lbearing == ch->rbearing || ch->ascent + ch->descent <= 0) {
      // Without ink glXUseXFont compiles a zero-sized bitmap, which does not advance.
      glNewList(listBase + code, GL_COMPILE);
      glBitmap(1, 1, 0, 0, static_cast<GLfloat>(out->advance[code]), 0, &kBlank);
      glEndList();
    } else {
      glXUseXFont(fs->fid, static_cast<int>(index), 1, static_cast<int>(listBase + code));
    }
  }
  const bool ok = X11TrapEnd() == 0 && glGetError() == GL_NO_ERROR;
  glPopClientAttrib();
  XFreeFont(dpy, fs);
  return ok;
}

// render_color.cpp - the colour model of drawing: the window's colour scheme, the shade set of
// the last colour drawn, palette words and relative colours, and selecting a colour.
#include <GL/gl.h>

#include <algorithm>

#include "gw/draw_vertex.h"
#include "gw/render.h"
#include "gw/render_internal.h"

namespace {

// The setters below mask a colour word to 24 bits before comparing, so no base can equal this
// value and the first call after a reset recomputes its table.
constexpr uint32_t kUnset = 0xFF000000;

int Channel(uint32_t rgb, int i) { return static_cast<int>((rgb >> (8 * i)) & 0x7F); }

// The clamp is here, so shade formulas may hand over negative or oversized channels.
uint32_t Pack(const int c[3]) {
  uint32_t out = 0;
  for (int i = 0; i < 3; i++) out |= static_cast<uint32_t>(std::clamp(c[i], 0, 127)) << (8 * i);
  return out;
}

int MinChannel(uint32_t rgb) { return std::min({Channel(rgb, 0), Channel(rgb, 1), Channel(rgb, 2)}); }
int MaxChannel(uint32_t rgb) { return std::max({Channel(rgb, 0), Channel(rgb, 1), Channel(rgb, 2)}); }

// Goes by the darkest channel: 0x7F7F00 has a minimum of 0 and gets white; black needs all three
// above 64.
uint32_t Contrast(uint32_t rgb) { return MinChannel(rgb) <= 64 ? 0x7F7F7F : 0; }

// One shade: f applied to every channel.
template <typename F>
uint32_t Shade(uint32_t rgb, F f) {
  int c[3];
  for (int i = 0; i < 3; i++) c[i] = f(Channel(rgb, i));
  return Pack(c);
}

// Entry 4 is the colour itself and takes no theme amount, so entries 0 to 3 read k[0..3] and
// entries 5 to 9 read k[4..8]. With an amount of 10, a channel of 100 gives 60 in the lower group
// and 110 in the upper.
void ComputeScheme(gwWindow* w, uint32_t rgb) {
  const uint32_t* k = w->themeColors;
  for (int s = 0; s < 4; s++) {
    const int add = static_cast<int>(k[s]);
    w->scheme[s] = Shade(rgb, [add](int c) { return std::min((c >> 1) + add, 127); });
  }
  w->scheme[4] = rgb;
  for (int s = 5; s < 10; s++) {
    const int add = static_cast<int>(k[s - 1]);
    w->scheme[s] = Shade(rgb, [add](int c) { return std::min(c + add, 127); });
  }
  w->scheme[10] = Contrast(rgb);
}

void ComputeShades(gwWindow* w, uint32_t rgb) {
  const int32_t* o = w->shadeOffsets;
  for (int s = 0; s < 4; s++) {
    const int sub = o[s];
    w->shades[s] = Shade(rgb, [sub](int c) { return c - sub; });
  }
  w->shades[4] = rgb;
  w->shades[5] = Shade(rgb, [o](int c) { return c + o[4]; });
  w->shades[6] = Shade(rgb, [o](int c) { return c + o[5]; });
  const int lo = MinChannel(rgb), hi = MaxChannel(rgb);
  // Stretches each channel by its distance from the lowest: 40, 60, 100 with a factor of 1 give
  // 41, 81 and 161, which Pack cuts to 127.
  w->shades[7] = Shade(rgb, [o, lo](int c) { return c + o[6] * (c - lo + 1); });
  w->shades[8] = Contrast(rgb);
  w->shades[9] = Shade(rgb, [o, hi](int c) { return (hi - c + 1) * o[7]; });
  w->shades[10] = Shade(rgb, [o](int c) { return (127 - c) * o[7]; });
}

// Codes 11 to 15 have no table entry and fall back to 4, the unshaded colour.
int ShadeIndex(uint32_t word) {
  const int s = static_cast<int>((word >> 24) & 0xF);
  return s > 10 ? 4 : s;
}

}  // namespace

void gwGLColorPacked(uint32_t rgb) {
  gwDrawColorHalfBytes(rgb);
}

uint32_t gwPackedTo8Bit(uint32_t rgb) {
  uint32_t out = 0;
  // Adding 63 before the division rounds to nearest: 64 becomes 129 and 127 becomes 255.
  for (int i = 0; i < 3; i++) out |= static_cast<uint32_t>((Channel(rgb, i) * 255 + 63) / 127) << (8 * i);
  return out;
}

void gwWindowSetSchemeColor(gwWindow* window, uint32_t colorWord) {
  if (!window) return;
  const uint32_t base = colorWord & 0xFFFFFF;
  // A change of themeColors alone does not reach the scheme while the colour stays the same;
  // gwRenderResetWindowCaches forces the recomputation.
  if (window->clearColor == base) return;
  window->clearColor = base;
  ComputeScheme(window, base & GW_COLOR_RGB_MASK);
}

void gwShadeSetBase(gwWindow* window, uint32_t colorWord) {
  const uint32_t base = colorWord & 0xFFFFFF;
  if (window->shadeBase == base) return;
  window->shadeBase = base;
  ComputeShades(window, base & GW_COLOR_RGB_MASK);
}

void gwSchemeColor(gwWindow* window, int shade) { gwGLColorPacked(window->scheme[shade]); }

void gwShadeColor(gwWindow* window, int shade) { gwGLColorPacked(window->shades[shade]); }

void gwSetColor(gwWindow* window, uint32_t colorWord) {
  // A top nibble of 15 picks from the scheme and ignores the RGB bits: 0xF7000000 draws scheme
  // entry 7, while 0x02102030 draws shade 2 of 0x102030.
  if ((colorWord >> 28) == 15) {
    gwSchemeColor(window, ShadeIndex(colorWord));
    return;
  }
  gwShadeSetBase(window, colorWord);
  gwShadeColor(window, ShadeIndex(colorWord));
}

uint32_t gwColorAdjust(uint32_t base, uint32_t relative) {
  const uint32_t shade = (relative >> 24) & 0xF;
  if (shade != 0xE && shade != 0xF) return base;
  if ((relative & GW_COLOR_RGB_MASK) == 0 && (relative & 0x808080) == 0) return base;
  uint32_t out = (base & GW_COLOR_PALETTE_MASK) | shade << 24;
  for (int i = 0; i < 3; i++) {
    // Sign and magnitude: 0x85 is -5, and shade code 0xE flips it, so a base channel of 10 becomes
    // 5 under 0xF and 15 under 0xE.
    int delta = static_cast<int>((relative >> (8 * i)) & 0x7F);
    if ((relative >> (8 * i)) & 0x80) delta = -delta;
    if (shade == 0xE) delta = -delta;
    out |= static_cast<uint32_t>(std::clamp(Channel(base, i) + delta, 0, 127)) << (8 * i);
  }
  return out;
}

uint32_t gwWindowPaletteWord(gwWindow* window, int slot) {
  if (!window || slot < 1 || slot > 15) return 0;
  return (window->palette[slot - 1] & ~GW_COLOR_SHADE_MASK) | static_cast<uint32_t>(slot) << 24;
}

uint32_t gwWindowResolveColor(gwWindow* window, uint32_t colorWord) {
  if (colorWord < 0x10000000 || !window) return colorWord;
  // Slots count from 1; the test above has already turned away words with slot 0, which would
  // index before the palette.
  return (window->palette[(colorWord >> 28) - 1] & ~GW_COLOR_SHADE_MASK) | (colorWord & GW_COLOR_SHADE_MASK);
}

void gwRenderResetWindowCaches(gwWindow* window) {
  window->clearColor = kUnset;
  window->shadeBase = kUnset;
}

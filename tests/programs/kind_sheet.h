// kind_sheet.h - the kind sheet: every widget kind of the default theme, and the flat button
// routine, in each of its looks (normal, hot, pressed or on, disabled), laid out in all four
// anchor corners of one window, drawn with the large built-in font.
// Shared by the program that shows or writes it (kind_sheet.cpp) and its golden-image test.
#pragma once

#include <GL/gl.h>

#include "gw/font.h"
#include "gw/gw.h"
#include "gw/layout.h"
#include "gw/render.h"
#include "gw/widget.h"

namespace kindsheet {

constexpr int kWidth = 1000, kHeight = 700;
constexpr int kLooks = 4;         // normal, hot, pressed or on, disabled
constexpr int kKindsPerLine = 3;  // kinds side by side on one line of a corner
constexpr float kCellWidth = 34;

// Every kind once; 0 stands for a button drawn by the flat button routine.
constexpr int kKinds[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 18,
                          19, 36, 37, 38, 40, 41, 42, 43, 44, 45, 48, 49, 50, 52, 53, 54,
                          55, 56, 57, 60, 61, 62, 63, 64, 65, 0};
constexpr uint32_t kCorners[] = {GW_ANCHOR_TOP | GW_ANCHOR_LEFT, GW_ANCHOR_TOP | GW_ANCHOR_RIGHT,
                                 GW_ANCHOR_BOTTOM | GW_ANCHOR_LEFT, GW_ANCHOR_BOTTOM | GW_ANCHOR_RIGHT};

inline const char* Caption(int kind) {
  switch (kind) {
    case 2: case 60: case 61: case 62: return nullptr;
    case 6: return "0F";
    case 3: case 4: case 5: return "Lb";
    default: return "Ab";
  }
}

// Kinds whose default height is automatic get a fixed one.
inline float Height(int kind) {
  const bool autoHeight = (kind >= 7 && kind <= 19 && kind != 9) || (kind >= 60 && kind <= 62);
  return autoHeight ? 16 : -1;
}

inline void SetLook(gwWgt* w, int look) {
  for (gwWgt* m = w; m; m = m->nextInRow) {
    m->hot = look == 1;
    m->pressed = look == 2;
    m->enabled = look != 3;
  }
}

inline void AddCorner(gwWindow* window, uint32_t corner) {
  gwSetAnchor(window, corner);
  gwSetGroupFlow(window, 17);
  gwGroupGet(window, 0)->gapY = 3;
  int inLine = 0;
  for (int kind : kKinds) {
    for (int look = 0; look < kLooks; look++) {
      gwWgtDesc d{};
      d.type = 1;
      d.kind = kind ? kind : 37;
      d.flags = GW_FLAG_ANCHOR_FROM_STATE;
      d.width = kind == 2 ? -1 : (kind >= 60 && kind <= 62 ? -1 : kCellWidth);
      d.height = Height(kind);
      d.color = kGwNoColor;
      d.color2 = kGwRelativeLighter26;
      d.text = Caption(kind);
      if (kind == 0) d.drawFn = gwWgtDrawFlatButton;
      gwWgt* w = gWgtAdd(window, nullptr, &d, 0);
      if (w) SetLook(w, look);
    }
    if (++inLine == kKindsPerLine) {
      gwGroupEnd(window);
      inLine = 0;
    }
  }
  gwGroupEnd(window);
}

// Creates the sheet's window (not mapped: it is drawn into its back buffer) with every corner
// filled and laid out; null without a display.
inline gwWindow* Build(gwApi* api) {
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwWindow* window = api->windowCreate(0, 0, kWidth, kHeight, nullptr, nullptr, 0);
  if (window == nullptr || window->font == nullptr) return nullptr;
  for (uint32_t corner : kCorners) AddCorner(window, corner);
  api->windowShow(window, "Kind sheet", 0);
  return window;
}

// Draws the window once into its back buffer.
inline bool Draw(gwWindow* window) {
  if (!gwGLMakeCurrent(window)) return false;
  gwWindowDraw(window);
  glFinish();
  return true;
}

}  // namespace kindsheet

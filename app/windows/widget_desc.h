// widget_desc.h - the descriptor the monitor's windows start every widget from: the kind, a
// size, a colour word (kGwNoColor: the kind's), a caption and a style, the rest as a fresh
// descriptor has it (anchor from the insertion state, no offsets, no callbacks); and the end of
// a line of widgets in a flowing group.
#pragma once

#include "gw/layout.h"
#include "gw/text_measure.h"
#include "gw/widget.h"
#include "gw/window.h"

constexpr float kWidgetHeight = 16;  // height of the windows' widgets unless said

// One value field of a row in the windows' tables: width from the advances of "0" (w) and "D"
// (W), initial text, value format, longest text and style.
struct FieldDef {
  float wCount, WCount, extra;
  const char* text;
  int format;
  int maxLength;
  uint32_t style;
  float Width(float w, float W) const { return wCount * w + WCount * W + extra; }
};

// Advance of one character in the window's font (fallback when the window has none): w and W
// of the tables.
inline float CharAdvance(gwWindow* window, const char* ch, float fallback) {
  return window->font ? gwTextWidth(window->font, ch, 0) : fallback;
}

inline gwWgtDesc WidgetDesc(int kind, float width, float height, uint32_t color, const char* text, uint32_t style) {
  gwWgtDesc d{};
  d.type = kGwDescType;
  d.kind = kind;
  d.flags = GW_FLAG_ANCHOR_FROM_STATE;
  d.width = width;
  d.height = height;
  d.color = color;
  d.color2 = kGwNoColor;
  d.text = text;
  d.style = style;
  return d;
}

// Ends the group's open line, aligned by the group's anchor.
inline void EndLine(gwGroup* g) {
  gwLineAlign(g, g->openLine, g->anchor);
  gwLineEnd(g);
}

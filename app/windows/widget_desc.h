// widget_desc.h - the descriptor the monitor's windows start every widget from: the kind, a
// size, a colour word (kGwNoColor: the kind's), a caption and a style, the rest as a fresh
// descriptor has it (anchor from the insertion state, no offsets, no callbacks); and the end of
// a line of widgets in a flowing group; the controls and value fields that the windows' rows of
// buttons and tables are made of.
#pragma once

#include "app/windows/window_looks.h"
#include "gw/kinds.h"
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

// A control of a window's rows: kWidgetHeight high, with the second colour of buttons and
// fields and an action. The theme's GW_KIND_BUTTON_2 is a plain button: here it is a switch
// that stays down.
inline gwWgt* AddControl(gwWindow* window, int kind, float width, uint32_t color, const char* text, uint32_t style,
                         gwWgtActionFn onAction = nullptr) {
  gwWgtDesc d = WidgetDesc(kind, width, kWidgetHeight, color, text, style);
  d.color2 = kSecondColor;
  d.onAction = onAction;
  if (kind == GW_KIND_BUTTON_2) d.flags |= GW_FLAG_STICKY;
  return gWgtAdd(window, nullptr, &d, 0);
}

// A value field in the field colours, with its value format and longest text.
inline gwWgt* AddValueField(gwWindow* window, float width, const char* text, int format, int maxLength,
                            uint32_t style) {
  gwWgtDesc d = WidgetDesc(GW_KIND_FIELD, width, kWidgetHeight, kFieldColor, text, style);
  d.color2 = kSecondColor;
  d.format = format;
  gwWgt* f = gWgtAdd(window, nullptr, &d, 0);
  if (f) f->maxLength = maxLength;
  return f;
}

// The value field of a table row's cell (w and W: the advances of "0" and "D").
inline gwWgt* AddCell(gwWindow* window, const FieldDef& f, float w, float W) {
  return AddValueField(window, f.Width(w, W), f.text, f.format, f.maxLength, f.style);
}

// Ends the group's open line, aligned by the group's anchor.
inline void EndLine(gwGroup* g) {
  gwLineAlign(g, g->openLine, g->anchor);
  gwLineEnd(g);
}

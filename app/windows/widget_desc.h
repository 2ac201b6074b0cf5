// widget_desc.h - the descriptor the monitor's windows start every widget from: the kind, a
// size, a colour word (kGwNoColor: the kind's), a caption and a style, the rest as a fresh
// descriptor has it (anchor from the insertion state, no offsets, no callbacks).
#pragma once

#include "gw/widget.h"

constexpr float kWidgetHeight = 16;  // height of the windows' widgets unless said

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

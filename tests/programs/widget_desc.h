// widget_desc.h - the descriptor a test program fills before each widget: type 1, the kind,
// the anchor from the insertion state, automatic size, the kind's colours, and the caption.
#pragma once

#include "gw/widget.h"

inline gwWgtDesc TestWidgetDesc(int kind, const char* text = nullptr) {
  gwWgtDesc d{};
  d.type = kGwDescType;
  d.kind = kind;
  d.flags = GW_FLAG_ANCHOR_FROM_STATE;
  d.width = d.height = -1;
  d.color = d.color2 = kGwNoColor;
  d.text = text;
  return d;
}

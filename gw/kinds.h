// kinds.h - the widget kinds of the default theme (gw/theme.cpp), by name. A descriptor names
// its kind; the theme's kind table gives each its size, colours, input and drawing.
//
// Some looks stand under more than one number (_2, _3): descriptors written for the design name
// either, and a widget keeps the number it was made with.
#pragma once

#include <stdint.h>

enum : int32_t {
  GW_KIND_TOGGLE_BOX = 2,  // the box a toggle widget adds into its parent's row
  GW_KIND_LABEL = 3,
  GW_KIND_TEXT = 4,
  GW_KIND_COLOR_LABEL = 5,
  GW_KIND_FIELD = 6,  // value field
  GW_KIND_PANEL_DARK = 7,
  GW_KIND_PANEL_FLAT = 8,
  GW_KIND_HEADER = 9,  // header cell of a table row
  GW_KIND_HEADER_V = 10,
  GW_KIND_HEADER_H = 11,  // also a separator line
  GW_KIND_HEADER_NARROW = 12,
  GW_KIND_FRAME = 14,  // a frame or background behind other widgets
  GW_KIND_PANEL_LIGHT = 15,
  GW_KIND_PANEL = 16,
  GW_KIND_PANEL_COLOR = 17,
  GW_KIND_PANEL_HOT = 18,  // lights up under the pointer: list strips
  GW_KIND_PANEL_COLOR_HOT = 19,
  GW_KIND_BUTTON_WIDE = 36,
  GW_KIND_BUTTON = 37,
  GW_KIND_BUTTON_REPEAT = 38,  // repeats while held: step arrows
  GW_KIND_BUTTON_MARKED = 40,
  GW_KIND_BUTTON_WIDE_2 = 41,
  GW_KIND_BUTTON_2 = 42,
  GW_KIND_TOGGLE_MARKED = 43,
  GW_KIND_TOGGLE_WIDE = 44,
  GW_KIND_TOGGLE = 45,
  GW_KIND_BAR_BUTTON_WIDE = 48,
  GW_KIND_BAR_BUTTON = 49,
  GW_KIND_BAR_BUTTON_2 = 50,
  GW_KIND_BAR_BUTTON_MARKED = 52,
  GW_KIND_BAR_BUTTON_WIDE_2 = 53,
  GW_KIND_BAR_BUTTON_3 = 54,
  GW_KIND_BAR_TOGGLE_MARKED = 55,
  GW_KIND_BAR_TOGGLE_WIDE_MARKED = 56,
  GW_KIND_BAR_TOGGLE = 57,
  GW_KIND_SLIDER_V = 60,  // a track with its thumb
  GW_KIND_SLIDER_V_2 = 61,
  GW_KIND_SLIDER_V_3 = 62,
  GW_KIND_SLIDER_H = 63,
  GW_KIND_SLIDER_H_2 = 64,
  GW_KIND_SLIDER_H_3 = 65,
  GW_KIND_COUNT = 66,  // kind numbers of the theme are below this
};

// scroll_bar.h - the vertical scroll bar beside the windows' lists: a strip widget drawn as a
// track with a thumb. Where the thumb sits follows each list's own scrolling rule.
// GUI thread, with the window's context current.
#pragma once

#include "gw/widget.h"

constexpr float kScrollTrackInset = 3;  // the track lies this far inside the bar at both ends
constexpr float kScrollBarWidth = 8;

// A drag of the bar: grabbed on the thumb (the press's first position), the thumb keeps its
// place under the pointer; grabbed elsewhere, it centres there. Returns the thumb's position
// for the pointer, from the track's top, within 0 .. room (the track less the thumb).
struct ScrollBarGrip {
  bool press;  // set by the strip's press: the next drag step is the first
  float grab;  // the pointer's place on the thumb
};
float ScrollBarDragPosition(ScrollBarGrip* grip, const gwWgt* bar, const gwPoint& pointer, float thumbPosition,
                            float thumbHeight, float room);

// The bar of a list of rows: a strip of the given height outside the layout (the caller moves it
// beside the rows), drawn by draw, pressed, dragged and wheeled through the given calls; null
// when it could not be added.
gwWgt* ScrollBarAdd(gwWindow* window, float height, void (*draw)(gwWgt*), gwWgtFilterFn press, gwWgtDragFn drag,
                    gwWgtWheelFn wheel);

// The strip's draw routine body: the track, and the thumb when thumbHeight is above 0
// (thumbPosition from the track's top).
void ScrollBarDraw(gwWgt* bar, float thumbPosition, float thumbHeight);

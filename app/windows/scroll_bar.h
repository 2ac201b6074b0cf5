// scroll_bar.h - the vertical scroll bar beside the windows' lists: a strip widget drawn as a
// track with a thumb. Where the thumb sits follows each list's own scrolling rule.
// GUI thread, with the window's context current.
#pragma once

#include "gw/widget.h"

constexpr float kScrollTrackInset = 3;  // the track lies this far inside the bar at both ends

// The strip's draw routine body: the track, and the thumb when thumbHeight is above 0
// (thumbPosition from the track's top).
void ScrollBarDraw(gwWgt* bar, float thumbPosition, float thumbHeight);

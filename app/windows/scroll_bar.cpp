// scroll_bar.cpp - drawing the windows' scroll bars.
#include "app/windows/scroll_bar.h"

#include <algorithm>

#include "app/windows/widget_desc.h"
#include "gw/draw_vertex.h"
#include "gw/render.h"

gwWgt* ScrollBarAdd(gwWindow* window, float height, void (*draw)(gwWgt*), gwWgtFilterFn press, gwWgtDragFn drag,
                    gwWgtWheelFn wheel) {
  gwWgtDesc strip = WidgetDesc(GW_KIND_PANEL_HOT, kScrollBarWidth, height, kScrollColor, nullptr, 0);
  strip.color2 = kSecondColor;
  strip.drawFn = draw;
  gwWgt* bar = gWgtAdd(window, nullptr, &strip, GW_FLAG_OUTSIDE_LAYOUT);
  if (!bar) return nullptr;
  bar->pressable = 1;
  bar->interactive = 1;
  bar->eventMask |= GW_EVENT_MOTION;
  bar->flags |= 0x800;
  bar->filter = press;
  bar->onDrag = drag;
  bar->onWheel = wheel;
  return bar;
}

float ScrollBarDragPosition(ScrollBarGrip* grip, const gwWgt* bar, const gwPoint& pointer, float thumbPosition,
                            float thumbHeight, float room) {
  const float y = pointer.y - bar->y - kScrollTrackInset;
  if (grip->press) {
    grip->press = false;
    const bool onThumb = y >= thumbPosition && y <= thumbPosition + thumbHeight;
    grip->grab = onThumb ? y - thumbPosition : thumbHeight / 2;
  }
  return std::clamp(y - grip->grab, 0.0f, room);
}

void ScrollBarDraw(gwWgt* s, float thumbPosition, float thumbHeight) {
  if (s->window->picking) return gwWgtDrawPick(s);
  gwDrawTrackV(s);
  if (thumbHeight <= 0) return;
  gwShadeSetBase(s->window, s->color);
  gwShadeColor(s->window, 7);
  const float top = s->y + kScrollTrackInset + thumbPosition;
  gwDrawRect(s->x + 1, top, s->x + s->width - 1, top + thumbHeight);
}

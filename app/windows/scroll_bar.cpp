// scroll_bar.cpp - drawing the windows' scroll bars.
#include "app/windows/scroll_bar.h"

#include "gw/draw_vertex.h"
#include "gw/render.h"

void ScrollBarDraw(gwWgt* s, float thumbPosition, float thumbHeight) {
  if (s->window->picking) return gwWgtDrawPick(s);
  gwDrawTrackV(s);
  if (thumbHeight <= 0) return;
  gwShadeSetBase(s->window, s->color);
  gwShadeColor(s->window, 7);
  const float top = s->y + kScrollTrackInset + thumbPosition;
  gwDrawRect(s->x + 1, top, s->x + s->width - 1, top + thumbHeight);
}

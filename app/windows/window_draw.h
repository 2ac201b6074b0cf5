// window_draw.h - drawing a whole window at once, outside the redraw queue.
#pragma once

#include "gw/glcontext.h"
#include "gw/window.h"
#include "plat/x11/glx.h"

// Draws the whole window now and shows it, when it exists and may be drawn.
inline void WindowDrawNow(gwWindow* window) {
  if (!gwWindowValid(window) || (window->state & GW_STATE_NO_DRAW) || !gwGLMakeCurrent(window)) return;
  gwWindowDraw(window);
  platSwapBuffers(window->hdc);
}

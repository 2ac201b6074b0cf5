// close_request.h - the close request a window manager's close button sends to a window (a
// WM_DELETE_WINDOW client message), for tests that run without a window manager.
#pragma once

#include <X11/Xlib.h>

// Sends the request to window through display; the caller flushes or syncs.
inline void SendCloseRequest(Display* display, Window window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
}

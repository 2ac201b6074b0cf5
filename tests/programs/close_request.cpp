// close_request WINDOW: asks an X window to close the way a window manager's close button does
// (a WM_DELETE_WINDOW client message), so end-to-end tests can try closing without one running.
// Exit code 0 once the request is delivered to the server; 2 for a bad argument or no display.
#include <stdio.h>
#include <stdlib.h>

#include <X11/Xlib.h>

#include "close_request.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long window = argc == 2 ? strtoul(argv[1], &end, 0) : 0;
  if (!window || !end || *end) {
    fprintf(stderr, "usage: close_request WINDOW-ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "close_request: no display\n");
    return 2;
  }
  SendCloseRequest(display, window);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

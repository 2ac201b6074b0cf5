// x11_window_close.cpp - WindowCloseByTitle on its own display connection, so that it works
// with or without the toolkit's windows.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "plat/cp1251.h"
#include "plat/gui/window.h"
#include "plat/gui/window_close.h"

namespace {

// Find compares windows one, two and three levels below the root, since it descends only while its
// depth is above 1.
constexpr int kSearchDepth = 3;  // root -> window-manager frame -> client

bool TitleIs(Display* dpy, Window w, Atom netWmName, Atom utf8, const std::string& utf8Title,
             const std::string& latinTitle) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // A missing property also returns Success, so data has to be tested as well. The length is in
  // 32-bit units: at most 16384 bytes of title are read. When this property exists it alone
  // decides, and the older name is not consulted.
  if (XGetWindowProperty(dpy, w, netWmName, 0, 4096, False, utf8, &type, &format, &count, &after,
                         &data) == Success && data) {
    const bool same = std::string(reinterpret_cast<const char*>(data), count) == utf8Title;
    XFree(data);
    return same;
  }
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    const bool same = latinTitle == name;
    XFree(name);
    return same;
  }
  return false;
}

Window Find(Display* dpy, Window parent, int depth, Atom netWmName, Atom utf8,
            const std::string& utf8Title, const std::string& latinTitle) {
  Window rootRet, parentRet, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, parent, &rootRet, &parentRet, &children, &count)) return 0;
  Window found = 0;
  // XQueryTree lists children from bottom to top, so counting down meets the topmost first. A
  // match ends the search; otherwise a window's descendants are searched before the sibling
  // beneath it.
  for (unsigned k = count; k-- > 0 && !found;) {  // topmost first
    XWindowAttributes attr;
    if (!XGetWindowAttributes(dpy, children[k], &attr) || attr.c_class == InputOnly) continue;
    if (TitleIs(dpy, children[k], netWmName, utf8, utf8Title, latinTitle)) found = children[k];
    else if (depth > 1) found = Find(dpy, children[k], depth - 1, netWmName, utf8, utf8Title, latinTitle);
  }
  if (children) XFree(children);
  return found;
}

// Xlib's default handler ends the process on a protocol error.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Returns 1 when a window with exactly this title was found and asked to close, even if it is
// still there after the wait; 0 for a null title, no display or no match.
int WindowCloseByTitle(const char* title) {
  if (!title) return 0;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 0;
  // Foreign windows may vanish while they are looked at.
  XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
  const Atom netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  const Window w = Find(dpy, DefaultRootWindow(dpy), kSearchDepth, netWmName, utf8,
                        Cp1251ToUtf8(title), Cp1251ToLatin1(title));
  if (w) {
    // Selected before the request is sent, so that a quick close cannot slip by unnoticed.
    XSelectInput(dpy, w, StructureNotifyMask);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(deleteWindow);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
    // Closing is synchronous for the caller: wait until the window is gone (bounded), serving
    // the GUI thread's cross-thread sends meanwhile.
    struct Closing {
      Display* dpy;
      Window w;
      bool gone;
    } closing{dpy, w, false};
    auto gone = [](void* context) {
      Closing& c = *static_cast<Closing*>(context);
      while (!c.gone && XPending(c.dpy)) {
        XEvent e;
        XNextEvent(c.dpy, &e);
        // A window that is merely unmapped counts as closed too.
        c.gone = (e.type == DestroyNotify || e.type == UnmapNotify) && e.xany.window == c.w;
      }
      return c.gone;
    };
    platWait(PlatWait{gone, &closing, kWindowCloseWaitMs, ConnectionNumber(dpy), -1});
  }
  // Brings in errors still on their way while they are being ignored; the handler is process-wide
  // and is put back only afterwards.
  XSync(dpy, False);
  XSetErrorHandler(previous);
  XCloseDisplay(dpy);
  return w ? 1 : 0;
}

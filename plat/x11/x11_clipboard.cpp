// x11_clipboard.cpp - the CLIPBOARD selection: owning and serving it from the GUI loop, and
// reading another owner's text with a bounded wait (platWait: sends are served and other events
// queued meanwhile; the owner's answer is taken by the event translation).
#include <X11/Xatom.h>

#include "plat/x11/clipboard.h"
#include "plat/cp1251.h"
#include "plat/x11/x11_internal.h"

namespace {

Window ClipWindow(X11State& s) {
  if (!s.clipWindow) {
    XSetWindowAttributes attr{};
    attr.event_mask = PropertyChangeMask;
    s.clipWindow = XCreateWindow(s.dpy, s.root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWEventMask, &attr);
  }
  return s.clipWindow;
}

// Answers one request for the selection we own; the property is None when refused.
void Serve(X11State& s, const XSelectionRequestEvent& req) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.time = req.time;
  // Clients older than the convention name no property: the target then serves as one.
  const Atom property = req.property != None ? req.property : req.target;
  reply.xselection.property = None;
  const X11Atoms& a = s.atoms;
  const long maxBytes = XMaxRequestSize(s.dpy) * 4 - 64;
  X11TrapBegin();
  if (req.selection == a.clipboard && req.owner == s.clipWindow) {
    if (req.target == a.targets) {
      const Atom targets[4] = {a.targets, a.utf8String, XA_STRING, a.text};
      XChangeProperty(s.dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 4);
      reply.xselection.property = property;
    } else if (req.target == a.utf8String || req.target == XA_STRING || req.target == a.text) {
      const bool utf8 = req.target == a.utf8String;
      const std::string data = utf8 ? Cp1251ToUtf8(s.clipText) : Cp1251ToLatin1(s.clipText);
      // Larger text would need the incremental protocol, which is not offered: refuse.
      if (static_cast<long>(data.size()) <= maxBytes) {
        XChangeProperty(s.dpy, req.requestor, property, utf8 ? a.utf8String : XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
        reply.xselection.property = property;
      }
    }
  }
  XSendEvent(s.dpy, req.requestor, False, 0, &reply);
  X11TrapEnd();
}

bool Answered(void* state) { return static_cast<X11State*>(state)->clipAnswered; }

bool Request(X11State& s, Atom target, std::string* out) {
  s.clipAnswered = false;
  s.clipWanted = target;
  XConvertSelection(s.dpy, s.atoms.clipboard, target, s.atoms.platClipData, s.clipWindow, CurrentTime);
  if (!platWait(PlatWait{Answered, &s, kClipboardWaitMs, -1, -1}) || s.clipAnswer.property == None) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool ok = false;
  if (XGetWindowProperty(s.dpy, s.clipWindow, s.atoms.platClipData, 0, 0x1000000, True,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      format == 8 && type != s.atoms.incr) {
    const std::string_view text(reinterpret_cast<const char*>(data), count);
    *out = type == s.atoms.utf8String ? Cp1251FromUtf8(text) : Cp1251FromLatin1(text);
    ok = true;
  }
  if (data) XFree(data);
  return ok;
}

}  // namespace

bool X11ClipboardEvent(XEvent* ev) {
  X11State& s = X11();
  if (!s.clipWindow) return false;
  switch (ev->type) {
    case SelectionRequest:
      if (ev->xselectionrequest.owner != s.clipWindow) return false;
      Serve(s, ev->xselectionrequest);
      return true;
    case SelectionClear:
      if (ev->xselectionclear.window != s.clipWindow) return false;
      s.clipText.clear();
      return true;
    case SelectionNotify:
      if (ev->xselection.requestor != s.clipWindow) return false;
      // A late answer to an earlier request that timed out is dropped.
      if (ev->xselection.target == s.clipWanted) {
        s.clipAnswer = ev->xselection;
        s.clipAnswered = true;
      }
      return true;
    default:
      return ev->xany.window == s.clipWindow;
  }
}

void X11ClipboardReset() {
  X11State& s = X11();
  if (s.clipWindow && s.dpy) XDestroyWindow(s.dpy, s.clipWindow);
}

bool platClipboardSetText(const char* text) {
  X11State& s = X11();
  if (!s.dpy || !text) return false;
  const Window w = ClipWindow(s);
  s.clipText = text;
  XSetSelectionOwner(s.dpy, s.atoms.clipboard, w, CurrentTime);
  return XGetSelectionOwner(s.dpy, s.atoms.clipboard) == w;
}

bool platClipboardGetText(std::string* out) {
  X11State& s = X11();
  if (!s.dpy || !out) return false;
  const Window w = ClipWindow(s);
  const Window owner = XGetSelectionOwner(s.dpy, s.atoms.clipboard);
  if (owner == None) return false;
  if (owner == w) {
    *out = s.clipText;
    return true;
  }
  return Request(s, s.atoms.utf8String, out) || Request(s, XA_STRING, out);
}

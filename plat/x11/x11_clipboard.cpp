// x11_clipboard.cpp - the CLIPBOARD selection: owning and serving it from the GUI loop, and
// reading another owner's text with a bounded wait (platWait: sends are served and other events
// queued meanwhile; the owner's answer is taken by the event translation). Text larger than
// one request goes both ways in pieces (the INCR protocol of the selection conventions).
//
// Sections: serving - incremental serving - reading - events - interface.
#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

#include "plat/gui/clipboard.h"
#include "plat/cp1251.h"
#include "plat/x11/x11_internal.h"

namespace {

// Piece size of an incremental transfer we serve (well below any server's request limit).
constexpr size_t kIncrChunk = 65536;
// Most bytes taken from another owner: more than any field holds, bounded against an owner that
// never ends its transfer.
constexpr size_t kReadMax = 16u << 20;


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
      const Atom type = utf8 ? a.utf8String : XA_STRING;
      std::string data = utf8 ? Cp1251ToUtf8(s.clipText) : Cp1251ToLatin1(s.clipText);
      if (static_cast<long>(data.size()) <= maxBytes) {
        XChangeProperty(s.dpy, req.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      } else {
        // Too large for one request: announce the size; the pieces follow as the requestor
        // deletes the property (PropertyNotify on its window, which we listen to from now on).
        const long size = static_cast<long>(std::min(data.size(), size_t{0x7FFFFFFF}));
        XSelectInput(s.dpy, req.requestor, PropertyChangeMask | StructureNotifyMask);
        XChangeProperty(s.dpy, req.requestor, property, a.incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        s.clipServing.push_back(X11IncrServe{req.requestor, property, type, std::move(data), 0});
      }
      reply.xselection.property = property;
    }
  }
  XSendEvent(s.dpy, req.requestor, False, 0, &reply);
  X11TrapEnd();
}

// ---- Incremental serving ---------------------------------------------------------------------

// The requestor deleted the property of a transfer: the next piece, or the empty one that ends
// it. True when the event belonged to a transfer.
bool ServeNextPiece(X11State& s, const XPropertyEvent& ev) {
  if (ev.state != PropertyDelete) return false;
  for (size_t i = 0; i < s.clipServing.size(); ++i) {
    X11IncrServe& t = s.clipServing[i];
    if (t.requestor != ev.window || t.property != ev.atom) continue;
    const size_t n = std::min(kIncrChunk, t.data.size() - t.sent);
    X11TrapBegin();
    XChangeProperty(s.dpy, t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data.data() + t.sent), static_cast<int>(n));
    if (n == 0) XSelectInput(s.dpy, t.requestor, NoEventMask);
    XFlush(s.dpy);
    X11TrapEnd();
    t.sent += n;
    if (n == 0) s.clipServing.erase(s.clipServing.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

// A requestor that went away ends its transfers.
bool DropTransfersOf(X11State& s, Window gone) {
  std::vector<X11IncrServe>& serving = s.clipServing;
  const size_t before = serving.size();
  serving.erase(std::remove_if(serving.begin(), serving.end(), [&](const X11IncrServe& t) { return t.requestor == gone; }),
                serving.end());
  return serving.size() != before;
}

// ---- Reading -------------------------------------------------------------------------------

bool Answered(void* state) { return static_cast<X11State*>(state)->clipAnswered; }
bool PieceArrived(void* state) { return static_cast<X11State*>(state)->clipPiece; }

// Takes the property of our window (deleting it, which asks an incremental owner for more).
bool TakeProperty(X11State& s, Atom* type, int* format, std::string* bytes) {
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool ok = XGetWindowProperty(s.dpy, s.clipWindow, s.atoms.platClipData, 0, 0x1000000, True, AnyPropertyType,
                                     type, format, &count, &after, &data) == Success;
  if (ok && data) bytes->assign(reinterpret_cast<const char*>(data), *format == 8 ? count : 0);
  if (data) XFree(data);
  return ok;
}

// The pieces of an incremental answer, each awaited for the usual time, up to the empty one.
bool ReadPieces(X11State& s, Atom* type, std::string* all) {
  for (;;) {
    if (!platWait(PlatWait{PieceArrived, &s, kClipboardWaitMs, -1, -1})) return false;
    s.clipPiece = false;
    std::string piece;
    int format = 0;
    if (!TakeProperty(s, type, &format, &piece) || format != 8) return false;
    if (piece.empty()) return true;
    all->append(piece, 0, kReadMax - all->size());
    if (all->size() >= kReadMax) return true;  // enough for any field; the rest is left
  }
}

bool Request(X11State& s, Atom target, std::string* out) {
  s.clipAnswered = false;
  s.clipWanted = target;
  XConvertSelection(s.dpy, s.atoms.clipboard, target, s.atoms.platClipData, s.clipWindow, CurrentTime);
  if (!platWait(PlatWait{Answered, &s, kClipboardWaitMs, -1, -1}) || s.clipAnswer.property == None) return false;
  Atom type = None;
  int format = 0;
  std::string bytes;
  // Armed before the first property is taken: its deletion starts the owner's pieces.
  s.clipPiece = false;
  if (!TakeProperty(s, &type, &format, &bytes)) return false;
  if (type == s.atoms.incr) {
    bytes.clear();
    if (!ReadPieces(s, &type, &bytes)) return false;
  } else if (format != 8) {
    return false;
  }
  *out = type == s.atoms.utf8String ? Cp1251FromUtf8(bytes) : Cp1251FromLatin1(bytes);
  return true;
}

// ---- Events --------------------------------------------------------------------------------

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
    case PropertyNotify:
      if (ev->xproperty.window == s.clipWindow) {
        if (ev->xproperty.atom == s.atoms.platClipData && ev->xproperty.state == PropertyNewValue) s.clipPiece = true;
        return true;
      }
      return ServeNextPiece(s, ev->xproperty);
    case DestroyNotify:
      return DropTransfersOf(s, ev->xdestroywindow.window);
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

// x11_message_box.cpp - the system message box: a small modal X11 dialog on its own display
// connection, or standard error when there is no display or TORVIK_MSGBOX=stderr.
//
// Index: answers | stderr fallback | dialog layout and drawing | dialog loop
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/clib/common_lib.h"
#include "plat/cp1251.h"
#include "plat/gui/message_box.h"
#include "plat/gui/window.h"
#include "plat/x11/x11_internal.h"

namespace {

// ---- Answers -------------------------------------------------------------------------------

struct Button {
  const char* label;
  int answer;
};

// Buttons of a box type; the first is the default answer, the last the one Escape and the
// close box give.
std::vector<Button> ButtonsOf(unsigned type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_YESNO: return {{"Yes", IDYES}, {"No", IDNO}};
    default: return {{"OK", IDOK}};
  }
}

// ---- Stderr fallback -----------------------------------------------------------------------

bool UseStderr() {
  const char* mode = getenv("TORVIK_MSGBOX");
  return mode && strcmp(mode, "stderr") == 0;
}

int ToStderr(const char* text, const char* caption, unsigned type) {
  fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  fflush(stderr);
  return ButtonsOf(type).front().answer;
}

// ---- Dialog layout and drawing -------------------------------------------------------------

constexpr int kMargin = 16;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 12;
// A core font with Unicode rows (from the misc-fixed family), else the server's "fixed".
constexpr const char* kUnicodeFont = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1";

using Line = std::vector<XChar2b>;

// The text as 16-bit characters of the font; characters the font has no row for become '?'.
Line ToFontChars(const std::string& cp1251, const XFontStruct* font) {
  const bool unicodeRows = font && font->max_byte1 > 0;
  Line out;
  for (char c : cp1251) {
    uint32_t cp = Cp1251ToUnicode(static_cast<uint8_t>(c));
    if (cp > 0xFFFF || (!unicodeRows && cp > 0xFF)) cp = '?';
    out.push_back(XChar2b{static_cast<unsigned char>(cp >> 8), static_cast<unsigned char>(cp & 0xFF)});
  }
  return out;
}

int TextWidth(const XFontStruct* font, const Line& line) {
  return font ? XTextWidth16(const_cast<XFontStruct*>(font), line.data(), static_cast<int>(line.size()))
              : static_cast<int>(line.size()) * 6;
}

struct Dialog {
  Display* dpy;
  Window win;
  GC gc;
  XFontStruct* font;
  std::vector<Line> lines;
  std::vector<Button> buttons;
  int width, height, lineHeight;

  int ButtonX(size_t k) const {
    const int total = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    return (width - total) / 2 + static_cast<int>(k) * (kButtonWidth + kButtonGap);
  }
  int ButtonY() const { return height - kMargin - kButtonHeight; }

  void Draw() const {
    const int screen = DefaultScreen(dpy);
    XSetForeground(dpy, gc, WhitePixel(dpy, screen));
    XFillRectangle(dpy, win, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetForeground(dpy, gc, BlackPixel(dpy, screen));
    int y = kMargin + (font ? font->ascent : 10);
    for (const Line& line : lines) {
      XDrawString16(dpy, win, gc, kMargin, y, line.data(), static_cast<int>(line.size()));
      y += lineHeight;
    }
    for (size_t k = 0; k < buttons.size(); ++k) {
      const int x = ButtonX(k);
      XDrawRectangle(dpy, win, gc, x, ButtonY(), kButtonWidth, kButtonHeight);
      const Line label = ToFontChars(buttons[k].label, font);
      XDrawString16(dpy, win, gc, x + (kButtonWidth - TextWidth(font, label)) / 2,
                    ButtonY() + kButtonHeight / 2 + (font ? font->ascent / 2 : 5), label.data(),
                    static_cast<int>(label.size()));
    }
    XFlush(dpy);
  }

  int Hit(int x, int y) const {
    for (size_t k = 0; k < buttons.size(); ++k)
      if (x >= ButtonX(k) && x < ButtonX(k) + kButtonWidth && y >= ButtonY() && y < ButtonY() + kButtonHeight)
        return buttons[k].answer;
    return 0;
  }
};

std::vector<Line> SplitLines(const char* text, const XFontStruct* font) {
  std::vector<Line> lines;
  const std::string all = text ? text : "";
  size_t start = 0;
  for (;;) {
    const size_t end = all.find('\n', start);
    lines.push_back(ToFontChars(all.substr(start, end == std::string::npos ? std::string::npos : end - start), font));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// ---- Dialog loop ---------------------------------------------------------------------------

int RunDialog(Display* dpy, void* owner, const char* text, const char* caption, unsigned type) {
  Dialog d{};
  d.dpy = dpy;
  d.buttons = ButtonsOf(type);
  d.font = XLoadQueryFont(dpy, kUnicodeFont);
  if (!d.font) d.font = XLoadQueryFont(dpy, "fixed");
  d.lines = SplitLines(text, d.font);
  d.lineHeight = d.font ? d.font->ascent + d.font->descent + 2 : 15;
  int textWidth = 0;
  for (const Line& line : d.lines) textWidth = std::max(textWidth, TextWidth(d.font, line));
  const int buttonsWidth = static_cast<int>(d.buttons.size()) * (kButtonWidth + kButtonGap);
  d.width = std::max({textWidth + 2 * kMargin, buttonsWidth + 2 * kMargin, 200});
  d.height = static_cast<int>(d.lines.size()) * d.lineHeight + 3 * kMargin + kButtonHeight;
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  d.win = XCreateSimpleWindow(dpy, root, (DisplayWidth(dpy, screen) - d.width) / 2,
                              (DisplayHeight(dpy, screen) - d.height) / 2,
                              static_cast<unsigned>(d.width), static_cast<unsigned>(d.height), 1,
                              BlackPixel(dpy, screen), WhitePixel(dpy, screen));
  XSelectInput(dpy, d.win, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
  Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(dpy, d.win, &deleteWindow, 1);
  const std::string title = Cp1251ToUtf8(caption ? caption : "");
  XChangeProperty(dpy, d.win, XInternAtom(dpy, "_NET_WM_NAME", False),
                  XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XStoreName(dpy, d.win, Cp1251ToLatin1(caption ? caption : "").c_str());
  const Atom typeAtom = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialogAtom = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(dpy, d.win, typeAtom, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialogAtom), 1);
  if (const uint32_t ownerId = platIsGuiThread() ? platWindowId(static_cast<PlatWnd>(owner)) : 0)
    XSetTransientForHint(dpy, d.win, ownerId);
  XSizeHints* hints = XAllocSizeHints();
  if (hints) {
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = d.width;
    hints->min_height = hints->max_height = d.height;
    XSetWMNormalHints(dpy, d.win, hints);
    XFree(hints);
  }
  d.gc = XCreateGC(dpy, d.win, 0, nullptr);
  if (d.font) XSetFont(dpy, d.gc, d.font->fid);
  XMapRaised(dpy, d.win);
  XFlush(dpy);

  // The box's own events are handled as they come; the wait serves the GUI thread's
  // cross-thread sends meanwhile, so that a worker sending to it is not held while the box is up.
  // On the GUI thread the program's windows go on answering, as under the desktop's modal
  // boxes: a close asked for while the box is up reaches the window's close query now, which
  // can refuse it, instead of being carried out once the box is gone.
  struct Box {
    Dialog* d;
    Atom deleteWindow;
    int answer;
  } box{&d, deleteWindow, 0};
  auto answered = [](void* context) {
    Box& b = *static_cast<Box*>(context);
    Display* display = b.d->dpy;
    while (!b.answer && XPending(display)) {
      XEvent ev;
      XNextEvent(display, &ev);
      if (ev.type == Expose && ev.xexpose.count == 0) {
        b.d->Draw();
      } else if (ev.type == ButtonPress && ev.xbutton.button == 1) {
        b.answer = b.d->Hit(ev.xbutton.x, ev.xbutton.y);
      } else if (ev.type == KeyPress) {
        const KeySym ks = XLookupKeysym(&ev.xkey, 0);
        if (ks == XK_Return || ks == XK_KP_Enter || ks == XK_space) b.answer = b.d->buttons.front().answer;
        else if (ks == XK_Escape) b.answer = b.d->buttons.back().answer;
      } else if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == b.deleteWindow) {
        b.answer = b.d->buttons.back().answer;
      }
    }
    if (!b.answer && platIsGuiThread()) X11DispatchWhileModal();
    return b.answer != 0;
  };
  platWait(PlatWait{answered, &box, -1, ConnectionNumber(dpy), -1});
  const int answer = box.answer;
  XFreeGC(dpy, d.gc);
  if (d.font) XFreeFont(dpy, d.font);
  XDestroyWindow(dpy, d.win);
  return answer;
}

}  // namespace

int platMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  if (UseStderr()) return ToStderr(text, caption, type);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return ToStderr(text, caption, type);
  const int answer = RunDialog(dpy, owner, text, caption, type);
  XCloseDisplay(dpy);
  return answer;
}

// The CLIPBOARD selection: our own text read back, served to another client in UTF-8 and
// Latin-1, and another client's UTF-8 text read into code page 1251.
#include "x11_fixture.h"

#include <X11/Xatom.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "plat/gui/clipboard.h"

namespace {

using x11test::PumpUntil;

// Runs the platform clipboard functions against a second X client in both directions. When our
// side owns the selection, the client asks from its own thread while the test thread pumps
// messages, since the request is answered from there. When the other client owns it, its thread
// serves requests while platClipboardGetText blocks the test thread. The threads share atomic
// flags; the plain result strings are read after the join. Text too large for one property goes in
// pieces, each one released by the reader deleting the piece before it.
struct Clipboard : x11test::WindowFixture {};

// "Привет, CAN!" in code page 1251 and in UTF-8.
const std::string kCp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2, CAN!";
// Each Cyrillic letter takes one byte above and two here, so 12 bytes become 18: П is 0xcf there
// and d0 9f here.
const std::string kUtf8 = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, CAN!";

// Another client asks for the selection in a target and returns the bytes it got.
std::string AskAsOtherClient(const char* targetName, Atom* typeOut) {
  // A connection of its own keeps the replies and events of this thread apart from those of the
  // platform's connection.
  Display* dpy = XOpenDisplay(nullptr);
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom target = XInternAtom(dpy, targetName, False);
  const Atom prop = XInternAtom(dpy, "TEST_PROP", False);
  XConvertSelection(dpy, clipboard, target, prop, w, CurrentTime);
  XFlush(dpy);
  // Stays as it is when the owner refuses or does not answer, so a failed request differs from an
  // empty text.
  std::string out = "<none>";
  // 300 tries with 10 ms between them give the owner about 3 s.
  for (int k = 0; k < 300; ++k) {
    XEvent ev;
    if (XCheckTypedWindowEvent(dpy, w, SelectionNotify, &ev)) {
      // A notify without a property is the owner's refusal.
      if (ev.xselection.property == None) break;
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      // The length counts 32-bit units, so up to 16384 bytes are read; True deletes the property
      // once it has been read to its end.
      XGetWindowProperty(dpy, w, prop, 0, 4096, True, AnyPropertyType, &type, &format, &count,
                         &after, &data);
      *typeOut = type;
      if (type == XA_ATOM) {
        out.clear();
        for (unsigned long i = 0; i < count; ++i) {
          // Xlib hands out items of format 32 as an array of long, whatever its size, so they can
          // be indexed as Atom.
          char* name = XGetAtomName(dpy, reinterpret_cast<Atom*>(data)[i]);
          out += std::string(name) + " ";
          XFree(name);
        }
      } else {
        out.assign(reinterpret_cast<char*>(data), count);
      }
      if (data) XFree(data);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  return out;
}

TEST_F(Clipboard, OwnTextReadsBackUnchanged) {
  ASSERT_TRUE(platClipboardSetText(kCp1251.c_str()));
  std::string back;
  ASSERT_TRUE(platClipboardGetText(&back));
  EXPECT_EQ(back, kCp1251);
}

TEST_F(Clipboard, OwnTextIsServedToOtherClients) {
  ASSERT_TRUE(platClipboardSetText(kCp1251.c_str()));
  // Target names are compared in the order served, with the trailing space AskAsOtherClient puts
  // after each.
  struct Case {
    const char* target;
    std::string expected;
  } const cases[] = {
      {"UTF8_STRING", kUtf8},
      {"STRING", "??????, CAN!"},  // Cyrillic has no Latin-1 form
      {"TARGETS", "TARGETS UTF8_STRING STRING TEXT "},
  };
  for (const Case& c : cases) {
    std::atomic<bool> done{false};
    std::string got;
    Atom type = None;
    std::thread client([&] {
      got = AskAsOtherClient(c.target, &type);
      done = true;
    });
    // Pumping here is what lets the request be answered; waiting in join straight away would leave
    // the client without a reply until it gave up.
    PumpUntil([&] { return done.load(); });
    client.join();
    EXPECT_EQ(got, c.expected) << c.target;
  }
}

TEST_F(Clipboard, OtherClientsUtf8TextIsReadAsCp1251) {
  Display* dpy = XOpenDisplay(nullptr);
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  XSetSelectionOwner(dpy, clipboard, w, CurrentTime);
  // The server must have recorded the new owner before the platform asks over its own connection,
  // which has no order relative to this one.
  XSync(dpy, False);
  std::atomic<bool> stop{false};
  // From here to the join this thread alone uses dpy.
  std::thread owner([&] {
    while (!stop.load()) {
      XEvent ev;
      if (!XCheckTypedEvent(dpy, SelectionRequest, &ev)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      XSelectionRequestEvent& req = ev.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = req.requestor;
      reply.xselection.selection = req.selection;
      reply.xselection.target = req.target;
      // The reply starts as a refusal and turns into an acceptance for UTF8_STRING alone.
      reply.xselection.property = None;
      if (req.target == utf8) {
        // The data goes onto the requestor's window before the notify is sent, as the requestor
        // reads the property once the notify arrives.
        XChangeProperty(dpy, req.requestor, req.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(kUtf8.data()), static_cast<int>(kUtf8.size()));
        reply.xselection.property = req.property;
      }
      // With an empty event mask the event goes to the client that created the window, whatever
      // events it selected.
      XSendEvent(dpy, req.requestor, False, 0, &reply);
      XFlush(dpy);
    }
  });
  std::string got;
  EXPECT_TRUE(platClipboardGetText(&got));
  EXPECT_EQ(got, kCp1251);
  stop = true;
  owner.join();
  // Destroying the owner window leaves the selection without an owner, which the last check needs.
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  // With the owner gone nothing is read.
  EXPECT_FALSE(platClipboardGetText(&got));
}

// ---- Large text: the incremental protocol ----------------------------------------------------

// 1 MB of text, more than one request of any server can carry.
std::string LargeText() {
  std::string text(1u << 20, 'x');
  // Letters at every 97th place make a lost, doubled or swapped piece show: offset 97 gets 'a' +
  // 19, a 't'. The text is plain ASCII, so its bytes are the same in code page 1251 and UTF-8.
  for (size_t i = 0; i < text.size(); i += 97) text[i] = char('a' + i % 26);
  return text;
}

// Waits up to 3 s for an event of the type on the window.
bool WaitEvent(Display* dpy, Window w, int type, XEvent* ev) {
  for (int k = 0; k < 3000; ++k) {
    // Events of other types stay queued, so a property notice that came before the awaited
    // SelectionNotify is still found later.
    if (XCheckTypedWindowEvent(dpy, w, type, ev)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Another client reads the selection as UTF8_STRING, in pieces when the owner sends it so.
std::string ReadAsOtherClient(bool* incremental) {
  Display* dpy = XOpenDisplay(nullptr);
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  // Selected before the request, because new pieces are announced by PropertyNotify and an early
  // one would otherwise be missed.
  XSelectInput(dpy, w, PropertyChangeMask);
  const Atom prop = XInternAtom(dpy, "TEST_PROP", False);
  const Atom incr = XInternAtom(dpy, "INCR", False);
  XConvertSelection(dpy, XInternAtom(dpy, "CLIPBOARD", False), XInternAtom(dpy, "UTF8_STRING", False), prop, w,
                    CurrentTime);
  XFlush(dpy);
  std::string out = "<none>";
  // Reads the whole property (the limit is 64 MB) and deletes it. In an incremental transfer that
  // deletion asks the owner for the next piece. A missing property gives type None and no bytes.
  auto take = [&](Atom* type, std::string* bytes) {
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy, w, prop, 0, 0x1000000, True, AnyPropertyType, type, &format, &count, &after, &data);
    bytes->assign(reinterpret_cast<char*>(data), data ? count * (format / 8) : 0);
    if (data) XFree(data);
    XFlush(dpy);
  };
  XEvent ev;
  if (WaitEvent(dpy, w, SelectionNotify, &ev) && ev.xselection.property != None) {
    Atom type;
    std::string first;
    // If this is the INCR announcement, taking it also starts the transfer.
    take(&type, &first);
    *incremental = type == incr;
    if (type != incr) {
      out = first;
    } else {
      out.clear();
      for (;;) {
        if (!WaitEvent(dpy, w, PropertyNotify, &ev)) {
          out = "<stalled>";
          break;
        }
        // Our own deletions raise PropertyNotify too, with the state PropertyDelete.
        if (ev.xproperty.atom != prop || ev.xproperty.state != PropertyNewValue) continue;
        std::string piece;
        take(&type, &piece);
        if (type == None) continue;  // the notice of the size announcement, taken already
        // A property that exists with no bytes ends the transfer. A missing one is empty as well,
        // so the type has to be tested first.
        if (piece.empty()) break;
        out += piece;
      }
    }
  }
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  return out;
}

TEST_F(Clipboard, LargeTextIsServedInPieces) {
  const std::string text = LargeText();
  ASSERT_TRUE(platClipboardSetText(text.c_str()));
  std::atomic<bool> done{false};
  std::string got;
  bool incremental = false;
  std::thread client([&] {
    got = ReadAsOtherClient(&incremental);
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 10000);
  client.join();
  EXPECT_TRUE(incremental);
  EXPECT_EQ(got.size(), text.size());
  // Compared as a bool so that a failure does not print a megabyte of text.
  EXPECT_TRUE(got == text);
}

TEST_F(Clipboard, LargeTextOfAnotherClientIsReadInPieces) {
  const std::string text = LargeText();
  Display* dpy = XOpenDisplay(nullptr);
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const Atom incr = XInternAtom(dpy, "INCR", False);
  XSetSelectionOwner(dpy, clipboard, w, CurrentTime);
  XSync(dpy, False);
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    // The transfer in progress: where the pieces go and how far it got.
    Window requestor = None;
    Atom property = None;
    size_t sent = 0;
    bool ended = false;
    while (!stop.load()) {
      XEvent ev;
      if (XCheckTypedEvent(dpy, SelectionRequest, &ev)) {
        XSelectionRequestEvent& req = ev.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = req.requestor;
        reply.xselection.selection = req.selection;
        reply.xselection.target = req.target;
        reply.xselection.property = None;
        if (req.target == utf8) {
          requestor = req.requestor;
          property = req.property;
          sent = 0;
          ended = false;
          // Selected before the announcement is written, or its deletion, which asks for the first
          // piece, could go unseen. Event masks are kept per client, so the requestor's own
          // selection is untouched.
          XSelectInput(dpy, requestor, PropertyChangeMask);
          // Format 32 data is passed to Xlib as long, even where a long has 64 bits.
          const long size = static_cast<long>(text.size());
          XChangeProperty(dpy, requestor, property, incr, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&size), 1);
          reply.xselection.property = property;
        }
        XSendEvent(dpy, req.requestor, False, 0, &reply);
        XFlush(dpy);
      } else if (XCheckTypedEvent(dpy, PropertyNotify, &ev)) {
        // Writing a piece raises a notice as well; only a deletion means that the reader took the
        // last one.
        if (ended || ev.xproperty.window != requestor || ev.xproperty.atom != property ||
            ev.xproperty.state != PropertyDelete)
          continue;
        // 1048576 bytes make 20 pieces of 50000 and one of 48576; the next has n == 0 and is
        // written as the empty end mark.
        const size_t n = std::min<size_t>(50000, text.size() - sent);
        XChangeProperty(dpy, requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data() + sent), static_cast<int>(n));
        sent += n;
        // Set after the empty piece is written, so that its deletion does not bring another.
        ended = n == 0;
        XFlush(dpy);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  std::string got;
  EXPECT_TRUE(platClipboardGetText(&got));
  EXPECT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
  stop = true;
  owner.join();
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
}

// User plus system time of the calling thread alone, in milliseconds. Both readings must come from
// the same thread for their difference to mean anything.
double ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// An owner that never answers: the read waits its full time, blocked rather than spinning,
// although an unrelated event of the display and a message from another thread are waiting;
// both reach the window afterwards.
TEST_F(Clipboard, WaitingForASilentOwnerNeitherSpinsNorLosesMessages) {
  Window w = XCreateSimpleWindow(outside, DefaultRootWindow(outside), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(outside, XInternAtom(outside, "CLIPBOARD", False), w, CurrentTime);
  // No code here reads the events of this connection, so requests to its window stay unanswered.
  XSync(outside, False);
  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.window = platWindowId(hwnd);
  press.xbutton.root = DefaultRootWindow(outside);
  press.xbutton.button = 1;
  press.xbutton.x = press.xbutton.y = 5;
  press.xbutton.same_screen = True;
  XSendEvent(outside, press.xbutton.window, False, ButtonPressMask, &press);
  XSync(outside, False);
  // Joined at once, so the message is already posted when the read begins.
  std::thread([&] { platPostMessage(hwnd, x11test::kAsk, 1, 2); }).join();

  const double cpuBefore = ThreadCpuMs();
  std::string got;
  EXPECT_FALSE(platClipboardGetText(&got));
  // Two reads of a second each; a wait that spins burns most of that on this thread.
  EXPECT_LT(ThreadCpuMs() - cpuBefore, 300.0);
  EXPECT_TRUE(PumpUntil([&] { return Seen(WM_LBUTTONDOWN) && Seen(x11test::kAsk); }));
  XDestroyWindow(outside, w);
  XSync(outside, False);
}

}  // namespace

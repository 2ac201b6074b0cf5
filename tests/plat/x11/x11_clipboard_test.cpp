// The CLIPBOARD selection: our own text read back, served to another client in UTF-8 and
// Latin-1, and another client's UTF-8 text read into code page 1251.
#include "x11_fixture.h"

#include <X11/Xatom.h>

#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>

#include "plat/x11/clipboard.h"

namespace {

using x11test::PumpUntil;

struct Clipboard : x11test::WindowFixture {};

// "Привет, CAN!" in code page 1251 and in UTF-8.
const std::string kCp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2, CAN!";
const std::string kUtf8 = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, CAN!";

// Another client asks for the selection in a target and returns the bytes it got.
std::string AskAsOtherClient(const char* targetName, Atom* typeOut) {
  Display* dpy = XOpenDisplay(nullptr);
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom target = XInternAtom(dpy, targetName, False);
  const Atom prop = XInternAtom(dpy, "TEST_PROP", False);
  XConvertSelection(dpy, clipboard, target, prop, w, CurrentTime);
  XFlush(dpy);
  std::string out = "<none>";
  for (int k = 0; k < 300; ++k) {
    XEvent ev;
    if (XCheckTypedWindowEvent(dpy, w, SelectionNotify, &ev)) {
      if (ev.xselection.property == None) break;
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(dpy, w, prop, 0, 4096, True, AnyPropertyType, &type, &format, &count,
                         &after, &data);
      *typeOut = type;
      if (type == XA_ATOM) {
        out.clear();
        for (unsigned long i = 0; i < count; ++i) {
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
  XSync(dpy, False);
  std::atomic<bool> stop{false};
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
      reply.xselection.property = None;
      if (req.target == utf8) {
        XChangeProperty(dpy, req.requestor, req.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(kUtf8.data()), static_cast<int>(kUtf8.size()));
        reply.xselection.property = req.property;
      }
      XSendEvent(dpy, req.requestor, False, 0, &reply);
      XFlush(dpy);
    }
  });
  std::string got;
  EXPECT_TRUE(platClipboardGetText(&got));
  EXPECT_EQ(got, kCp1251);
  stop = true;
  owner.join();
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  // With the owner gone nothing is read.
  EXPECT_FALSE(platClipboardGetText(&got));
}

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

// The program's icon: the drawing itself, and the real monitor carrying it on its windows
// (_NET_WM_ICON read back from the X server as a window manager reads it).
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/windows/program_icon.h"
#include "tests/app/windows/monitor_session.h"

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

uint32_t Alpha(uint32_t p) { return p >> 24; }

TEST(ProgramIcon, EverySizeIsARoundedTileWithTheBusLine) {
  for (int size : kProgramIconSizes) {
    SCOPED_TRACE(size);
    const std::vector<uint32_t> px = ProgramIconImage(size);
    ASSERT_EQ(px.size(), static_cast<size_t>(size * size));
    auto at = [&](float fx, float fy) { return px[static_cast<size_t>(fy * size) * size + static_cast<size_t>(fx * size)]; };
    // Rounded corners are see-through; the face is opaque and the background's grey-blue.
    EXPECT_EQ(Alpha(px[0]), 0u);
    EXPECT_EQ(Alpha(px[size * size - 1]), 0u);
    const uint32_t face = at(0.5f, 0.12f);
    EXPECT_EQ(Alpha(face), 255u);
    EXPECT_GT(face & 0xFF, (face >> 8) & 0xFF) << std::hex << face;  // bluer than green
    // The bus line's idle level on the left is green above everything else.
    const uint32_t line = at(0.18f, 0.67f);
    EXPECT_EQ(Alpha(line), 255u);
    EXPECT_GT((line >> 8) & 0xFF, (line >> 16) & 0xFF) << std::hex << line;
    EXPECT_GT((line >> 8) & 0xFF, line & 0xFF) << std::hex << line;
  }
}

// _NET_WM_ICON of the X window: width, height, pixels, for each image; empty when missing.
std::vector<uint32_t> WindowIcon(Display* dpy, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<uint32_t> icon;
  const Atom netWmIcon = XInternAtom(dpy, "_NET_WM_ICON", False);
  if (XGetWindowProperty(dpy, w, netWmIcon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success && data) {
    if (type == XA_CARDINAL && format == 32) {
      const unsigned long* items = reinterpret_cast<const unsigned long*>(data);  // Xlib: longs
      for (unsigned long i = 0; i < count; ++i) icon.push_back(static_cast<uint32_t>(items[i]));
    }
    XFree(data);
  }
  return icon;
}

Window WindowByTitle(const std::string& pattern) {
  FILE* p = popen(("xdotool search --name '" + pattern + "' 2>/dev/null").c_str(), "r");
  unsigned long id = 0;
  if (p) {
    if (fscanf(p, "%lu", &id) != 1) id = 0;
    pclose(p);
  }
  return id;
}

// Each window's icon holds the program's sizes in order, pixel for pixel the drawing.
void ExpectProgramIcon(Display* dpy, const std::string& titlePattern) {
  SCOPED_TRACE(titlePattern);
  const Window w = WindowByTitle(titlePattern);
  ASSERT_NE(w, 0u);
  const std::vector<uint32_t> icon = WindowIcon(dpy, w);
  size_t at = 0;
  for (int size : kProgramIconSizes) {
    ASSERT_LE(at + 2, icon.size()) << size;
    EXPECT_EQ(icon[at], static_cast<uint32_t>(size));
    EXPECT_EQ(icon[at + 1], static_cast<uint32_t>(size));
    at += 2;
    ASSERT_LE(at + size * size, icon.size());
    const std::vector<uint32_t> expected = ProgramIconImage(size);
    for (size_t probe : {size_t(0), expected.size() / 2, expected.size() * 2 / 3 + size / 5, expected.size() - 1})
      EXPECT_EQ(icon[at + probe], expected[probe]) << "size " << size << " pixel " << probe;
    at += size * size;
  }
  EXPECT_EQ(at, icon.size());
}

TEST(ProgramIconE2E, MonitorWindowsCarryIt) {
  MonitorSession monitor;
  const std::string bus = "icon-" + std::to_string(getpid());
  ASSERT_TRUE(monitor.Start("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device000]\n"
                            "\"DeviceName\"=\"icon port\"\n\"Backend\"=\"sim\"\n\"Bus\"=\"" + bus +
                            "\"\n\"Port\"=dword:00000001\n\"HostID\"=dword:00000007\n\"Baud\"=dword:00000003\n"));
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  ExpectProgramIcon(dpy, "^Torvik PCL841");
  // A window opened after the main window gets it too.
  const DumpWindow main = monitor.Window("Torvik PCL841  utility (Test only, v. 0.86a) ");
  for (const DumpWidget& g : main.widgets)
    if (g.caption == "SETUP") MonitorSession::Click(main, g);
  ASSERT_TRUE(monitor.WaitFor([](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, "SETUP CARD");
    return w && w->shown;
  }));
  ExpectProgramIcon(dpy, "^SETUP CARD$");
  XCloseDisplay(dpy);
}

}  // namespace

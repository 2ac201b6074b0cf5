// The identifiers window and the main window's status line end to end: the real monitor on a
// 1366x768 screen of its own, driven with xdotool and read back through the widget-tree probe.
#include <stdio.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/app/windows/monitor_session.h"

namespace {

const char kMainTitle[] = "Torvik PCL841  utility (Test only, v. 0.86a) ";
const char kIdsTitle[] = "IDENTIFIERS";
constexpr int kScreenWidth = 1366, kScreenHeight = 768;
constexpr int kWidgetKindText = 4, kWidgetKindField = 6;
constexpr int kIdsCellsPerRow = 16, kIdsRateCell = 3;

// Card ports 1 and 2 on one bus, port 2's generator sending 0x100 at 10 frames/s (or another).
std::string Registry(const char* generator = "rate=10;ids=0x100;data=counter;dlc=1") {
  return SessionTwoPortRegistry("idswin-" + std::to_string(getpid()), generator);
}

const DumpWidget* ByCaption(const DumpWindow& w, const std::string& caption) { return DumpByCaption(w, caption); }
const DumpWidget* StatusLine(const DumpWindow& w) { return DumpStatusLine(w); }

// The first text widget of the identifiers window: the port it shows.
std::string IdsPortText(const DumpWindow& w) {
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindText) return g.caption;
  return "";
}

// The captions of the identifiers window's visible row cells, 16 to a row.
std::vector<std::string> IdsCells(const DumpWindow& w) {
  std::vector<std::string> cells;
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindField && g.visible) cells.push_back(g.caption);
  return cells;
}

struct IdsWindowE2E : ::testing::Test {
  PrivateDisplay screen;
  MonitorSession monitor;

  void SetUp() override {
    ASSERT_TRUE(screen.Start(kScreenWidth, kScreenHeight));
    ASSERT_TRUE(monitor.Start(Registry()));
  }
  // A key pressed in the main window.
  void MainKey(const char* key) {
    SessionShell(std::string("xdotool search --name '^Torvik PCL841' windowfocus --sync key ") + key);
  }
  bool IdsShows(const std::function<bool(const DumpWindow&)>& fn) {
    return monitor.WaitFor([&](const MonitorDump& d) {
      const DumpWindow* w = DumpFind(d, kIdsTitle);
      return w && w->shown && fn(*w);
    });
  }
};

// On a 1366x768 screen the main window's status line lies below the receive view's last row,
// its whole width clear of the view; the identifiers window, placed as the sender window is,
// ends on the screen, its status line included.
TEST_F(IdsWindowE2E, WindowsFitTheScreenAndTheStatusLineIsClearOfTheRows) {
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* status = ByCaption(main, "Ready...");
  ASSERT_NE(status, nullptr);
  int rowsBottom = 0;
  for (const DumpWidget& g : main.widgets)
    if (g.kind == kWidgetKindField) rowsBottom = std::max(rowsBottom, g.y + g.h);
  EXPECT_GE(status->y, rowsBottom) << "the status line under the receive rows";
  EXPECT_LE(status->y + status->h, main.h);
  MainKey("ctrl+i");
  DumpWindow ids = monitor.Window(kIdsTitle);
  EXPECT_GE(ids.y, 0);
  EXPECT_LE(ids.y + ids.h, kScreenHeight) << "the identifiers window ends on the screen";
  const DumpWidget* idsStatus = StatusLine(ids);
  ASSERT_NE(idsStatus, nullptr);
  EXPECT_LE(ids.y + idsStatus->y + idsStatus->h, kScreenHeight);
  // The bus line stands right above the status line and tells the port's controller.
  EXPECT_TRUE(IdsShows([&](const DumpWindow& w) {
    const DumpWidget* bus = ByCaption(w, "bus error-active tec 0 rec 0");
    return bus && bus->y < StatusLine(w)->y && bus->y + 2 * bus->h > StatusLine(w)->y;
  }));
}

// With Receive off the window says so and shows no rates; on, the rates and the load come;
// off again, they go. The window names the port the main window shows, also after it changed.
TEST_F(IdsWindowE2E, ReceiveOffShowsNoRatesAndThePortFollowsTheMainWindow) {
  MainKey("ctrl+i");
  EXPECT_TRUE(IdsShows([](const DumpWindow& w) { return StatusLine(w)->caption == "Receive off: no rates..."; }));
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* receive = ByCaption(main, "Receive");
  ASSERT_NE(receive, nullptr);
  MonitorSession::Click(main, *receive);
  std::string seen;
  EXPECT_TRUE(IdsShows([&](const DumpWindow& w) {
    const std::vector<std::string> cells = IdsCells(w);
    seen = StatusLine(w)->caption + " | " + (cells.size() > kIdsRateCell ? cells[kIdsRateCell] : "");
    return StatusLine(w)->caption.rfind("frames/s ", 0) == 0 && cells.size() == kIdsCellsPerRow && cells[0] == "100" &&
           !cells[kIdsRateCell].empty();
  })) << seen;
  MonitorSession::Click(main, *receive);
  EXPECT_TRUE(IdsShows([&](const DumpWindow& w) {
    const std::vector<std::string> cells = IdsCells(w);
    seen = StatusLine(w)->caption;
    return StatusLine(w)->caption == "Receive off: no rates..." && cells.size() == kIdsCellsPerRow &&
           cells[kIdsRateCell].empty();
  })) << seen;

  // The main window's port changes: the shown window names the new one at once.
  const std::string before = IdsPortText(monitor.Window(kIdsTitle));
  main = monitor.Window(kMainTitle);
  const DumpWidget* port = nullptr;
  for (const DumpWidget& g : main.widgets)
    if (g.kind == kWidgetKindField && !port) port = &g;
  ASSERT_NE(port, nullptr);
  const std::string other = port->caption == "1" ? "2" : "1";
  MonitorSession::Enter(main, *port, other);
  std::string mainDevice;
  ASSERT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
    const DumpWindow* m = DumpFind(d, kMainTitle);
    if (!m) return false;
    for (const DumpWidget& g : m->widgets)
      if (g.kind == kWidgetKindField) return g.caption == other && ByCaption(*m, before) == nullptr;
    return false;
  })) << "the main window on port " << other;
  for (const DumpWidget& g : monitor.Window(kMainTitle).widgets)
    if (g.kind == kWidgetKindText && g.caption.find("[Device") != std::string::npos) mainDevice = g.caption;
  EXPECT_NE(mainDevice, before);
  EXPECT_TRUE(IdsShows([&](const DumpWindow& w) {
    seen = IdsPortText(w);
    return seen == mainDevice;
  })) << seen << " shown, the main window shows " << mainDevice;
}

// The main window's port alone on its bus: the sender window's line retried up to success is
// never acknowledged, so the controller goes error-passive. The main status line says so once,
// and the identifiers window's bus line tells the state, the error frames and the changes.
TEST(BusLineE2E, ErrorPassiveIsSaidAndShown) {
  PrivateDisplay screen;
  MonitorSession monitor;
  ASSERT_TRUE(screen.Start(kScreenWidth, kScreenHeight));
  const std::string bus = "busline-" + std::to_string(getpid());
  ASSERT_TRUE(monitor.Start(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ]\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device000]\n"
      "\"DeviceName\"=\"alone\"\n\"Backend\"=\"sim\"\n\"Bus\"=\"" + bus + "\"\n\"Port\"=dword:00000001\n"));
  SessionShell("xdotool search --name '^Torvik PCL841' windowfocus --sync key ctrl+w");
  ASSERT_TRUE(monitor.WaitFor([](const MonitorDump& d) { const DumpWindow* w = DumpFind(d, "SENDER"); return w && w->shown; }));
  DumpWindow sender = monitor.Window("SENDER");
  const DumpWidget* port = nullptr;
  for (const DumpWidget& g : sender.widgets)
    if (g.kind == kWidgetKindField && (!port || g.y < port->y)) port = &g;
  ASSERT_NE(port, nullptr);
  MonitorSession::Enter(sender, *port, "1");
  for (const char* button : {"Add", "to stop"}) {
    const DumpWindow now = monitor.Window("SENDER");
    const DumpWidget* b = ByCaption(now, button);
    ASSERT_NE(b, nullptr) << button;
    MonitorSession::Click(now, *b);
  }
  ASSERT_TRUE(monitor.WaitFor([](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, "SENDER");
    return w && ByCaption(*w, "up to success");
  }));
  // The sender took the port and switched receiving off: on again.
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* receive = ByCaption(main, "Receive");
  ASSERT_NE(receive, nullptr);
  MonitorSession::Click(main, *receive);
  const DumpWindow sender2 = monitor.Window("SENDER");
  const DumpWidget* send = ByCaption(sender2, "Send");
  ASSERT_NE(send, nullptr);
  MonitorSession::Click(sender2, *send);
  std::string seen;
  EXPECT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
    const DumpWindow* m = DumpFind(d, kMainTitle);
    const DumpWidget* line = m ? StatusLine(*m) : nullptr;
    seen = line ? line->caption : "";
    return m && ByCaption(*m, "Port 1: error-passive...");
  })) << seen;
  SessionShell("xdotool search --name '^Torvik PCL841' windowfocus --sync key ctrl+i");
  EXPECT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, kIdsTitle);
    if (!w || !w->shown) return false;
    for (const DumpWidget& g : w->widgets)
      if (g.caption.rfind("bus error-passive tec 128 rec 0  error frames 2: controller: tx error-passive 1, "
                          "controller: tx error-warning 1  error-passive at ", 0) == 0 &&
          g.caption.find(", error-warning at ") != std::string::npos) {
        seen = g.caption;
        return true;
      }
    return false;
  })) << seen;
}

// 29-bit frames never reach the receive view's rows: they stay empty, and the text beside the
// Receive switch counts the frames of other kinds.
TEST(ReceiveViewE2E, FramesOfOtherKindsAreCountedNotShown) {
  PrivateDisplay screen;
  MonitorSession monitor;
  ASSERT_TRUE(screen.Start(kScreenWidth, kScreenHeight));
  ASSERT_TRUE(monitor.Start(Registry("rate=50;ids=0x123;ext=1;data=counter;dlc=1")));
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* receive = ByCaption(main, "Receive");
  ASSERT_NE(receive, nullptr);
  MonitorSession::Click(main, *receive);
  const int switchY = receive->y;  // the rows lie below the switch
  std::string count;
  EXPECT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, kMainTitle);
    if (!w) return false;
    for (const DumpWidget& g : w->widgets) {
      unsigned long n = 0;
      char rest[64] = "";
      if (g.kind == kWidgetKindText && sscanf(g.caption.c_str(), "%lu frames of other kinds: see %63[A-Z]", &n, rest) == 2 &&
          n >= 5 && std::string(rest) == "IDENTIFIERS") {
        count = g.caption;
        return true;
      }
    }
    return false;
  })) << "no count of the other kinds";
  main = monitor.Window(kMainTitle);
  for (const DumpWidget& g : main.widgets) {
    if (g.kind != kWidgetKindField || g.y <= switchY) continue;
    EXPECT_TRUE(g.caption == "0" || g.caption == "00" || g.caption == "00:00:00:000") << g.caption << " after " << count;
  }
}

}  // namespace

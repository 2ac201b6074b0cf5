// The identifiers window and the main window's status line end to end: the real monitor on a
// 1366x768 screen of its own, driven with xdotool and read back through the widget-tree probe.
#include <math.h>
#include <stdio.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/dbc/dbc_decoder.h"
#include "app/dbc/dbc_reader.h"
#include "tests/app/windows/monitor_session.h"
#include "tests/tools/ctl_capture.h"

namespace {

const char kMainTitle[] = "Torvik PCL841  utility (Test only, v. 0.86a) ";
const char kIdsTitle[] = "IDENTIFIERS";
constexpr int kScreenWidth = 1366, kScreenHeight = 768;
constexpr int kWidgetKindText = 4, kWidgetKindField = 6;
constexpr int kIdsCellsPerRow = 16, kIdsRateCell = 3, kIdsExpectCell = 6;
constexpr int kNarrowText = 200;
constexpr useconds_t kPastDoubleClickUs = 700000;  // the display's double-click time is 500 ms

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

// ---- Every kind of frame, the detail panel and the database ----------------------------------

const char kPowertrain[] = TORVIK_FIXTURES "/dbc/powertrain.dbc";

// A feeder on the monitor's bus, in a process of its own: torvikctl replays a trace on a card
// port of a registry of its own (port 9, an FD data bit rate), over and over. The trace has,
// every 10 ms, an FD frame of 64 bytes with an 11-bit identifier (byte 0 counts, the others are
// their own index), one of 12 bytes with a 29-bit identifier, and EngineStatus of
// powertrain.dbc (0x100) with bytes that change.
struct Feeder {
  CtlRun run;
  std::string trace;
  bool Start(const std::string& dir, const std::string& bus) {
    trace = dir + "/kinds.log";
    std::string text;
    for (int i = 0; i < 100; ++i) {
      char line[400];
      std::string fd;
      for (int b = 0; b < 64; ++b) {
        char byte[3];
        snprintf(byte, sizeof byte, "%02X", b == 0 ? i : b);
        fd += byte;
      }
      const double t = 1700000000.0 + i * 0.01;
      snprintf(line, sizeof line, "(%.6f) can0 600##1%s\n(%.6f) can0 1FFFF601##0%s\n(%.6f) can0 100#%02X%02X5AA1%02X063000\n", t,
               fd.c_str(), t, fd.substr(0, 24).c_str(), t, i * 7 & 0xFF, i, (i * 13) & 0xFF);
      text += line;
    }
    SessionWriteFile(trace, text);
    const std::string registry = dir + "/feeder.reg";
    SessionWriteFile(registry,
                     "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ]\n\n"
                     "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device009]\n"
                     "\"DeviceName\"=\"feeder\"\n\"Backend\"=\"sim\"\n\"Bus\"=\"" + bus + "\"\n\"Port\"=dword:00000009\n"
                     "\"HostID\"=dword:00000007\n\"Baud\"=dword:00000003\n\"DataBaud\"=dword:001E8480\n");
    run.Start(registry, {"replay", trace, "--port", "9", "--loop", "0"});
    return run.WaitPortsReady();
  }
  ~Feeder() {
    if (run.pid > 0) kill(run.pid, SIGTERM), run.Wait();
  }
};

// The detail panel in a dump: its line naming the row, the data bytes right of it and below,
// the signal rows (name, value, label, raw) left of them.
struct Panel {
  std::string head;
  std::vector<std::string> bytes;
  std::vector<std::vector<std::string>> signals;
};

Panel PanelOf(const DumpWindow& w) {
  Panel p;
  const DumpWidget* head = nullptr;
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindText && g.visible && g.caption.find("  length ") != std::string::npos) head = &g;
  if (!head) return p;
  p.head = head->caption;
  std::vector<const DumpWidget*> cells;
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindField && g.visible && g.y > head->y) cells.push_back(&g);
  std::sort(cells.begin(), cells.end(), [](const DumpWidget* a, const DumpWidget* b) { return a->y != b->y ? a->y < b->y : a->x < b->x; });
  int lastY = -1;
  for (const DumpWidget* g : cells) {
    if (g->x >= head->x) {
      p.bytes.push_back(g->caption);
      continue;
    }
    if (g->y != lastY) p.signals.emplace_back();
    lastY = g->y;
    p.signals.back().push_back(g->caption);
  }
  return p;
}

// The identifier cell of the shown row with that caption (the leftmost column of fields).
const DumpWidget* IdCell(const DumpWindow& w, const std::string& caption) {
  int left = 1 << 30;
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindField && g.visible) left = std::min(left, g.x);
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindField && g.visible && g.x == left && g.caption == caption) return &g;
  return nullptr;
}

// The rows: the identifier cell's caption and the cells of its row by column, the message name
// (a text widget of the row) last.
std::vector<std::vector<std::string>> Rows(const DumpWindow& w) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> cells = IdsCells(w);
  for (size_t i = 0; i + kIdsCellsPerRow <= cells.size() && rows.size() < 16; i += kIdsCellsPerRow)
    rows.emplace_back(cells.begin() + (long)i, cells.begin() + (long)i + kIdsCellsPerRow);
  // The message cells are the window's only narrow text widgets.
  size_t at = 0;
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindText && g.visible && g.w < kNarrowText && at < rows.size()) rows[at++].push_back(g.caption);
  return rows;
}

// A screen with room for PLOT beside the identifiers window (the screenshot at the end).
constexpr int kWideScreenWidth = 1920, kWideScreenHeight = 1200;

struct KindsE2E : IdsWindowE2E {
  Feeder feeder;
  void SetUp() override {
    ASSERT_TRUE(screen.Start(kWideScreenWidth, kWideScreenHeight));
    ASSERT_TRUE(monitor.Start(Registry("rate=20;ids=0x18FEF100-0x18FEF101;ext=1;data=counter;dlc=8")));
    ASSERT_TRUE(feeder.Start(monitor.dir, "idswin-" + std::to_string(getpid())));
    DumpWindow main = monitor.Window(kMainTitle);
    const DumpWidget* receive = ByCaption(main, "Receive");
    ASSERT_NE(receive, nullptr);
    MonitorSession::Click(main, *receive);
    MainKey("ctrl+i");
  }
};

// Frames of every kind: the 11-bit row first, then the 29-bit ones as 8 hex digits, then the FD
// ones with their lengths; a click on the 64-byte FD row shows all its bytes in the panel, a
// second click takes the panel away.
TEST_F(KindsE2E, RowsOfEveryKindAndAllBytesOfTheSelectedOne) {
  std::string seen;
  EXPECT_TRUE(IdsShows([&](const DumpWindow& w) {
    seen.clear();
    std::vector<std::string> ids;
    for (const auto& row : Rows(w)) ids.push_back(row[0] + "/" + row[1]), seen += ids.back() + " ";
    return ids == std::vector<std::string>{"100/8", "18FEF100/8", "18FEF101/8", "600/fd64", "1FFFF601/fd12"};
  })) << seen;
  DumpWindow w = monitor.Window(kIdsTitle);
  EXPECT_EQ(PanelOf(w).head, "");
  // A period typed for a 29-bit row is its own: shown as set (no "~"), the other row learns.
  const DumpWidget* ext = IdCell(w, "18FEF100");
  ASSERT_NE(ext, nullptr);
  std::vector<const DumpWidget*> row;
  for (const DumpWidget& g : w.widgets)
    if (g.kind == kWidgetKindField && g.visible && g.y == ext->y) row.push_back(&g);
  std::sort(row.begin(), row.end(), [](const DumpWidget* a, const DumpWidget* b) { return a->x < b->x; });
  ASSERT_EQ(row.size(), (size_t)kIdsCellsPerRow);
  const DumpWidget* expect = row[kIdsExpectCell];
  MonitorSession::Enter(w, *expect, "1000/20");
  EXPECT_TRUE(IdsShows([&](const DumpWindow& now) {
    const auto rows = Rows(now);
    seen = rows.size() > 2 ? rows[1][kIdsExpectCell] + " " + rows[2][kIdsExpectCell] : "";
    return rows.size() > 2 && rows[1][kIdsExpectCell] == "50.00" && rows[2][kIdsExpectCell] != "50.00";
  })) << seen;
  w = monitor.Window(kIdsTitle);
  const DumpWidget* fd = IdCell(w, "600");
  ASSERT_NE(fd, nullptr);
  MonitorSession::Click(w, *fd);
  Panel panel;
  EXPECT_TRUE(IdsShows([&](const DumpWindow& now) {
    panel = PanelOf(now);
    return panel.head == "600  11-bit FD  length 64" && panel.bytes.size() == 64;
  })) << panel.head;
  ASSERT_EQ(panel.bytes.size(), 64u);
  for (int b = 1; b < 64; ++b) {
    char want[3];
    snprintf(want, sizeof want, "%02X", b);
    EXPECT_EQ(panel.bytes[(size_t)b], want) << b;
  }
  EXPECT_TRUE(panel.signals.empty());  // no database
  // The 12-byte one: its 12 bytes.
  w = monitor.Window(kIdsTitle);
  MonitorSession::Click(w, *IdCell(w, "1FFFF601"));
  EXPECT_TRUE(IdsShows([&](const DumpWindow& now) {
    panel = PanelOf(now);
    return panel.head == "1FFFF601  29-bit FD  length 12" && panel.bytes.size() == 12 && panel.bytes[11] == "0B";
  })) << panel.head << " " << panel.bytes.size();
  // Clicked again, no longer a double click (which keeps the selection): deselected.
  usleep(kPastDoubleClickUs);
  w = monitor.Window(kIdsTitle);
  MonitorSession::Click(w, *IdCell(w, "1FFFF601"));
  EXPECT_TRUE(IdsShows([&](const DumpWindow& now) { return PanelOf(now).head.empty(); }));
  SessionShell("import -window root '" + monitor.dir + "/../torvik_ids_kinds.png' 2>/dev/null");
}

// DBC...: a database the reader refuses leaves the status line its error and nothing loaded;
// powertrain.dbc names 0x100 EngineStatus in the Message column, and its selected row lists
// the signals with the values DbcDecodeFrame gives for the bytes the panel shows; a second bad
// file keeps the loaded database.
TEST_F(KindsE2E, DatabaseNamesMessagesAndDecodesTheSelectedRow) {
  const std::string bad = monitor.dir + "/bad.dbc";
  SessionWriteFile(bad, "VERSION \"\"\nBO_ 256 Broken 8 ECU\n");
  DbcError expected;
  ASSERT_EQ(DbcLoadFile(bad.c_str(), &expected), nullptr);
  auto status = [&](const std::string& want) {
    std::string line;
    const bool ok = IdsShows([&](const DumpWindow& w) {
      line = StatusLine(w)->caption;
      return line == want;
    });
    return ok ? testing::AssertionSuccess() : testing::AssertionFailure() << line;
  };
  ASSERT_TRUE(monitor.Choose(kIdsTitle, "DBC...", "Load database", bad));
  EXPECT_TRUE(status("Can`t read " + DbcErrorText(expected) + "..."));
  std::string seen;
  EXPECT_TRUE(IdsShows([&](const DumpWindow& w) {
    const auto rows = Rows(w);
    seen = rows.empty() ? "" : rows[0][0] + "/" + rows[0].back();
    return !rows.empty() && rows[0][0] == "100" && rows[0].back() == " ";
  })) << seen;

  ASSERT_TRUE(monitor.Choose(kIdsTitle, "DBC...", "Load database", kPowertrain));
  EXPECT_TRUE(status("powertrain.dbc: 8 messages, 25 signals..."));
  EXPECT_TRUE(IdsShows([&](const DumpWindow& w) {
    const auto rows = Rows(w);
    seen = rows.empty() ? "" : rows[0][0] + "/" + rows[0].back();
    // The database's cycle time (10 ms) is the expected period: no learned "~" mark.
    return !rows.empty() && rows[0][0] == "100" && rows[0].back() == "EngineStatus" && rows[0][kIdsExpectCell] == "10.00";
  })) << seen;
  DumpWindow w = monitor.Window(kIdsTitle);
  MonitorSession::Click(w, *IdCell(w, "100"));
  DbcError error;
  std::unique_ptr<DbcDatabase> db = DbcLoadFile(kPowertrain, &error);
  ASSERT_TRUE(db) << DbcErrorText(error);
  int compared = 0;
  std::string why;
  EXPECT_TRUE(IdsShows([&](const DumpWindow& now) {
    const Panel panel = PanelOf(now);
    if (panel.head != "100  11-bit  length 8  EngineStatus" || panel.bytes.size() != 8) return why = panel.head, false;
    uint8_t data[8];
    for (int b = 0; b < 8; ++b) data[b] = (uint8_t)strtoul(panel.bytes[(size_t)b].c_str(), nullptr, 16);
    std::vector<DbcValue> values(db->maxSignals);
    const DbcMessage* m = nullptr;
    const int n = DbcDecodeFrame(*db, 0x100, false, data, 8, values.data(), &m);
    if (!m || n != 7 || panel.signals.size() != 7) return why = "signal rows " + std::to_string(panel.signals.size()), false;
    for (int i = 0; i < n; ++i) {
      const DbcValue& v = values[(size_t)i];
      const DbcSignal& sig = db->signals[v.signal];
      const std::vector<std::string>& row = panel.signals[(size_t)i];
      char* end = nullptr;
      const double shown = strtod(row[1].c_str(), &end);
      const std::string unit = end && *end == ' ' ? end + 1 : "";
      const long long raw = strtoll(row[3].c_str(), nullptr, 10);
      const long long want = sig.isSigned ? (long long)(int64_t)v.raw : (long long)v.raw;
      if (row[0] != sig.name || fabs(shown - v.value) > 1e-9 * std::max(1.0, fabs(v.value)) || unit != sig.unit ||
          row[2] != v.label || raw != want) {
        why = row[0] + " " + row[1] + " " + row[2] + " " + row[3];
        return false;
      }
    }
    compared = n;
    return true;
  })) << why;
  EXPECT_EQ(compared, 7);
  SessionShell("import -window root '" + monitor.dir + "/../torvik_ids_dbc.png' 2>/dev/null");

  // A double click on a signal row plots that signal: PLOT comes up with it in its legend; a
  // double click on another adds it beside the first.
  auto plot = [&](const std::string& name) {
    const DumpWindow ids = monitor.Window(kIdsTitle);
    const DumpWidget* row = nullptr;
    for (const DumpWidget& g : ids.widgets)
      if (g.kind == kWidgetKindField && g.visible && g.caption == name) row = &g;
    if (!row) return testing::AssertionFailure() << "no signal row " << name;
    SessionShell("xdotool mousemove --sync " + std::to_string(ids.x + row->x + row->w / 2) + " " +
                 std::to_string(ids.y + row->y + row->h / 2) + " click --repeat 2 --delay 80 1 mousemove 0 0");
    return testing::AssertionSuccess();
  };
  auto legend = [&](std::vector<std::string> names) {
    return monitor.WaitFor([&](const MonitorDump& d) {
      size_t found = 0;
      for (const DumpWindow& win : d)
        if (win.title == "PLOT")
          for (const std::string& name : names)
            for (const DumpWidget& g : win.widgets)
              if (g.visible && g.caption.rfind(name + " ", 0) == 0) {
                ++found;
                break;
              }
      return found == names.size();
    });
  };
  ASSERT_TRUE(plot("EngineSpeed"));
  EXPECT_TRUE(legend({"EngineSpeed"}));
  // PLOT comes up where the identifiers window is: moved to the screen's lower right corner, it
  // leaves the rows and the panel's signals clear.
  const DumpWindow shown = monitor.Window("PLOT");
  SessionShell("xdotool search --name '^PLOT$' windowmove --sync " + std::to_string(kWideScreenWidth - shown.w) + " " +
               std::to_string(kWideScreenHeight - shown.h));
  ASSERT_TRUE(plot("Throttle"));
  EXPECT_TRUE(legend({"EngineSpeed", "Throttle"}));
  SessionShell("sleep 1.5");  // a second and a half of both plotted
  SessionShell("import -window root '" + monitor.dir + "/../torvik_ids_plot.png' 2>/dev/null");

  ASSERT_TRUE(monitor.Choose(kIdsTitle, "DBC...", "Load database", bad));
  EXPECT_TRUE(status("Can`t read " + DbcErrorText(expected) + "..."));
  EXPECT_EQ(Rows(monitor.Window(kIdsTitle))[0].back(), "EngineStatus") << "the old database kept";
}

}  // namespace

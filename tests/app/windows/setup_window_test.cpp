// The card setup window end to end: the real monitor under Xvfb, driven with xdotool, read back
// through the widget-tree probe; the effect of its changes seen on the receive side of the
// simulated bus (the main window's receive view, torvikctl dump).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/windows/monitor_session.h"

namespace {

const char kSetupTitle[] = "SETUP CARD";
const char kMainTitle[] = "Torvik PCL841  utility (Test only, v. 0.86a) ";

// ---- Registry files -------------------------------------------------------------------------

struct Device {
  int cardPort;
  std::string name;
  std::string generator;  // traffic node of the bus, started while the device is open
};

// Devices on one simulated bus of their own (named after the test process, so that parallel
// runs never share traffic).
std::string Registry(const std::vector<Device>& devices) {
  static int serial = 0;
  const std::string bus = "setup-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ]\n";
  for (size_t i = 0; i < devices.size(); ++i) {
    char key[32];
    snprintf(key, sizeof(key), "Device%03zu", i);
    text += std::string("\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\") + key + "]\n";
    text += "\"DeviceName\"=\"" + devices[i].name + "\"\n\"Backend\"=\"sim\"\n\"Bus\"=\"" + bus + "\"\n";
    text += "\"Port\"=dword:0000000" + std::to_string(devices[i].cardPort) + "\n";
    text += "\"HostID\"=dword:00000007\n\"Baud\"=dword:00000003\n";
    if (!devices[i].generator.empty()) text += "\"Generator\"=\"" + devices[i].generator + "\"\n";
  }
  return text;
}

// ---- The windows as the probe shows them ----------------------------------------------------

// Positions of a setup panel's widgets in the window's widget list (build order).
enum PanelItem {
  CARD_PORT = 2,
  DEVICE = 3,
  INT_MASK = 5,
  BAUD_DOWN = 7,
  BAUD_UP = 8,
  BAUD = 9,
  OUT_CTRL = 11,
  CODE_HIGH = 13,
  CODE_LOW = 14,
  CODE_HEX = 15,
  MASK_HIGH = 17,
  MASK_LOW = 18,
  MASK_HEX = 19,
};
constexpr int kPanelWidgets = 20;
constexpr int kStatusItem = 2 * kPanelWidgets;

const DumpWidget* PanelWidget(const DumpWindow* w, int panel, int item) {
  const size_t i = (size_t)(panel * kPanelWidgets + item);
  return w && i < w->widgets.size() ? &w->widgets[i] : nullptr;
}

std::string Caption(const MonitorDump& d, int panel, int item) {
  const DumpWidget* g = PanelWidget(DumpFind(d, kSetupTitle), panel, item);
  return g ? g->caption : "<none>";
}

std::string SetupStatus(const MonitorDump& d) {
  const DumpWindow* w = DumpFind(d, kSetupTitle);
  return w && w->widgets.size() > (size_t)kStatusItem ? w->widgets[kStatusItem].caption : "<none>";
}

const DumpWidget* ByCaption(const DumpWindow& w, const std::string& caption) {
  for (const DumpWidget& g : w.widgets)
    if (g.caption == caption) return &g;
  return nullptr;
}

// The 16 rows of the receive view: message number and ID8 of each, oldest first.
struct ReceiveRow {
  unsigned number;
  std::string id8;
  unsigned counter;  // data bytes 0 and 1 as the traffic node's little-endian frame counter
};
constexpr int kRows = 16, kRowFields = 14;

std::vector<ReceiveRow> Rows(const MonitorDump& d) {
  std::vector<ReceiveRow> rows;
  const DumpWindow* w = DumpFind(d, kMainTitle);
  if (!w) return rows;
  size_t first = 0;
  while (first < w->widgets.size() && w->widgets[first].caption != "[HEX]") ++first;
  ++first;
  if (first + kRows * kRowFields > w->widgets.size()) return rows;
  for (int r = 0; r < kRows; ++r) {
    const DumpWidget* f = &w->widgets[first + r * kRowFields];
    const unsigned counter = (unsigned)strtoul(f[6].caption.c_str(), nullptr, 16) |
                             (unsigned)strtoul(f[7].caption.c_str(), nullptr, 16) << 8;
    rows.push_back({(unsigned)strtoul(f[0].caption.c_str(), nullptr, 10), f[2].caption, counter});
  }
  return rows;
}

// Highest message number in the rows (0: nothing received in this run).
unsigned Received(const std::vector<ReceiveRow>& rows) {
  unsigned n = 0;
  for (const ReceiveRow& r : rows) n = std::max(n, r.number);
  return n;
}

struct SetupFixture : ::testing::Test {
  MonitorSession monitor;

  void StartWith(const std::vector<Device>& devices) { ASSERT_TRUE(monitor.Start(Registry(devices))); }

  void PressMain(const std::string& caption, int dx = 0) {
    DumpWindow main = monitor.Window(kMainTitle);
    const DumpWidget* g = ByCaption(main, caption);
    ASSERT_NE(g, nullptr) << caption;
    MonitorSession::Click(main, *g, dx);
  }

  DumpWindow OpenSetup() {
    PressMain("SETUP");
    return monitor.Window(kSetupTitle);
  }

  void Enter(int panel, int item, const std::string& text) {
    DumpWindow w = monitor.Window(kSetupTitle);
    const DumpWidget* g = PanelWidget(&w, panel, item);
    ASSERT_NE(g, nullptr);
    MonitorSession::Enter(w, *g, text);
  }

  void Press(int panel, int item) {
    DumpWindow w = monitor.Window(kSetupTitle);
    const DumpWidget* g = PanelWidget(&w, panel, item);
    ASSERT_NE(g, nullptr);
    MonitorSession::Click(w, *g);
  }

  // Waits until every (item, caption) pair of the panel and the status line read as expected.
  void Expect(int panel, const std::vector<std::pair<int, std::string>>& captions, const std::string& status,
              const std::string& what) {
    MonitorDump last;
    const bool ok = monitor.WaitFor([&](const MonitorDump& d) {
      last = d;
      if (SetupStatus(d) != status) return false;
      for (const auto& c : captions)
        if (Caption(d, panel, c.first) != c.second) return false;
      return true;
    });
    if (ok) return;
    std::string seen = "status \"" + SetupStatus(last) + "\"";
    for (const auto& c : captions) seen += ", " + std::to_string(c.first) + ": \"" + Caption(last, panel, c.first) + "\"";
    ADD_FAILURE() << what << ": " << seen;
  }

  int ReceiveSwitch() {
    MonitorDump d = monitor.Dump();
    const DumpWindow* w = DumpFind(d, kMainTitle);
    const DumpWidget* g = w ? ByCaption(*w, "Receive") : nullptr;
    return g ? g->pressed : -1;
  }

  // Receiving restarted from the main window (every setting change stops it). A switch that
  // still reads "on" is turned off first. While receiving is stopped the rows stay as they are;
  // a new run empties the ring and fills it again, and the traffic nodes number their frames,
  // so the first row changes.
  void RestartReceiving() {
    const std::vector<ReceiveRow> stopped = Rows(monitor.Dump());
    ASSERT_FALSE(stopped.empty());
    if (ReceiveSwitch() == 1) {
      PressMain("Receive");
      ASSERT_TRUE(SessionWait([&] { return ReceiveSwitch() == 0; }));
      PressMain("Receive", 10);  // not at the same place: that would be a double click
    } else {
      PressMain("Receive");
    }
    const ReceiveRow old = stopped[0];
    ASSERT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
      const auto rows = Rows(d);
      return !rows.empty() && (rows[0].number != old.number || rows[0].counter != old.counter || rows[0].id8 != old.id8);
    })) << "a new receive run";
  }
};

const std::vector<std::pair<int, std::string>> kBuildTexts = {
    {CARD_PORT, "0"},      {DEVICE, " "},         {INT_MASK, "0000"}, {BAUD, "000k [00,00]"},
    {OUT_CTRL, "00000000"}, {CODE_HIGH, "0000"},  {CODE_LOW, "0000"}, {CODE_HEX, "000"},
    {MASK_HIGH, "0000"},   {MASK_LOW, "0000"},    {MASK_HEX, "000"},
};

const std::vector<std::pair<int, std::string>> kDefaults = {
    {INT_MASK, "1111"},     {BAUD, "250k [01, 1C]"}, {OUT_CTRL, "11111010"}, {CODE_HIGH, "0000"},
    {CODE_LOW, "0000"},     {CODE_HEX, "000"},       {MASK_HIGH, "1111"},    {MASK_LOW, "1111"},
    {MASK_HEX, "0FF"},
};

// ---- Window, defaults, unopened slot ------------------------------------------------------

TEST_F(SetupFixture, ShowsDefaultsOfAnOpenedPortAndBuildTextsOfAnUnopenedSlot) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{1, "left", ""}}));
  DumpWindow w = OpenSetup();
  ASSERT_TRUE(w.shown);
  auto opened = kDefaults;
  opened.push_back({CARD_PORT, "1"});
  opened.push_back({DEVICE, "left  [Device 0, Host ID: 7]"});
  Expect(0, opened, "Ready...", "slot 0");
  Expect(1, kBuildTexts, "Ready...", "slot 1 (no port)");

  // Built at most 200 pixels wide, then sized to its two panels; the status line then takes
  // the client width less 28, so that no status text is cut short of the window.
  w = monitor.Window(kSetupTitle);
  ASSERT_GT(w.widgets.size(), (size_t)kStatusItem);
  const DumpWidget& status = w.widgets[kStatusItem];
  EXPECT_EQ(status.w, w.w - 28);
  EXPECT_GT(w.w, 200);
  EXPECT_GE(w.h, status.y + status.h);
  EXPECT_GE(status.y, PanelWidget(&w, 1, MASK_HEX)->y + PanelWidget(&w, 1, MASK_HEX)->h);

  // A field of the slot without a port is reset and nothing else happens.
  Enter(1, MASK_HEX, "1F");
  Expect(1, {{MASK_HEX, "00"}}, "Ready...", "entry on a slot without a port");
  Enter(1, CODE_LOW, "1");
  Expect(1, {{CODE_LOW, "0000"}, {MASK_HEX, "00"}}, "Ready...", "nibble on a slot without a port");

  // SETUP hides the window and shows it again.
  PressMain("SETUP");
  EXPECT_TRUE(monitor.WaitFor([](const MonitorDump& d) {
    const DumpWindow* s = DumpFind(d, kSetupTitle);
    return s && !s->shown;
  }));
  PressMain("SETUP");
  EXPECT_TRUE(monitor.Window(kSetupTitle).shown);
}

// ---- A small screen -------------------------------------------------------------------------

TEST_F(SetupFixture, OnASmallScreenTheWindowStaysOnItAndShowsTheCurrentPortWhenShownAgain) {
  PrivateDisplay screen;
  ASSERT_TRUE(screen.Start(800, 600));
  ASSERT_NO_FATAL_FAILURE(StartWith({{1, "left", ""}, {2, "right", ""}, {3, "third", ""}}));
  DumpWindow w = OpenSetup();
  EXPECT_GE(w.y, 0) << "top edge on the screen";
  EXPECT_LE(w.y, 600 - 500);
  Expect(0, {{CARD_PORT, "1"}}, "Ready...", "slot 0 on port 1");

  // Hidden, then the main window moves view 0 to card port 3: no slot has it, so slot 0's port
  // is opened there. Shown again, the window shows that port. On this screen the setup window
  // lies over the main window's buttons: the main window comes up first.
  SessionShell("xdotool search --name '^Torvik PCL841' windowraise");
  PressMain("SETUP");
  ASSERT_TRUE(monitor.WaitFor([](const MonitorDump& d) {
    const DumpWindow* s = DumpFind(d, kSetupTitle);
    return s && !s->shown;
  }));
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* label = ByCaption(main, "Port:");
  ASSERT_NE(label, nullptr);
  MonitorSession::Enter(main, *(label + 1), "3");
  ASSERT_TRUE(monitor.WaitFor([](const MonitorDump& d) {
    const DumpWindow* m = DumpFind(d, kMainTitle);
    const DumpWidget* l = m ? ByCaption(*m, "Port:") : nullptr;
    return l && (l + 1)->caption == "3" && ByCaption(*m, "third  [Device 2, Host ID: 7]");
  })) << "view 0 on card port 3: " << [&] {
    std::string all;
    for (const DumpWidget& g : monitor.Window(kMainTitle).widgets)
      if (!g.caption.empty()) all += "[" + g.caption + " " + std::to_string(g.x) + "," + std::to_string(g.y) + "]";
    return all;
  }();
  PressMain("SETUP");
  Expect(0, {{CARD_PORT, "3"}, {DEVICE, "third  [Device 2, Host ID: 7]"}}, "Ready...", "slot 0 after the port change");
}

// ---- Entries ----------------------------------------------------------------------------------

struct EntryStep {
  const char* what;
  int item;
  const char* text;  // null: a press (the arrows)
  std::vector<std::pair<int, std::string>> captions;
  const char* status;
};

TEST_F(SetupFixture, EntriesChangeThePortAndTheFieldsShowItsSettings) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{1, "left", ""}, {2, "right", ""}}));
  OpenSetup();
  Expect(0, kDefaults, "Ready...", "defaults");
  const EntryStep steps[] = {
      {"code in hex", CODE_HEX, "5", {{CODE_HEX, "005"}, {CODE_LOW, "0101"}}, "Ready..."},
      {"code high nibble over 0x05", CODE_HIGH, "1010", {{CODE_HEX, "0A5"}, {CODE_HIGH, "1010"}, {CODE_LOW, "0101"}},
       "Ready..."},
      {"mask 1F", MASK_HEX, "1F", {{MASK_HEX, "01F"}, {MASK_HIGH, "0001"}, {MASK_LOW, "1111"}}, "Ready..."},
      {"mask above FF", MASK_HEX, "100", {{MASK_HEX, "01F"}}, "Bad value: acp mask [0x00 ... 0xFF]..."},
      {"mask low nibble", MASK_LOW, "0", {{MASK_HEX, "010"}, {MASK_LOW, "0000"}}, "Ready..."},
      {"code above FF", CODE_HEX, "100", {{CODE_HEX, "0A5"}}, "Bad value: acp code [0x00 ... 0xFF]..."},
      {"interrupt mask", INT_MASK, "0101", {{INT_MASK, "0101"}}, "Ready..."},
      {"interrupt mask not binary", INT_MASK, "#", {{INT_MASK, "0101"}},
       "Bad value: int mask bites [0000 ... 1111]..."},
      {"baud up", BAUD_UP, nullptr, {{BAUD, "500k [00, 1C]"}}, "Ready..."},
      {"baud up", BAUD_UP, nullptr, {{BAUD, "666k [00, 18]"}}, "Ready..."},
      {"baud up", BAUD_UP, nullptr, {{BAUD, "800k [00, 16]"}}, "Ready..."},
      {"baud up", BAUD_UP, nullptr, {{BAUD, "1000k [00, 14]"}}, "Ready..."},
      {"baud up at 1000k", BAUD_UP, nullptr, {{BAUD, "1000k [00, 14]"}}, "Can`t set baud rate..."},
      {"baud down", BAUD_DOWN, nullptr, {{BAUD, "800k [00, 16]"}}, "Ready..."},
  };
  for (const EntryStep& s : steps) {
    if (s.text)
      Enter(0, s.item, s.text);
    else
      Press(0, s.item);
    Expect(0, s.captions, s.status, s.what);
  }
  // The other slot's port is untouched.
  auto right = kDefaults;
  right.push_back({DEVICE, "right  [Device 1, Host ID: 7]"});
  Expect(1, right, "Ready...", "slot 1");
}

// ---- REINIT -----------------------------------------------------------------------------------

TEST_F(SetupFixture, ReinitRefreshesBothPanels) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{1, "left", ""}, {2, "right", ""}}));
  OpenSetup();
  Expect(0, {{DEVICE, "left  [Device 0, Host ID: 7]"}}, "Ready...", "slot 0 before");
  Expect(1, {{DEVICE, "right  [Device 1, Host ID: 7]"}}, "Ready...", "slot 1 before");
  // The driver's setup renames the devices; REINIT reads them anew and both panels show it.
  SessionWriteFile(monitor.registry, Registry({{1, "left renamed", ""}, {2, "right renamed", ""}}));
  PressMain("REINIT");
  auto left = kDefaults;
  left.push_back({CARD_PORT, "1"});
  left.push_back({DEVICE, "left renamed  [Device 0, Host ID: 7]"});
  Expect(0, left, "Ready...", "slot 0 after REINIT");
  auto right = kDefaults;
  right.push_back({CARD_PORT, "2"});
  right.push_back({DEVICE, "right renamed  [Device 1, Host ID: 7]"});
  Expect(1, right, "Ready...", "slot 1 after REINIT");
}

// ---- The bus ----------------------------------------------------------------------------------

// Identifiers 0x100 (ID8 20) and 0x500 (ID8 A0) in turn.
const char kTwoIds[] = "rate=20;ids=0x100,0x500;dlc=1";

TEST_F(SetupFixture, FramesOutsideANewCodeAndMaskStopArriving) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{1, "left", kTwoIds}, {2, "right", ""}}));
  PressMain("Receive");
  ASSERT_TRUE(monitor.WaitFor([](const MonitorDump& d) {
    bool low = false, high = false;
    for (const ReceiveRow& r : Rows(d)) {
      low |= r.number && r.id8 == "20";
      high |= r.number && r.id8 == "A0";
    }
    return low && high && Received(Rows(d)) > (unsigned)kRows;
  })) << "both identifiers arrive with the default code and mask";

  OpenSetup();
  Enter(0, CODE_HEX, "20");
  Expect(0, {{CODE_HEX, "020"}}, "Ready...", "code");
  Enter(0, MASK_HEX, "0");
  Expect(0, {{MASK_HEX, "000"}}, "Ready...", "mask");
  RestartReceiving();

  // Frames the card took before the change may come first; then only identifier 0x100.
  unsigned settled = 0;
  ASSERT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
    const auto rows = Rows(d);
    if (rows.empty() || Received(rows) < (unsigned)kRows) return false;
    for (const ReceiveRow& r : rows)
      if (r.id8 != "20") return false;
    settled = Received(rows);
    return true;
  })) << "only identifiers the new filter accepts";
  // Two more ring lengths of traffic: still nothing else.
  MonitorDump later;
  ASSERT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
    later = d;
    return Received(Rows(d)) >= settled + 2 * kRows;
  }));
  for (const ReceiveRow& r : Rows(later)) EXPECT_EQ(r.id8, "20") << "message " << r.number;
}

// The traffic node's frame counter of the newest message in the rows.
unsigned NewestCounter(const std::vector<ReceiveRow>& rows) {
  unsigned counter = 0, number = 0;
  for (const ReceiveRow& r : rows)
    if (r.number > number) {
      number = r.number;
      counter = r.counter;
    }
  return counter;
}

TEST_F(SetupFixture, BaudChangeStopsReceptionUntilTheRatesMatchAgain) {
  // The traffic node sends at 250 kbit/s, numbering its frames in data bytes 0 and 1; the
  // monitor's port 2 acknowledges them throughout. While port 1 listens at that rate the card
  // keeps every frame for it, also while its receiving is stopped by a change, so a frame of the
  // node that port 1 never gets is one it did not hear.
  ASSERT_NO_FATAL_FAILURE(StartWith({{1, "left", ""}, {2, "right", "rate=50;ids=0x123;dlc=2;data=counter"}}));
  PressMain("Receive");
  ASSERT_TRUE(monitor.WaitFor([](const MonitorDump& d) { return Received(Rows(d)) > (unsigned)kRows; }));

  OpenSetup();
  Press(0, BAUD_UP);
  Expect(0, {{BAUD, "500k [00, 1C]"}}, "Ready...", "500k");
  // The view may miss the frames of the last notification period (15 ms, below one frame
  // interval of the node) before the change stopped receiving.
  const unsigned lastShown = NewestCounter(Rows(monitor.Dump()));
  constexpr unsigned kUnshown = 1;

  Press(0, BAUD_DOWN);
  Expect(0, {{BAUD, "250k [01, 1C]"}}, "Ready...", "250k again");
  RestartReceiving();
  std::vector<ReceiveRow> after;
  ASSERT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
    after = Rows(d);
    return Received(after) >= 2;
  })) << "reception resumes at the same rate";
  // Frames the node sent since the last one shown, against those port 1 got since.
  const unsigned sent = NewestCounter(after) - lastShown;
  EXPECT_GT(sent, Received(after) + kUnshown) << "every frame sent while the rates differed arrived";
}

// ---- The Receive switch --------------------------------------------------------------------

// Every change that stops view 0's reception turns the switch off and the main status line
// says why.
TEST_F(SetupFixture, ReceiveSwitchGoesOffWithTheReceptionAndTheStatusSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(StartWith({{1, "left", ""}, {2, "right", "rate=50;ids=0x123;dlc=2;data=counter"}}));
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* reason;
  } const steps[] = {
      {"baud rate in the setup window", [&] { OpenSetup(); Press(0, BAUD_UP); }, "card setup changed"},
      {"REINIT", [&] { PressMain("REINIT"); }, "devices re-initialised"},
      {"port in the main window",
       [&] {
         DumpWindow main = monitor.Window(kMainTitle);
         const DumpWidget* label = ByCaption(main, "Port:");
         ASSERT_NE(label, nullptr);
         MonitorSession::Enter(main, *(label + 1), "2");
       },
       "port changed"},
  };
  int dx = 0;
  for (const Step& s : steps) {
    PressMain("Receive", dx);
    dx = dx ? 0 : 10;  // never twice at one place: that would be a double click
    ASSERT_TRUE(SessionWait([&] { return ReceiveSwitch() == 1; })) << s.what;
    s.change();
    const std::string why = std::string("Receive off: ") + s.reason;
    std::string status;
    EXPECT_TRUE(monitor.WaitFor([&](const MonitorDump& d) {
      const DumpWindow* w = DumpFind(d, kMainTitle);
      const DumpWidget* g = w ? ByCaption(*w, "Receive") : nullptr;
      status.clear();
      if (w)
        for (const DumpWidget& x : w->widgets)
          if (x.caption.find("Receive off") != std::string::npos) status = x.caption;
      return g && g->pressed == 0 && status.find(why) != std::string::npos;
    })) << s.what << ": switch " << ReceiveSwitch() << ", status \"" << status << "\"";
  }
}

}  // namespace

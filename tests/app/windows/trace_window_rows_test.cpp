// The trace window in this process, its ring fed directly and its refresh driven by timer
// ticks: the row texts of every kind with a database's signals, the time modes, Pause holding
// the rows while the ring fills, Filter on the whole ring (a bad one changing nothing), a
// selection copied as candump -L lines, and Find forwards and backwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/can/receive.h"
#include "app/dbc/dbc_reader.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/trace_window.h"
#include "tests/app/send/send_test_support.h"
#include "tests/app/trace/trace_test_support.h"
#include "tests/gw/gui/input_fixture.h"

namespace {

const char kDbc[] =
    "VERSION \"\"\n\nBU_: A\n\n"
    "BO_ 256 EngineData: 8 A\n SG_ Speed : 0|16@1+ (1,0) [0|65535] \"rpm\" A\n SG_ Gear : 16|8@1+ (1,0) [0|8] \"\" A\n\n"
    "VAL_ 256 Gear 0 \"Neutral\" 1 \"First\" ;\n";

constexpr uint64_t kT0 = 1700000000000000ull;

struct TraceWindowRows : gwtest::InputWindow {
  std::unique_ptr<sendtest::PortPair> ports;
  char buffers[2][kTextBufferSize] = {};
  gwWindow* trace = nullptr;

  void SetUp() override {
    InputWindow::SetUp();
    gMonitorApp.formatBuffer = buffers[0];
    gMonitorApp.statusBuffer = buffers[1];
    ports = std::make_unique<sendtest::PortPair>();
    gMonitorApp.views[0] = MonitorView{kMonitorMarker, w, ports->listener, nullptr, nullptr};
    Show();
    TraceWindowToggle(nullptr, nullptr);
    trace = TraceWindow();
    ASSERT_NE(trace, nullptr);
    ASSERT_TRUE(gwtest::PumpUntil([&] { return !(trace->state & GW_STATE_NO_DRAW) && platIsWindowVisible(trace->hwnd); }));
    ASSERT_TRUE(gMonitorWindows.trace.ring);
  }
  void TearDown() override {
    if (TraceWindow()) gwWindowFree(trace);
    gMonitorWindows.database.reset();
    ports.reset();
    gMonitorApp.views[0] = MonitorView{};
    gMonitorApp.formatBuffer = gMonitorApp.statusBuffer = nullptr;
    InputWindow::TearDown();
  }

  void Push(const CanFrame& f) { TraceRingPush(gMonitorWindows.trace.ring.get(), f); }
  void Refresh() { trace->onTimer(trace, kGwTimerWindowFirst); }
  static gwWgt* Slot(int slot) { return gMonitorWindows.trace.panel.widgets[slot]; }
  static std::string Cell(int row, int cell) { return Text(Slot(TRACE_SLOT_ROWS + row * kTraceCells + cell)); }
  static std::string Status() { return Text(Slot(TRACE_SLOT_STATUS)); }
  // Input to the trace window instead of the test's own; a point of its client area is under
  // it, wherever the screen's other windows lie.
  template <typename Fn>
  void InTrace(Fn fn) {
    gwWindow* own = w;
    w = trace;
    const auto fromPoint = gwInputSys.windowFromPoint;
    gwInputSys.windowFromPoint = [](int, int) -> PlatWnd { return nullptr; };
    fn();
    gwInputSys.windowFromPoint = fromPoint;
    w = own;
  }
  void Enter(int slot, const char* text) {
    InTrace([&] {
      Click(Slot(slot));
      Key('A', {VK_LCONTROL});
      for (const char* p = text; *p; ++p) {
        char one[2] = {*p, 0};
        if (*p == '=') Key(VK_OEM_PLUS);
        else if (*p == 'x') Key('X');
        else Type(one);
      }
      Key(VK_RETURN);
    });
  }
  void Press(int slot) {
    InTrace([&] { Click(Slot(slot)); });
  }
};

// REINIT sets the port up afresh and its consumers go: the window takes its frames again.
TEST_F(TraceWindowRows, ThePortSetUpAfreshFeedsTheRingAgain) {
  CanPort* port = ports->listener;
  ASSERT_EQ(port->receive.consumerCount, 1);
  CanReceiveReset(port);
  ASSERT_EQ(port->receive.consumerCount, 0);
  Refresh();
  EXPECT_EQ(port->receive.consumerCount, 1);
  Refresh();
  EXPECT_EQ(port->receive.consumerCount, 1) << "added once";
}

TEST_F(TraceWindowRows, RowsOfEveryKindFollowPauseFilterCopyFind) {
  DbcError error{};
  gMonitorWindows.database = DbcLoadText(kDbc, "rows.dbc", &error);
  ASSERT_TRUE(gMonitorWindows.database) << DbcErrorText(error);
  // 30 frames, 100 µs apart: identifiers 0x100 (EngineData) and 0x200 in turn, then five of
  // other kinds: 64-byte FD with BRS, 29-bit remote, error frame, a sent classic frame.
  for (int n = 0; n < 26; ++n) Push(ClassicFrame(kT0 + n * 100, n % 2 ? 0x200 : 0x100, false, 3, {uint8_t(n), 0x04, 1}));
  std::vector<uint8_t> bytes64(64, 0xAB);
  Push(KindFrame(kT0 + 2600, 0x123, ADS841_FRAME_FD | ADS841_FRAME_BRS, bytes64));
  Push(KindFrame(kT0 + 2700, 0x18FEF100, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, {}));
  Push(KindFrame(kT0 + 2800, 0x4, ADS841_FRAME_ERROR, {0, 0x10, 0, 0, 0, 0, 128, 0}));
  Push(ClassicFrame(kT0 + 2900, 0x7FF, false, 1, {0x55}, CAN_DIR_TX));
  Refresh();
  // Following: the last 24 of 30, the newest at the end.
  EXPECT_EQ(TraceViewState().shown, 30u);
  EXPECT_EQ(TraceViewState().shownRows, 24);
  EXPECT_EQ(Cell(0, TRACE_CELL_ID), "100");  // frame 6
  EXPECT_EQ(Cell(0, TRACE_CELL_DATA), "06 04 01");
  EXPECT_EQ(Cell(0, TRACE_CELL_SIGNALS), "EngineData Speed=1030 rpm Gear=\"First\"");
  EXPECT_EQ(Cell(1, TRACE_CELL_SIGNALS), "");
  EXPECT_EQ(Cell(20, TRACE_CELL_KIND), "fd brs");
  EXPECT_EQ(Cell(20, TRACE_CELL_LEN), "64");
  EXPECT_EQ(Cell(20, TRACE_CELL_DATA), "AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB +48");
  EXPECT_EQ(Cell(21, TRACE_CELL_ID), "18FEF100");
  EXPECT_EQ(Cell(21, TRACE_CELL_KIND), "ext rtr");
  EXPECT_EQ(Cell(21, TRACE_CELL_DATA), "");
  EXPECT_EQ(Cell(22, TRACE_CELL_KIND), "error");
  EXPECT_EQ(Cell(22, TRACE_CELL_ID), "00000004");
  EXPECT_EQ(Cell(23, TRACE_CELL_DIR), "Tx");
  EXPECT_EQ(Cell(22, TRACE_CELL_DIR), "Rx");

  // Time: absolute, then the gap to the row before, then to the frame before of the same
  // identifier.
  EXPECT_NE(Cell(1, TRACE_CELL_TIME).find(".000700"), std::string::npos) << Cell(1, TRACE_CELL_TIME);
  Press(TRACE_SLOT_TIME_MODE);
  EXPECT_EQ(Cell(1, TRACE_CELL_TIME), "+0.000100");
  Press(TRACE_SLOT_TIME_MODE);
  EXPECT_EQ(Cell(1, TRACE_CELL_TIME), "+0.000200");
  EXPECT_EQ(Cell(20, TRACE_CELL_TIME), "") << "the first frame of its identifier";
  Press(TRACE_SLOT_TIME_MODE);

  // Pause: new frames leave the rows as they were and are counted; pressed again, following.
  Press(TRACE_SLOT_PAUSE);
  for (int n = 0; n < 10; ++n) Push(ClassicFrame(kT0 + 3000 + n * 100, 0x300, false, 1, {uint8_t(n)}));
  Refresh();
  EXPECT_EQ(Cell(23, TRACE_CELL_ID), "7FF");
  EXPECT_EQ(Status().rfind("Paused: 10 frames since  frames 40  shown 30", 0), 0u) << Status();
  Press(TRACE_SLOT_PAUSE);
  EXPECT_EQ(Cell(23, TRACE_CELL_ID), "300");
  EXPECT_EQ(Cell(23, TRACE_CELL_DATA), "09");
  EXPECT_EQ(TraceViewState().shown, 40u);

  // A bad filter is named and changes nothing; a good one takes the whole ring and what comes.
  Enter(TRACE_SLOT_FILTER, "id=12x");
  EXPECT_NE(Status().find("filter: expected '-' or '/'"), std::string::npos) << Status();
  EXPECT_EQ(TraceViewState().shown, 40u);
  Enter(TRACE_SLOT_FILTER, "id=200");
  EXPECT_EQ(TraceViewState().shown, 13u);
  Push(ClassicFrame(kT0 + 5000, 0x200, false, 1, {0xEE}));
  Push(ClassicFrame(kT0 + 5100, 0x100, false, 1, {0xEF}));
  Refresh();
  EXPECT_EQ(TraceViewState().shown, 14u);
  EXPECT_EQ(TraceViewState().shownRows, 14);
  for (int r = 0; r < 14; ++r) EXPECT_EQ(Cell(r, TRACE_CELL_ID), "200") << r;
  EXPECT_EQ(Cell(13, TRACE_CELL_DATA), "EE");

  // Rows 1 to 3 selected (click, Shift+click) and copied as candump -L lines.
  InTrace([&] {
    Click(Slot(TRACE_SLOT_ROWS + 1 * kTraceCells + TRACE_CELL_ID));
    gwtest::FakeInput::Hold({VK_LSHIFT});
    Click(Slot(TRACE_SLOT_ROWS + 3 * kTraceCells + TRACE_CELL_DATA));
    gwtest::FakeInput::Hold({});
    Key('C', {VK_LCONTROL});
  });
  EXPECT_EQ(gwtest::FakeInput::clipboard,
            "(1700000000.000300) port1 200#030401\n(1700000000.000500) port1 200#050401\n"
            "(1700000000.000700) port1 200#070401\n");
  EXPECT_EQ(Status(), "copied 3 lines...");

  // Find among the shown frames: forwards from the selection, Shift backwards.
  Enter(TRACE_SLOT_FIND_TEXT, "data=0b");
  EXPECT_EQ(gMonitorWindows.trace.selectEnd, 11) << Status();
  Enter(TRACE_SLOT_FIND_TEXT, "data=01");
  EXPECT_EQ(gMonitorWindows.trace.selectEnd, 11) << "no frame after: the selection stays";
  EXPECT_EQ(Status(), "find: no match after the selection...");
  InTrace([&] {
    gwtest::FakeInput::Hold({VK_LSHIFT});
    Click(Slot(TRACE_SLOT_FIND));
    gwtest::FakeInput::Hold({});
  });
  EXPECT_EQ(gMonitorWindows.trace.selectEnd, 1);
}

}  // namespace

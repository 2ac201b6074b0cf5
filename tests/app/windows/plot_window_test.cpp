// The PLOT window in a real toolkit window under Xvfb: signals of tests/fixtures/dbc/powertrain.dbc
// added through PlotWindowAddSignal, frames sent on the simulated bus and received by view 0's
// port, the plot drawn in the signals' colours, Pause holding the span while capture goes on,
// wheel, drag and the two cursors, removing a signal, the CSV export against what
// torvikctl decode --json prints for the same frames and through CSV...'s file chooser, and the
// Y scale from the values or the database's range.
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/can/receive.h"
#include "app/dbc/dbc_reader.h"
#include "app/trace/trace_format.h"
#include "app/windows/file_chooser.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/plot_window.h"
#include "gw/glcontext.h"
#include "tests/app/send/send_test_support.h"
#include "tests/gw/gui/input_fixture.h"
#include "tests/tools/ctl_capture.h"

namespace {

constexpr char kDbc[] = TORVIK_FIXTURES "/dbc/powertrain.dbc";
constexpr uint32_t kExtendedId = 0x19000000;  // ChassisExt; Odometer is the next one

// Every frame view 0's port receives, as a candump -L line.
struct FrameLog {
  std::mutex lock;
  std::string text;
  static void Take(CanPort*, const CanFrame* frame, void* user) {
    FrameLog* log = static_cast<FrameLog*>(user);
    TraceLineStyle style{TRACE_FORMAT_LOG, 0, 0, ""};
    char line[kTraceLineRoom];
    const size_t n = TraceLineFormat(style, *frame, line, sizeof line);
    std::lock_guard<std::mutex> hold(log->lock);
    log->text.append(line, n);
  }
};

struct PlotWindowTest : gwtest::InputWindow {
  std::unique_ptr<sendtest::PortPair> ports;
  std::shared_ptr<const DbcDatabase> db;
  FrameLog frames;
  char buffers[2][kTextBufferSize] = {};
  uint32_t seed = 1;
  sendtest::TempDir dir;

  void SetUp() override {
    InputWindow::SetUp();
    gMonitorApp.formatBuffer = buffers[0];
    gMonitorApp.statusBuffer = buffers[1];
    ports = std::make_unique<sendtest::PortPair>();
    ASSERT_EQ(CanReceiveStart(ports->listener), 1);
    ASSERT_TRUE(CanReceiveAddConsumer(ports->listener, FrameLog::Take, &frames));
    gMonitorApp.views[0] = MonitorView{kMonitorMarker, w, ports->listener, nullptr, nullptr};
    Show();
    DbcError error;
    db = DbcLoadFile(kDbc, &error);
    ASSERT_TRUE(db) << DbcErrorText(error);
  }
  void TearDown() override {
    if (gwWindow* p = PlotWindow()) gwWindowFree(p);
    CanReceiveRemoveConsumer(ports->listener, FrameLog::Take, &frames);
    InputWindow::TearDown();
    ports.reset();
    gMonitorApp.views[0] = MonitorView{};
    gMonitorApp.formatBuffer = gMonitorApp.statusBuffer = nullptr;
    MonitorWindowsReset();
  }

  static gwWgt* Slot(int slot) { return gMonitorWindows.plot.panel.widgets[slot]; }
  static std::string Status() { return Text(Slot(PLOT_SLOT_STATUS)); }

  uint32_t SignalIndex(const char* name) {
    for (uint32_t i = 0; i < db->signals.size(); ++i)
      if (db->signals[i].name == name) return i;
    ADD_FAILURE() << "no signal " << name;
    return 0;
  }
  void Add(uint32_t signal) { PlotWindowAddSignal(db, db->signals[signal].message, signal); }

  // One frame of each of the four messages, with bytes from a running generator, from the
  // sender's port (or another).
  void SendRound(const CanPort* from = nullptr) {
    if (!from) from = ports->sender;
    const Ads841SendFrameFn send = Ads841ExtSendFrame();
    ASSERT_TRUE(send);
    const uint32_t ids[4] = {0x100, 0x101, kExtendedId, kExtendedId + 1};
    for (int m = 0; m < 4; ++m) {
      Ads841Frame f{};
      f.id = ids[m];
      f.flags = m >= 2 ? ADS841_FRAME_EXTENDED : 0;
      f.len = 8;
      for (uint8_t& b : f.data) b = uint8_t((seed = seed * 1664525 + 1013904223) >> 24);
      ASSERT_EQ(send(uint16_t(from->cardPort), &f, 0), 0);
    }
  }
  // Rounds sent a few at a time, each group waited for until the plot has all its samples.
  void Send(int rounds, uint64_t samplesPerRound) {
    for (int r = 0; r < rounds; r += 10) {
      const uint64_t want = PlotViewState().samples + samplesPerRound * std::min(10, rounds - r);
      for (int k = r; k < std::min(rounds, r + 10); ++k) SendRound();
      ASSERT_TRUE(gwtest::PumpUntil([&] { return PlotViewState().samples == want; }, 10000))
          << PlotViewState().samples << " of " << want;
    }
  }

  // Messages to the plot window at a client point.
  static intptr_t To(uint32_t message, int x, int y, uintptr_t wParam) {
    return platSendMessage(PlotWindow()->hwnd, message, wParam, PlatMakeLParam(x, y));
  }
  static void ClickAt(const gwWgt* x) {
    To(WM_LBUTTONDOWN, Cx(x), Cy(x), MK_LBUTTON);
    To(WM_LBUTTONUP, Cx(x), Cy(x), 0);
  }
  static int AreaX(double at) {
    const gwWgt* a = Slot(PLOT_SLOT_AREA);
    return int(a->x + 4 + at * (a->width - 8));
  }
  static int AreaY() { return Cy(Slot(PLOT_SLOT_AREA)); }

  // One EngineStatus frame whose EngineSpeed (bytes 0-1, 0.25 rpm a bit) is raw.
  void SendEngineSpeed(uint16_t raw) {
    Ads841Frame f{};
    f.id = 0x100;
    f.len = 8;
    f.data[0] = uint8_t(raw);
    f.data[1] = uint8_t(raw >> 8);
    ASSERT_EQ(Ads841ExtSendFrame()(uint16_t(ports->sender->cardPort), &f, 0), 0);
  }

  // The plot area's pixels (RGBA, top row first) after a draw.
  static std::vector<uint8_t> AreaPixels() {
    PlotWindowRedraw();
    gwWindow* p = PlotWindow();
    const gwWgt* a = Slot(PLOT_SLOT_AREA);
    const int width = int(a->width), height = int(a->height);
    std::vector<uint8_t> px(size_t(width) * height * 4);
    if (!gwGLMakeCurrent(p)) return {};
    glReadBuffer(GL_BACK);  // the back buffer survives the swap on this renderer
    // GL counts rows from the bottom of the window.
    glReadPixels(int(a->x), p->clientHeight - int(a->y) - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint8_t> top(px.size());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y) memcpy(&top[y * row], &px[(height - 1 - y) * row], row);
    return top;
  }
  static bool IsColor(const uint8_t* p, int slot) {
    const uint32_t c = kPlotSignalColors[slot];
    const int r = (c & 0x7F) * 255 / 127, g = (c >> 8 & 0x7F) * 255 / 127, b = (c >> 16 & 0x7F) * 255 / 127;
    return abs(p[0] - r) <= 10 && abs(p[1] - g) <= 10 && abs(p[2] - b) <= 10;
  }
  // The rows of the plot area holding a signal's colour, from the top: the first and the last.
  static std::pair<int, int> RowsOf(int slot) {
    const std::vector<uint8_t> px = AreaPixels();
    const int width = int(Slot(PLOT_SLOT_AREA)->width), height = int(Slot(PLOT_SLOT_AREA)->height);
    int first = -1, last = -1;
    for (int y = 0; y < height && !px.empty(); ++y)
      for (int x = 0; x < width; ++x)
        if (IsColor(&px[(size_t(y) * width + x) * 4], slot)) {
          if (first < 0) first = y;
          last = y;
          break;
        }
    return {first, last};
  }

  // Pixels of the plot area within a tolerance of a signal's colour, read back after a draw.
  static int PixelsOf(int slot) {
    const std::vector<uint8_t> px = AreaPixels();
    if (px.empty()) return -1;
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += IsColor(&px[i], slot);
    return n;
  }
};

// A command's standard output.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
  }
  return text;
}

// What torvikctl decode --json prints for the frames, as the export's CSV: per time one line
// for each sample a signal has at that time (frames of one time share lines in order).
std::string ExpectedCsv(const std::string& json, const std::vector<std::string>& names) {
  std::string csv = "time";
  for (const std::string& n : names) csv += "," + n;
  csv += "\n";
  std::istringstream in(json);
  std::string line, time;
  std::map<std::string, std::vector<std::string>> pending;
  auto flush = [&] {
    for (bool more = true; more;) {
      more = false;
      std::string row = time;
      bool any = false;
      for (const std::string& n : names) {
        row += ",";
        std::vector<std::string>& q = pending[n];
        if (q.empty()) continue;
        row += q.front();
        q.erase(q.begin());
        any = true;
        more = more || !q.empty();
      }
      if (any) csv += row + "\n";
    }
    pending.clear();
  };
  while (std::getline(in, line)) {
    const size_t t = line.find("\"time\": ") + 8;
    const std::string at = line.substr(t, line.find(',', t) - t);
    if (at != time) flush(), time = at;
    const size_t s = line.find("\"signals\": {") + 12;
    std::istringstream signals(line.substr(s, line.find('}', s) - s));
    std::string item;
    while (std::getline(signals, item, ',')) {
      const size_t q1 = item.find('"'), q2 = item.find('"', q1 + 1);
      const std::string name = item.substr(q1 + 1, q2 - q1 - 1), value = item.substr(item.find(':', q2) + 2);
      if (std::find(names.begin(), names.end(), name) != names.end()) pending[name].push_back(value);
    }
  }
  flush();
  return csv;
}

TEST_F(PlotWindowTest, PlotsPausesZoomsAndExportsWhatTheDecoderPrints) {
  // The first 16 signals: EngineStatus, BrakeStatus, ChassisExt and Odometer's 64-bit counter.
  for (uint32_t s = 0; s < 16; ++s) Add(s);
  ASSERT_TRUE(PlotWindow());
  Add(0);  // plotted already
  EXPECT_EQ(PlotViewState().signals, 16);
  Add(16);
  EXPECT_EQ(PlotViewState().signals, 16);
  EXPECT_NE(Status().find(std::string(db->signals[16].name) + ": 16 signals plotted already"), std::string::npos) << Status();

  Send(30, 16);
  ClickAt(Slot(PLOT_SLOT_ALL));  // the frames came within a few milliseconds
  EXPECT_GT(PixelsOf(0), 20);   // EngineSpeed
  EXPECT_GT(PixelsOf(7), 20);   // Pressure (BrakeStatus, Motorola)
  EXPECT_GT(PixelsOf(13), 20);  // YawRate (29-bit identifier)

  // Paused, the span stays where it was while samples keep coming; let go, it follows again.
  ClickAt(Slot(PLOT_SLOT_PAUSE));  // "All" paused it
  ASSERT_FALSE(PlotViewState().paused);
  ClickAt(Slot(PLOT_SLOT_PAUSE));
  const PlotView held = PlotViewState();
  ASSERT_TRUE(held.paused);
  Send(10, 16);
  ASSERT_TRUE(gwtest::PumpUntil([&] { return PlotViewState().refreshes > held.refreshes + 2; }));
  EXPECT_EQ(PlotViewState().t1Us, held.t1Us);
  ClickAt(Slot(PLOT_SLOT_PAUSE));
  EXPECT_FALSE(PlotViewState().paused);
  EXPECT_GT(PlotViewState().t1Us, held.t1Us);

  // "All", then the wheel zooms in around the pointer: the time under it stays put.
  ClickAt(Slot(PLOT_SLOT_ALL));
  const PlotView all = PlotViewState();
  ASSERT_TRUE(all.paused);
  int sx = AreaX(0.25), sy = AreaY();
  platClientToScreen(PlotWindow()->hwnd, &sx, &sy);
  gwtest::FakeInput::cursorX = sx;
  gwtest::FakeInput::cursorY = sy;
  gwTimerTick(PlotWindow()->hwnd, kGwTimerPoll);  // the hover poll: the plot is under the pointer
  To(WM_MOUSEWHEEL, 0, 0, uintptr_t(120) << 16);
  const PlotView zoomed = PlotViewState();
  const double spanAll = double(all.t1Us - all.t0Us), spanZoomed = double(zoomed.t1Us - zoomed.t0Us);
  EXPECT_NEAR(spanZoomed / spanAll, 0.8, 0.001);
  const double under = all.t0Us + 0.25 * spanAll, underZoomed = zoomed.t0Us + 0.25 * spanZoomed;
  EXPECT_NEAR(underZoomed, under, spanAll / 800);

  // A drag to the right by a tenth of the plot moves the span back by a tenth of it.
  const gwWgt* area = Slot(PLOT_SLOT_AREA);
  const int dx = int((area->width - 8) / 10);
  To(WM_LBUTTONDOWN, AreaX(0.5), AreaY(), MK_LBUTTON);
  To(WM_MOUSEMOVE, AreaX(0.5) + dx / 2, AreaY(), MK_LBUTTON);
  To(WM_MOUSEMOVE, AreaX(0.5) + dx, AreaY(), MK_LBUTTON);
  To(WM_LBUTTONUP, AreaX(0.5) + dx, AreaY(), 0);
  EXPECT_NEAR(double(zoomed.t1Us - PlotViewState().t1Us), spanZoomed / 10, spanZoomed / 200);
  EXPECT_EQ(Text(Slot(PLOT_SLOT_CURSORS)).find("dt"), std::string::npos);  // a drag sets no cursor

  // Cursor A by a left click, B by a right one: the cursor line reads dt, the legend both values.
  To(WM_LBUTTONDOWN, AreaX(0.2), AreaY(), MK_LBUTTON);
  To(WM_LBUTTONUP, AreaX(0.2), AreaY(), 0);
  To(WM_RBUTTONDOWN, AreaX(0.7), AreaY(), MK_RBUTTON);
  To(WM_RBUTTONUP, AreaX(0.7), AreaY(), 0);
  const std::string cursors = Text(Slot(PLOT_SLOT_CURSORS));
  EXPECT_NE(cursors.find("dt "), std::string::npos) << cursors;
  const int64_t a = gMonitorWindows.plot.cursorUs[0], b = gMonitorWindows.plot.cursorUs[1];
  EXPECT_LT(a, b);
  char dt[48];
  snprintf(dt, sizeof dt, "dt %.6f s", double(b - a) / 1e6);
  EXPECT_NE(cursors.find(dt), std::string::npos) << cursors;
  const std::string speed = Text(Slot(PLOT_SLOT_LEGEND));
  EXPECT_EQ(speed.rfind("EngineSpeed [rpm]  A ", 0), 0u) << speed;
  EXPECT_NE(speed.find("  B "), std::string::npos) << speed;

  // Ctrl+click on Odometer's entry takes it off; a 17th now fits, at the end of the legend.
  gwtest::FakeInput::Hold({VK_LCONTROL});
  ClickAt(Slot(PLOT_SLOT_LEGEND + 15));
  gwtest::FakeInput::Hold({});
  EXPECT_EQ(PlotViewState().signals, 15);
  Add(SignalIndex("Distance2"));
  EXPECT_EQ(PlotViewState().signals, 16);
  EXPECT_EQ(Text(Slot(PLOT_SLOT_LEGEND + 15)).rfind("Distance2 [km]", 0), 0u);

  // Clear empties every history; the frames from then on, as CSV, equal the decoder's output
  // for them.
  ClickAt(Slot(PLOT_SLOT_CLEAR));
  EXPECT_EQ(PlotViewState().samples, 0u);
  size_t from;
  {
    std::lock_guard<std::mutex> hold(frames.lock);
    from = frames.text.size();
  }
  Send(20, 15);  // Odometer's Distance is no longer plotted, Distance2 gets no frames
  ClickAt(Slot(PLOT_SLOT_ALL));
  const std::string csvPath = dir.File("plot.csv"), logPath = dir.File("frames.log");
  EXPECT_FALSE(PlotWindowExportCsv(dir.path.c_str()));
  EXPECT_NE(Status().find("not a regular file"), std::string::npos) << Status();
  ASSERT_TRUE(PlotWindowExportCsv(csvPath.c_str())) << Status();
  EXPECT_EQ(Status().rfind("Exported ", 0), 0u) << Status();
  {
    std::lock_guard<std::mutex> hold(frames.lock);
    FILE* f = fopen(logPath.c_str(), "w");
    fputs(frames.text.c_str() + from, f);
    fclose(f);
  }
  const std::string json = Output(std::string(TORVIKCTL_PROGRAM) + " decode --dbc " + kDbc + " --json " + logPath);
  ASSERT_EQ(std::count(json.begin(), json.end(), '\n'), 80);
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) names.push_back(std::string(PlotTraceSignal(PlotCaptureTrace(gMonitorWindows.plot.capture.get(), i)).name));
  const std::string csv = CtlReadFile(csvPath);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "time,EngineSpeed,CoolantTemp,Throttle,Torque,Flags,Counter,Gear,Pressure,WheelFL,WheelFR,Pedal,Valid,Tail,"
            "YawRate,LatAccel,Distance2");
  EXPECT_EQ(csv, ExpectedCsv(json, names));

  // With no chunk left for them the signals keep nothing more, and the status line says so
  // (once the export's line has had its time).
  ClickAt(Slot(PLOT_SLOT_CLEAR));
  gMonitorWindows.plot.capture->pool.limit = 0;
  SendRound();
  SendRound();
  EXPECT_TRUE(gwtest::PumpUntil([&] { return Status().find("memory full: 30 samples not kept") != std::string::npos; }, 8000))
      << Status();
  EXPECT_EQ(PlotViewState().samples, 0u);
}

// The window plots what view 0's port receives: when the main window shows another port, the
// capture moves there at the next refresh and leaves the port it was on.
TEST_F(PlotWindowTest, FollowsTheMainWindowsPort) {
  Add(SignalIndex("EngineSpeed"));
  PlotCapture* capture = gMonitorWindows.plot.capture.get();
  ASSERT_TRUE(capture);
  ASSERT_EQ(CanReceiveStart(ports->sender), 1);
  SendRound();
  ASSERT_TRUE(gwtest::PumpUntil([&] { return PlotViewState().samples == 1; }));

  gMonitorApp.views[0].port = ports->sender;
  const uint64_t refreshes = PlotViewState().refreshes;
  ASSERT_TRUE(gwtest::PumpUntil([&] { return PlotViewState().refreshes > refreshes; }));
  SendRound(ports->listener);  // heard by the sender's port only
  ASSERT_TRUE(gwtest::PumpUntil([&] { return PlotViewState().samples == 2; }));
  SendRound();  // the listener's port is no longer plotted
  ASSERT_TRUE(gwtest::PumpUntil([&] {
    std::lock_guard<std::mutex> hold(frames.lock);
    return std::count(frames.text.begin(), frames.text.end(), '\n') == 8;
  }));
  gwtest::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(PlotViewState().samples, 2u);
  // Not on the listener's port any more: adding it there succeeds (and is undone).
  EXPECT_TRUE(CanReceiveAddConsumer(ports->listener, PlotCaptureFrame, capture));
  CanReceiveRemoveConsumer(ports->listener, PlotCaptureFrame, capture);
}

// CSV... writes the shown span through the file chooser (answered with Enter: the start name,
// a full path) as the direct export writes it; "Y: DBC" puts a signal on its
// database range (EngineSpeed 0..16383.75 rpm) where "Y: auto" spreads the values shown over the
// plot's height.
TEST_F(PlotWindowTest, CsvThroughTheChooserAndTheDatabaseRange) {
  Add(SignalIndex("EngineSpeed"));
  ASSERT_TRUE(PlotWindow());
  // 4096 and 8192 rpm in turn: a quarter and a half of the range.
  for (int i = 0; i < 20; ++i) SendEngineSpeed(i % 2 ? 0x8000 : 0x4000);
  ASSERT_TRUE(gwtest::PumpUntil([] { return PlotViewState().samples == 20; }));
  ClickAt(Slot(PLOT_SLOT_ALL));

  // Automatic: the values shown with 5 % of their spread above and below, which gives the
  // plot's inner frame (top and height in rows).
  const std::pair<int, int> automatic = RowsOf(0);
  ASSERT_GE(automatic.first, 0);
  const double pad = 0.05 / 1.1, height = (automatic.second - automatic.first) / (1 - 2 * pad),
               top = automatic.first - pad * height;
  EXPECT_GT(height, 100);
  ClickAt(Slot(PLOT_SLOT_RANGE));
  EXPECT_EQ(Text(Slot(PLOT_SLOT_RANGE)), "Y: DBC");
  const std::pair<int, int> range = RowsOf(0);
  EXPECT_NEAR(range.first, top + (1 - 8192 / 16383.75) * height, 2);
  EXPECT_NEAR(range.second, top + (1 - 4096 / 16383.75) * height, 2);
  ClickAt(Slot(PLOT_SLOT_RANGE));
  EXPECT_EQ(Text(Slot(PLOT_SLOT_RANGE)), "Y: auto");
  EXPECT_EQ(RowsOf(0), automatic);

  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  const std::string direct = dir.File("direct.csv"), chosen = dir.File("chosen.csv");
  ASSERT_TRUE(PlotWindowExportCsv(direct.c_str())) << Status();
  snprintf(gMonitorWindows.plotCsvName, sizeof gMonitorWindows.plotCsvName, "%s", chosen.c_str());
  // The chooser is modal: the click returns once it is answered, here by Enter (down and up, so
  // that no key is left half pressed for the tests after this one) from a timer of the window
  // that runs within the chooser's loop.
  constexpr uintptr_t kAnswer = kGwTimerWindowFirst + 7;
  w->onTimer = [](gwWindow* timed, uintptr_t id) {
    gwWindow* c = FileChooserWindow(gMonitorWindows.chooser);
    if (id != kAnswer || !c) return;
    platKillTimer(timed->hwnd, kAnswer);
    platSendMessage(c->hwnd, WM_KEYDOWN, VK_RETURN, 1);
    if (platIsWindow(c->hwnd)) platSendMessage(c->hwnd, WM_KEYUP, VK_RETURN, 1 | KEY_WAS_DOWN | KEY_RELEASED);
  };
  platSetTimer(w->hwnd, kAnswer, 50);
  ClickAt(Slot(PLOT_SLOT_CSV));
  w->onTimer = nullptr;
  EXPECT_EQ(Status().rfind("Exported ", 0), 0u) << Status();
  const std::string csv = CtlReadFile(chosen);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 21) << csv;
  EXPECT_EQ(csv, CtlReadFile(direct));
  EXPECT_EQ(chdir(cwd), 0);  // a choice makes the file's folder the current directory
}

}  // namespace

// The trace window end to end: the real monitor on a screen of its own, port 2's generator
// sending three identifiers to port 1, driven with xdotool and read through the widget-tree
// probe. Ctrl+T shows the frames in time order, following the newest; Filter id=0x200 leaves
// only those rows and a bad expression is named and changes nothing; Pause holds the rows while
// frames go on arriving and none is lost; Ctrl+T hides the window.
#include <stdio.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/app/windows/monitor_session.h"

namespace {

const char kMainTitle[] = "Torvik PCL841  utility (Test only, v. 0.86a) ";
const char kTraceTitle[] = "TRACE";
constexpr int kScreenWidth = 1366, kScreenHeight = 768;
constexpr int kWidgetKindText = 4, kWidgetKindField = 6;
constexpr size_t kCells = 7, kIdCell = 2, kTimeCell = 0;

std::string Registry() {
  return SessionTwoPortRegistry("tracewin-" + std::to_string(getpid()), "rate=300;ids=0x100-0x102;data=counter;dlc=4");
}

const DumpWidget* ByCaption(const DumpWindow& w, const std::string& caption) { return DumpByCaption(w, caption); }
const DumpWidget* StatusLine(const DumpWindow& w) { return DumpStatusLine(w); }

// The visible row cells, kCells to a row, top to bottom: the texts between the column labels
// and the status line.
std::vector<std::vector<std::string>> Rows(const DumpWindow& w) {
  const DumpWidget* label = ByCaption(w, "Message and signals");
  const DumpWidget* status = StatusLine(w);
  std::vector<std::vector<std::string>> rows;
  for (const DumpWidget& g : w.widgets) {
    if (g.kind != kWidgetKindText || !g.visible || !label || g.y <= label->y || &g == status) continue;
    if (rows.empty() || rows.back().size() == kCells) rows.emplace_back();
    rows.back().push_back(g.caption);
  }
  return rows;
}

// The field right of the "Filter" label.
const DumpWidget* FilterField(const DumpWindow& w) {
  const DumpWidget* label = ByCaption(w, "Filter");
  const DumpWidget* field = nullptr;
  for (const DumpWidget& g : w.widgets)
    if (label && g.kind == kWidgetKindField && g.x > label->x && g.y + g.h > label->y && g.y < label->y + label->h &&
        (!field || g.x < field->x))
      field = &g;
  return field;
}

// The frame count of a "frames N" status line, -1 without one.
long FramesIn(const std::string& status) {
  const size_t at = status.find("frames ");
  return at == std::string::npos ? -1 : atol(status.c_str() + at + 7);
}

struct TraceWindowE2E : ::testing::Test {
  PrivateDisplay screen;
  MonitorSession monitor;

  void SetUp() override {
    ASSERT_TRUE(screen.Start(kScreenWidth, kScreenHeight));
    ASSERT_TRUE(monitor.Start(Registry()));
  }
  void Key(const char* title, const char* key) {
    SessionShell(std::string("xdotool search --name '^") + title + "' windowfocus --sync key " + key);
  }
  bool TraceShows(const std::function<bool(const DumpWindow&)>& fn) {
    return monitor.WaitFor([&](const MonitorDump& d) {
      const DumpWindow* w = DumpFind(d, kTraceTitle);
      return w && w->shown && fn(*w);
    });
  }
};

TEST_F(TraceWindowE2E, ShowsFiltersPausesAndHides) {
  DumpWindow main = monitor.Window(kMainTitle);
  const DumpWidget* button = ByCaption(main, "TRACE    Ctrl+T");
  ASSERT_NE(button, nullptr) << "the column's button";
  EXPECT_TRUE(button->visible);
  EXPECT_LE(button->y + button->h, main.h) << "the button lies inside the main window";
  ASSERT_NE(ByCaption(main, "IDS    Ctrl+I"), nullptr);
  const DumpWidget* receive = ByCaption(main, "Receive");
  ASSERT_NE(receive, nullptr);
  MonitorSession::Click(main, *receive);
  Key("Torvik PCL841", "ctrl+t");
  std::string seen;
  // Every row filled, in time order, the newest at the end, the three identifiers among them.
  ASSERT_TRUE(TraceShows([&](const DumpWindow& w) {
    const auto rows = Rows(w);
    seen = StatusLine(w)->caption;
    if (rows.size() < 24 || rows.back().size() != kCells) return false;
    bool ids[3] = {};
    for (const auto& r : rows) {
      if (r[kIdCell] == "100") ids[0] = true;
      if (r[kIdCell] == "101") ids[1] = true;
      if (r[kIdCell] == "102") ids[2] = true;
      if (r[1] != "Rx" || r[3] != "std" || r[4] != "4") return false;
    }
    for (size_t i = 1; i < rows.size(); ++i)
      if (rows[i][kTimeCell] < rows[i - 1][kTimeCell]) return false;
    return ids[0] && ids[1] && ids[2] && seen.find("following") != std::string::npos;
  })) << seen;

  // A bad filter is named and changes nothing.
  DumpWindow trace = monitor.Window(kTraceTitle);
  ASSERT_NE(FilterField(trace), nullptr);
  MonitorSession::Enter(trace, *FilterField(trace), "id=0x2000000x");
  EXPECT_TRUE(TraceShows([&](const DumpWindow& w) {
    seen = StatusLine(w)->caption;
    return seen.find("filter: expected") != std::string::npos && Rows(w).size() == 24;
  })) << seen;

  // id=0x102 leaves only those rows, and they keep coming.
  trace = monitor.Window(kTraceTitle);
  ASSERT_NE(FilterField(trace), nullptr);
  MonitorSession::Enter(trace, *FilterField(trace), "id=0x102");
  std::string firstTime;
  EXPECT_TRUE(TraceShows([&](const DumpWindow& w) {
    const auto rows = Rows(w);
    seen = StatusLine(w)->caption;
    if (rows.size() != 24 || seen.find("(filter)") == std::string::npos) return false;
    for (const auto& r : rows)
      if (r[kIdCell] != "102") return false;
    firstTime = rows[0][kTimeCell];
    return true;
  })) << seen;
  EXPECT_TRUE(TraceShows([&](const DumpWindow& w) { return !Rows(w).empty() && Rows(w)[0][kTimeCell] != firstTime; }))
      << "the filtered rows follow the newest";

  // Pause: the rows stand still while the ring goes on taking frames, counted in the status line.
  trace = monitor.Window(kTraceTitle);
  const DumpWidget* pause = ByCaption(trace, "Pause");
  ASSERT_NE(pause, nullptr);
  MonitorSession::Click(trace, *pause);
  std::vector<std::vector<std::string>> held;
  long framesAtPause = -1;
  ASSERT_TRUE(TraceShows([&](const DumpWindow& w) {
    seen = StatusLine(w)->caption;
    held = Rows(w);
    framesAtPause = FramesIn(seen);
    return seen.rfind("Paused: ", 0) == 0;
  })) << seen;
  long arrived = 0;
  EXPECT_TRUE(TraceShows([&](const DumpWindow& w) {
    seen = StatusLine(w)->caption;
    arrived = atol(seen.c_str() + strlen("Paused: "));
    return arrived >= 300 && Rows(w) == held;
  })) << seen;
  // Pressed again: following, and every frame that came while paused is in the ring (the
  // generator's count: the frames the status line counts grow by at least what arrived).
  trace = monitor.Window(kTraceTitle);
  MonitorSession::Click(trace, *ByCaption(trace, "Pause"));
  EXPECT_TRUE(TraceShows([&](const DumpWindow& w) {
    seen = StatusLine(w)->caption;
    return seen.rfind("Paused", 0) != 0 && FramesIn(seen) >= framesAtPause + arrived && Rows(w) != held;
  })) << seen;
  // The window as it looks, for the eye (docs/trace_window.png is one of these).
  const std::string shot = "/tmp/torvik-trace-window-" + std::to_string(getpid()) + ".png";
  SessionShell("import -window \"$(xdotool search --name '^TRACE$' | head -1)\" " + shot + " 2>/dev/null || true");
  printf("screenshot: %s\n", shot.c_str());

  Key(kTraceTitle, "ctrl+t");
  EXPECT_TRUE(monitor.WaitFor([](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, kTraceTitle);
    return w && !w->shown;
  })) << "Ctrl+T hides the window";
}

}  // namespace

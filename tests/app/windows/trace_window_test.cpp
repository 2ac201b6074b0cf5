// The trace window end to end: the real monitor on a screen of its own, port 2's generator
// sending three identifiers to port 1, driven with xdotool and read through the widget-tree
// probe. Ctrl+T shows the frames in time order, following the newest; Filter id=0x200 leaves
// only those rows and a bad expression is named and changes nothing; Pause holds the rows while
// frames go on arriving and none is lost; Ctrl+T hides the window. Save... through the file
// chooser writes exactly the shown frames as .log and .asc, Ctrl+C copies a Shift+click
// selection as candump -L lines, and a database loaded with the identifiers window's DBC...
// names the rows' messages and signals and lets msg= filter by them.
#include <math.h>
#include <stdio.h>
#include <time.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dbc/dbc_decoder.h"
#include "app/dbc/dbc_reader.h"
#include "app/trace/trace_reader.h"
#include "tests/app/trace/trace_test_support.h"
#include "tests/app/windows/monitor_session.h"

namespace {

const char kMainTitle[] = "Torvik PCL841  utility (Test only, v. 0.86a) ";
const char kTraceTitle[] = "TRACE";
constexpr int kScreenWidth = 1366, kScreenHeight = 768;
constexpr int kWidgetKindText = 4, kWidgetKindField = 6;
constexpr size_t kCells = 7, kIdCell = 2, kTimeCell = 0;
constexpr int kSignalsCellMin = 250;  // pixels: some 40 characters

std::string Registry(const std::string& generator) { return SessionTwoPortRegistry("tracewin-" + std::to_string(getpid()), generator); }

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
  std::string generator = "rate=300;ids=0x100-0x102;data=counter;dlc=4";

  void SetUp() override {
    ASSERT_TRUE(screen.Start(kScreenWidth, kScreenHeight));
    ASSERT_TRUE(monitor.Start(Registry(generator)));
  }
  // Receive on, then Ctrl+T: true once the window shows a full page of rows.
  bool OpenWithRows() {
    DumpWindow main = monitor.Window(kMainTitle);
    const DumpWidget* receive = ByCaption(main, "Receive");
    if (!receive) return false;
    MonitorSession::Click(main, *receive);
    Key("Torvik PCL841", "ctrl+t");
    return TraceShows([](const DumpWindow& w) { return Rows(w).size() == 24; });
  }
  // The filter field's text replaced and applied; true once the status line says it holds.
  bool Filter(const std::string& text, bool filtered) {
    DumpWindow trace = monitor.Window(kTraceTitle);
    if (!FilterField(trace)) return false;
    MonitorSession::Enter(trace, *FilterField(trace), text);
    return TraceShows([&](const DumpWindow& w) {
      return FilterField(w) && FilterField(w)->caption == text &&
             (StatusLine(w)->caption.find("(filter)") != std::string::npos) == filtered;
    });
  }
  // The status line once it satisfies fn (empty when it never does).
  std::string StatusWhen(const std::function<bool(const std::string&)>& fn) {
    std::string line;
    return TraceShows([&](const DumpWindow& w) {
      line = StatusLine(w)->caption;
      return fn(line);
    }) ? line : "";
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

// "(sec.usec) port1 ..." lines of a .log file, its frames as read back, and those of any trace.
std::vector<std::string> LinesOf(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = CtlReadFile(path);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::vector<CanFrame> FramesOf(const std::string& path) {
  std::unique_ptr<TraceReader> r(new TraceReader);
  std::vector<CanFrame> frames;
  if (!TraceReaderOpen(r.get(), path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr)) return frames;
  CanFrame f;
  while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME) frames.push_back(f);
  EXPECT_EQ(r->badLines, 0u) << path;
  TraceReaderClose(r.get());
  return frames;
}

std::vector<std::string> Texts(const std::vector<CanFrame>& frames) {
  std::vector<std::string> texts;
  for (const CanFrame& f : frames) texts.push_back(TraceFrameText(f));
  return texts;
}

// The row cells a frame shows: local time of day with microseconds, identifier, data bytes.
std::vector<std::string> CellsOf(const CanFrame& f) {
  const time_t seconds = time_t(f.frame.timeUs / 1000000);
  tm local{};
  localtime_r(&seconds, &local);
  char time[32], id[16], data[200] = "";
  strftime(time, sizeof time, "%H:%M:%S", &local);
  snprintf(time + strlen(time), sizeof time - strlen(time), ".%06u", unsigned(f.frame.timeUs % 1000000));
  snprintf(id, sizeof id, f.frame.flags & ADS841_FRAME_EXTENDED ? "%08X" : "%03X", unsigned(f.frame.id));
  for (int i = 0; i < f.frame.len; ++i) snprintf(data + strlen(data), sizeof data - strlen(data), i ? " %02X" : "%02X", f.frame.data[i]);
  return {time, id, data};
}

// The count N of "shown N" in a status line, -1 without one.
long ShownIn(const std::string& status) {
  const size_t at = status.find("shown ");
  return at == std::string::npos ? -1 : atol(status.c_str() + at + 6);
}

// Paused with a filter: Save... answered in the file chooser with a .log and an .asc name
// writes the shown frames, exactly those the window counts and in their order, the last of
// them the rows on the screen; without the filter the same paused frames saved are the
// filtered ones among others. A Shift+click selection copies as candump -L lines, the lines
// the .log file has for those frames.
TEST_F(TraceWindowE2E, SaveWritesTheShownFramesAndCopyTheSelectedLines) {
  ASSERT_TRUE(OpenWithRows());
  ASSERT_TRUE(Filter("id=0x101", true));
  DumpWindow trace = monitor.Window(kTraceTitle);
  MonitorSession::Click(trace, *ByCaption(trace, "Pause"));
  const std::string paused = StatusWhen([](const std::string& l) { return l.rfind("Paused: ", 0) == 0 && ShownIn(l) >= 24; });
  ASSERT_NE(paused, "");
  const long shown = ShownIn(paused);
  const auto rows = Rows(monitor.Window(kTraceTitle));
  ASSERT_EQ(rows.size(), 24u);

  const std::string log = monitor.dir + "/shown.log", asc = monitor.dir + "/shown.asc", all = monitor.dir + "/all.log";
  for (const std::string& path : {log, asc}) {
    ASSERT_TRUE(monitor.Choose(kTraceTitle, "Save...", "Save trace", path));
    const std::string want = "saved " + std::to_string(shown) + " frames: " + path + "...";
    EXPECT_EQ(StatusWhen([&](const std::string& l) { return l.rfind("saved ", 0) == 0 && l.find(path) != std::string::npos; }), want);
  }
  const std::vector<CanFrame> frames = FramesOf(log);
  ASSERT_EQ(long(frames.size()), shown);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].frame.id, 0x101u) << i;
    if (i) {
      EXPECT_GT(frames[i].frame.timeUs, frames[i - 1].frame.timeUs) << i;
    }
  }
  EXPECT_EQ(Texts(FramesOf(asc)), Texts(frames)) << "the .asc file holds the same frames";
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string> cells = CellsOf(frames[frames.size() - rows.size() + r]);
    EXPECT_EQ(rows[r][kTimeCell], cells[0]) << r;
    EXPECT_EQ(rows[r][kIdCell], cells[1]) << r;
    EXPECT_EQ(rows[r][5], cells[2]) << r;
  }

  // Rows 2 to 5 selected (a click, a Shift+click) and copied.
  trace = monitor.Window(kTraceTitle);
  const DumpWidget* label = ByCaption(trace, "Message and signals");
  std::vector<const DumpWidget*> ids;
  for (const DumpWidget& g : trace.widgets)
    if (g.kind == kWidgetKindText && g.visible && g.y > label->y && g.x < label->x && g.caption == "101") ids.push_back(&g);
  ASSERT_EQ(ids.size(), 24u);
  SessionShell("xdotool search --name '^TRACE$' windowfocus --sync");
  MonitorSession::Click(trace, *ids[2]);
  SessionShell("xdotool mousemove --sync " + std::to_string(trace.x + ids[5]->x + ids[5]->w / 2) + " " +
               std::to_string(trace.y + ids[5]->y + ids[5]->h / 2) + " keydown shift click 1 keyup shift mousemove 0 0");
  Key(kTraceTitle, "ctrl+c");
  EXPECT_EQ(StatusWhen([](const std::string& l) { return l.rfind("copied", 0) == 0; }), "copied 4 lines...");
  const std::vector<std::string> lines = LinesOf(log);
  ASSERT_EQ(long(lines.size()), shown);
  std::string want;
  for (size_t i = frames.size() - 22; i < frames.size() - 18; ++i) want += lines[i] + "\n";
  std::string clipboard;
  if (FILE* p = popen("timeout 10 xclip -selection clipboard -o", "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) clipboard.append(buffer, n);
    pclose(p);
  }
  EXPECT_EQ(clipboard, want);

  // The filter off, still paused: the frames saved are the filtered ones among others.
  ASSERT_TRUE(Filter("", false));
  ASSERT_TRUE(monitor.Choose(kTraceTitle, "Save...", "Save trace", all));
  EXPECT_NE(StatusWhen([&](const std::string& l) { return l.find(all) != std::string::npos; }), "");
  std::vector<CanFrame> only;
  const std::vector<CanFrame> every = FramesOf(all);
  for (const CanFrame& f : every)
    if (f.frame.id == 0x101) only.push_back(f);
  EXPECT_GT(every.size(), only.size());
  EXPECT_EQ(Texts(only), Texts(frames));
}

// ---- A database loaded with the identifiers window's DBC... ----------------------------------

// 0x100 (EngineStatus of powertrain.dbc), 0x101 (BrakeStatus) and 0x102 (none) with 8 bytes.
struct TraceDbcE2E : TraceWindowE2E {
  TraceDbcE2E() { generator = "rate=300;ids=0x100-0x102;data=counter;dlc=8"; }
};

// What the signals cell shows for a frame: the message, then each signal as name=value with
// its unit, or name="label" where the value table names the value.
std::string SignalsOf(const DbcDatabase& db, uint32_t id, const uint8_t* data, int len) {
  std::vector<DbcValue> values(db.maxSignals + 1);
  const DbcMessage* m = nullptr;
  const int n = DbcDecodeFrame(db, id, false, data, len, values.data(), &m);
  if (!m) return "";
  std::string text(m->name);
  for (int i = 0; i < n; ++i) {
    const DbcSignal& sig = db.signals[values[size_t(i)].signal];
    char value[64];
    snprintf(value, sizeof value, "%g", values[size_t(i)].value);
    text += " " + std::string(sig.name) + "=";
    if (!values[size_t(i)].label.empty())
      text += "\"" + std::string(values[size_t(i)].label) + "\"";
    else
      text += value + (sig.unit.empty() ? "" : " " + std::string(sig.unit));
  }
  return text;
}

// powertrain.dbc through DBC... (the real file chooser): every row of a database message shows
// its name and the signals DbcDecodeFrame gives for the row's bytes, the others none; the
// filter msg=EngineStatus leaves only that message's rows.
TEST_F(TraceDbcE2E, DatabaseFromTheIdentifiersWindowDecodesTheRowsAndFiltersByMessage) {
  const char kPowertrain[] = TORVIK_FIXTURES "/dbc/powertrain.dbc";
  DbcError error;
  std::unique_ptr<DbcDatabase> db = DbcLoadFile(kPowertrain, &error);
  ASSERT_TRUE(db) << DbcErrorText(error);
  Key("Torvik PCL841", "ctrl+i");
  ASSERT_TRUE(monitor.Choose("IDENTIFIERS", "DBC...", "Load database", kPowertrain));
  ASSERT_TRUE(monitor.WaitFor([](const MonitorDump& d) {
    const DumpWindow* w = DumpFind(d, "IDENTIFIERS");
    return w && ByCaption(*w, "powertrain.dbc: 8 messages, 25 signals...");
  }));
  ASSERT_TRUE(OpenWithRows());
  // Row by row: its data bytes decoded here give its signals cell.
  auto decodedRows = [&](const DumpWindow& w, std::string* why) {
    const auto rows = Rows(w);
    int engine = 0;
    for (const auto& r : rows) {
      uint8_t data[8] = {};
      int len = 0;
      for (size_t at = 0; at + 1 < r[5].size() && len < 8; at += 3) data[len++] = uint8_t(strtoul(r[5].substr(at, 2).c_str(), nullptr, 16));
      const std::string want = SignalsOf(*db, uint32_t(strtoul(r[kIdCell].c_str(), nullptr, 16)), data, len);
      if (r[kIdCell] == "100" && want.rfind("EngineStatus ", 0) != 0) return *why = "no EngineStatus: " + want, false;
      if (r[6] != want) return *why = r[kIdCell] + " shows '" + r[6] + "', decoded '" + want + "'", false;
      engine += r[kIdCell] == "100";
    }
    return *why = "rows " + std::to_string(rows.size()), rows.size() == 24 && engine > 0;
  };
  std::string why;
  EXPECT_TRUE(TraceShows([&](const DumpWindow& w) {
    const auto rows = Rows(w);
    bool others = false;
    for (const auto& r : rows) others = others || r[kIdCell] != "100";
    return decodedRows(w, &why) && others;
  })) << why;

  ASSERT_TRUE(Filter("msg=EngineStatus", true));
  EXPECT_TRUE(TraceShows([&](const DumpWindow& w) {
    for (const auto& r : Rows(w))
      if (r[kIdCell] != "100") return why = "row of " + r[kIdCell], false;
    return decodedRows(w, &why);
  })) << why;
  // The signals have room to be read, inside the window.
  const DumpWindow trace = monitor.Window(kTraceTitle);
  int cells = 0;
  for (const DumpWidget& g : trace.widgets) {
    if (g.kind != kWidgetKindText || !g.visible || g.caption.rfind("EngineStatus ", 0) != 0) continue;
    ++cells;
    EXPECT_GE(g.w, kSignalsCellMin) << g.caption;
    EXPECT_LE(g.x + g.w, trace.w) << g.caption;
  }
  EXPECT_EQ(cells, 24);
  SessionShell("import -window \"$(xdotool search --name '^TRACE$' | head -1)\" /tmp/torvik-trace-dbc-" + std::to_string(getpid()) +
               ".png 2>/dev/null || true");
}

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

  // The column labels follow the trigger line with nothing between them.
  DumpWindow trace = monitor.Window(kTraceTitle);
  const DumpWidget* trigger = ByCaption(trace, "Trigger");
  const DumpWidget* time = ByCaption(trace, "Time");
  ASSERT_TRUE(trigger && time);
  for (const DumpWidget& g : trace.widgets)
    EXPECT_FALSE(g.visible && g.y >= trigger->y + trigger->h && g.y + g.h <= time->y)
        << "kind " << g.kind << " '" << g.caption << "' at " << g.x << "," << g.y;

  // A bad filter is named and changes nothing.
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

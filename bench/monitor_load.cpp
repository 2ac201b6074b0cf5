// bench_monitor_load [--seconds S | --minutes M | --redraws N] [--ids | --ids-extended | --record |
// --plot | --signals | --trace]: the monitor under a full bus.
//
// Runs the monitor in this process as the program does (MonitorMain with its start-up, port
// attachment and shutdown), on a registry of its own: card ports 1 and 2 on one simulated bus.
// The GUI phase builds the real main window and clicks "Receive" and "[HEX]" (bits mode)
// through the window procedure, as a user's clicks arrive; then the bus's generator sends
// 21,277 frames/s (the most a 1 Mbit/s bus carries) for S seconds (default 30) while the
// message loop runs. Printed: frames generated, the message number the view shows, frames
// numbered by the receive thread, the card's overruns on port 1, the window thread's and the
// receive thread's CPU share of one core, and the receive view's refreshes drawn per second
// (swaps of the main window).
// --minutes M: the same for M minutes while the send engine sends a looping list of 8 lines
// (10 ms apart) on port 2; the port-1 count must then equal generated + sent. The data mode
// button is clicked once a second meanwhile, so that the main window is redrawn whole (HEX and
// BITS in turn) besides the rows. Also printed: the resident memory (VmRSS) and the heap in use
// at the start and at the end, and once a minute the counts so far.
// --redraws N: no traffic; the data mode button is clicked N times (each click redraws the
// whole main window), and the memory is printed before, after the first tenth, and at the end.
// --ids: the identifiers window is shown as well and the generator spreads its frames over all
// 2,048 identifiers; also printed: the identifiers the window lists and its refreshes per
// second. --ids-extended: the same with the frames spread over 10,000 distinct 29-bit
// identifiers (the window's rows of the hash table); also printed: the frames lost (overruns,
// frames not numbered, frames of identifiers beyond the statistics' table), which must be 0.
// --plot: the PLOT window follows 16 signals, two of each of the 8 identifiers the generator
// sends (0x100 to 0x107), so every frame is decoded and gives two samples; also printed: the
// samples plotted against twice the frames numbered, and the plot's draws per second.
// --signals: both at once, as a user decoding signals has them: the identifiers window shown, the
// same database loaded through its DBC... button (the chooser answered with Enter, xdotool), the
// row of the first identifier selected by a click once it is listed, so that its panel decodes
// its signals on every refresh, and PLOT following the 16 signals. The figures are taken from
// the selection on; also printed: the frames lost, both windows' refreshes per second.
// --trace: the trace window is shown as well, following the newest frames; also printed: its
// refreshes per second, the frames its ring holds and the ring's memory (once a minute with
// --minutes too). TORVIK_TRACE_FRAMES sets a smaller ring, to see it full and flat sooner.
// --record: the cost of a recording. The generator runs min(S, 60) seconds with the view
// receiving in bits mode, then S seconds more while the REC control records: the control is
// clicked and its file chooser answered with Enter (xdotool), so that the start name is
// recorded to, and clicked again at the end. Printed for both stretches: frames generated,
// numbered, lost (overruns), the receive thread's CPU; for the recording also the status line
// at the end, the frames in the file, the generator's frame numbers (their data) missing
// between them and out of order, the frames dropped, and the memory once a minute.
// Needs an X server (DISPLAY). Prints figures; never fails on time.
#include <dirent.h>
#include <malloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "ads841/ads841_test.h"
#include "app/can/id_stats.h"
#include "app/can/port.h"
#include "app/core/monitor_app.h"
#include "app/core/startup.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"
#include "app/trace/trace_reader.h"
#include "app/dbc/dbc_reader.h"
#include "app/windows/ids_window.h"
#include "app/windows/main_window.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/plot_window.h"
#include "app/windows/receive_view.h"
#include "app/windows/record_control.h"
#include "app/windows/trace_window.h"
#include "gw/glcontext.h"
#include "gw/gw.h"
#include "plat/gui/window.h"

namespace {

SendList gSendList;  // the send list of the port that sends

constexpr uint32_t kRate = 21277;
constexpr uintptr_t kTickTimer = 0x4C44;  // wakes the loop to look at the clock
constexpr uint32_t kTickMs = 100;
constexpr int kSendLines = 8;
constexpr uint32_t kSendDelayMs = 10;

// 10,000 distinct 29-bit identifiers.
constexpr const char* kExtendedIds = ";ext=1;ids=0x10000000-0x1000270F";

constexpr double kToggleSeconds = 1;  // the soak's whole-window redraws: a data mode click a second

struct Settings {
  double seconds = 30;
  bool withSender = false;
  bool ids = false;  // the identifiers window shown, frames over all identifiers
  bool extended = false;  // with ids: over 10,000 29-bit identifiers
  bool trace = false;  // the trace window shown, following
  bool record = false;  // a stretch without and one with the REC control recording
  bool plot = false;    // the PLOT window following 16 signals of the generator's frames
  bool signals = false;  // with ids and plot: the database loaded by DBC..., a row selected
  int redraws = 0;
  std::string bus;
};
Settings gSettings;
int gResult = 1;  // the phase's verdict on its own set-up, not on any figure

uint64_t gSwaps = 0;

bool CountingSwap(PlatDC dc) {
  ++gSwaps;
  return kGwGLSysDefault.swapBuffers(dc);
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double TraceRingMemoryMb() {
  const TraceRing* ring = gMonitorWindows.trace.ring.get();
  return ring ? double(ring->memory.load()) / 1e6 : 0;
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  return clock_gettime(clock, &t) == 0 ? (double)t.tv_sec + (double)t.tv_nsec / 1e9 : 0;
}

double ThreadCpuSeconds(std::thread& thread) {
  clockid_t clock;
  return pthread_getcpuclockid(thread.native_handle(), &clock) == 0 ? CpuSeconds(clock) : 0;
}

long RssKb() {
  FILE* f = fopen("/proc/self/status", "r");
  long kb = -1;
  char line[256];
  while (f && fgets(line, sizeof line, f))
    if (sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  if (f) fclose(f);
  return kb;
}

// The heap in use (malloc's view): unlike VmRSS it does not include pages the allocator keeps.
long HeapKb() { return static_cast<long>(mallinfo2().uordblks / 1024); }

void Pump() {
  PlatMsg m;
  while (platPeekMessage(&m, true))
    if (m.message != WM_QUIT) platDispatchMessage(&m);
}

// Runs the message loop (receive notifications included) until the clock passes `until`.
void RunUntil(double until) {
  PlatMsg m;
  while (Now() < until && platGetMessage(&m)) platDispatchMessage(&m);
}

// A click of the left button on the widget's centre, through the window procedure. Widgets
// anchored right or bottom keep their position from that edge.
void Click(gwWindow* w, const gwWgt* g) {
  const float x = (g->flags & GW_ANCHOR_RIGHT) ? w->clientWidth - g->x - g->cellWidth : g->x;
  const float y = (g->flags & GW_ANCHOR_BOTTOM) ? w->clientHeight - g->y - g->cellHeight : g->y;
  const intptr_t at = PlatMakeLParam((int)(x + g->cellWidth / 2), (int)(y + g->cellHeight / 2));
  platSendMessage(w->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  platSendMessage(w->hwnd, WM_LBUTTONUP, 0, at);
  Pump();
}

// Runs the loop until `until`, clicking the data mode button every kToggleSeconds: each click
// redraws the whole main window.
void RunToggling(double until, gwWindow* main, const gwWgt* mode) {
  for (double next = Now() + kToggleSeconds; Now() < until; next += kToggleSeconds) {
    RunUntil(next < until ? next : until);
    if (Now() < until) Click(main, mode);
  }
}

// A send list of kSendLines lines, kSendDelayMs apart, sent again and again.
bool StartSender(CanPort* port) {
  SendList* list = &gSendList;
  for (int i = 0; i < kSendLines; ++i) {
    if (!SendListInsert(list, -1, 0)) return false;
    SendItem* item = list->tail;
    item->frame.id = 0x40 << 3 | (uint32_t(i) & 7);
    item->frame.len = 8;
    for (int k = 0; k < 8; ++k) item->frame.data[k] = static_cast<uint8_t>(i * 16 + k);
    item->delayMs.store(kSendDelayMs);
  }
  list->loop.store(1);
  return SendStart(list, CanPortSendTarget(port)) == SEND_START_OK;
}

struct Counts {
  uint64_t generated = 0, sent = 0, overruns = 0;
  uint32_t numbered = 0;
};

Counts Take(CanPort* receiver, CanPort* sender) {
  Counts c;
  Ads841BusCounters bus{};
  Ads841PortCounters rx{}, tx{};
  ads841TestBusCounters(gSettings.bus.c_str(), &bus);
  ads841TestPortCounters(static_cast<uint16_t>(receiver->cardPort), &rx);
  if (sender->active) ads841TestPortCounters(static_cast<uint16_t>(sender->cardPort), &tx);
  c.generated = bus.generated;
  c.sent = tx.sent;
  c.overruns = rx.overruns;
  c.numbered = receiver->receive.counter;
  return c;
}

// --redraws: N clicks of the data mode button, each a whole-window redraw, with the memory
// before, after the first tenth (the renderer's caches are warm by then) and at the end.
void Redraws(gwWindow* main, const gwWgt* mode) {
  const int n = gSettings.redraws, warm = n / 10 > 0 ? n / 10 : 1;
  const long rss0 = RssKb(), heap0 = HeapKb();
  long rssWarm = rss0, heapWarm = heap0;
  const double t0 = Now();
  for (int i = 1; i <= n; ++i) {
    Click(main, mode);
    if (i == warm) rssWarm = RssKb(), heapWarm = HeapKb();
  }
  const double t1 = Now();
  const long rss1 = RssKb(), heap1 = HeapKb();
  printf("redraws                 %d whole-window redraws of the main window (data mode clicks), %.2f ms each\n", n,
         1000 * (t1 - t0) / n);
  printf("VmRSS                   %ld kB before, %ld kB after %d, %ld kB after %d: %+.1f kB a redraw after the first %d\n",
         rss0, rssWarm, warm, rss1, n, (double)(rss1 - rssWarm) / (n - warm > 0 ? n - warm : 1), warm);
  printf("heap in use             %ld kB before, %ld kB after %d, %ld kB after %d: %+.1f kB a redraw after the first %d\n",
         heap0, heapWarm, warm, heap1, n, (double)(heap1 - heapWarm) / (n - warm > 0 ? n - warm : 1), warm);
}

// The generator's kRate frames/s over the view's port for `seconds`, the loop running, until
// every frame has been generated and has arrived; with `minutes`, a line of counts and memory
// once a minute.
struct Stretch {
  Counts before, after;
  double seconds, rxCpu;  // the receive thread's CPU share of one core
};

Stretch Generate(CanPort* receiver, CanPort* sender, double seconds, bool minutes) {
  const uint64_t count = static_cast<uint64_t>(kRate * seconds);
  const std::string description =
      "rate=" + std::to_string(kRate) + ";count=" + std::to_string(count) + ";ids=0x100-0x1FF;data=counter;dlc=8";
  Stretch s{};
  s.before = Take(receiver, sender);
  if (ads841TestGeneratorStart(gSettings.bus.c_str(), description.c_str()) != 0) {
    fprintf(stderr, "the generator did not start\n");
    return s;
  }
  const double t0 = Now(), rx0 = ThreadCpuSeconds(receiver->receive.thread);
  minutes = minutes && seconds >= 60;
  if (minutes) {
    printf("%-8s %12s %12s %10s %10s %10s\n", "minute", "generated", "numbered", "overruns", "VmRSS kB", "heap kB");
    printf("%-8d %12s %12s %10s %10ld %10ld\n", 0, "-", "-", "-", RssKb(), HeapKb());
  }
  for (int minute = 1; minutes && minute * 60 <= seconds; ++minute) {
    RunUntil(t0 + minute * 60);
    const Counts c = Take(receiver, sender);
    printf("%-8d %12llu %12u %10llu %10ld %10ld\n", minute, (unsigned long long)(c.generated - s.before.generated),
           c.numbered - s.before.numbered, (unsigned long long)(c.overruns - s.before.overruns), RssKb(), HeapKb());
    fflush(stdout);
  }
  RunUntil(t0 + seconds);
  s.seconds = Now() - t0;
  s.rxCpu = 100.0 * (ThreadCpuSeconds(receiver->receive.thread) - rx0) / s.seconds;
  for (double until = Now() + 10; Now() < until && Take(receiver, sender).generated - s.before.generated < count;)
    RunUntil(Now() + 0.1);
  RunUntil(Now() + 0.5);
  ads841TestGeneratorStop(gSettings.bus.c_str());
  s.after = Take(receiver, sender);
  return s;
}

void PrintStretch(const char* name, const Stretch& s) {
  printf("%-13s %.1f s: generated %llu, numbered %u, lost %llu (overruns), receive thread cpu %.1f %% of one core\n",
         name, s.seconds, (unsigned long long)(s.after.generated - s.before.generated),
         s.after.numbered - s.before.numbered, (unsigned long long)(s.after.overruns - s.before.overruns), s.rxCpu);
}

// The trace the REC control wrote into the start directory (its start name, trace-*.log).
std::string RecordedFile() {
  std::string found;
  if (DIR* d = opendir(".")) {
    while (const dirent* e = readdir(d))
      if (strncmp(e->d_name, "trace-", 6) == 0) found = e->d_name;
    closedir(d);
  }
  return found;
}

// The file's frames by their data counters (the generator's frame numbers, from 0): how many,
// the numbers missing between them (lost before the file, as the card's overruns are), and
// the frames whose number is not above the one before (out of order or twice).
struct FileCount {
  uint64_t frames = 0, missing = 0, backwards = 0;
};

FileCount CountFile(const std::string& path) {
  FileCount c;
  std::unique_ptr<TraceReader> r(new TraceReader);
  if (!TraceReaderOpen(r.get(), path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr)) return c;
  CanFrame f;
  uint64_t next = 0;
  while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME) {
    uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = n << 8 | f.frame.data[i];
    if (n < next) {
      ++c.backwards;
    } else {
      c.missing += n - next;
      next = n + 1;
    }
    ++c.frames;
  }
  TraceReaderClose(r.get());
  return c;
}

gwWgt* ByCaption(gwWindow* w, const char* caption) {
  for (gwWgt* head = w->widgetsHead; head; head = head->nextRow)
    for (gwWgt* g = head; g; g = g->nextInRow)
      if (g->text && strcmp(g->text, caption) == 0) return g;
  return nullptr;
}

const char* StatusText() {
  const gwWgt* line = gMonitorApp.mainStatus.line;
  return line && line->text ? line->text : "";
}

// --record: a stretch without, then one with the REC control recording.
bool RecordStretches(gwWindow* main, CanPort* receiver, CanPort* sender) {
  gwWgt* rec = ByCaption(main, kRecordCaption);
  if (!rec) {
    fprintf(stderr, "no REC control in the main window\n");
    return false;
  }
  const Stretch plain = Generate(receiver, sender, gSettings.seconds < 60 ? gSettings.seconds : 60, false);
  PrintStretch("not recording", plain);
  fflush(stdout);
  // The chooser is modal: the click returns once xdotool has pressed Enter in it.
  if (system("xdotool search --sync --name '^Record trace file$' windowfocus --sync key Return >/dev/null 2>&1 &") != 0 ||
      (Click(main, rec), strncmp(StatusText(), "Recording:", 10) != 0)) {
    fprintf(stderr, "the recording did not start: \"%s\"\n", StatusText());
    return false;
  }
  const long rss0 = RssKb();
  const Stretch recorded = Generate(receiver, sender, gSettings.seconds, true);
  Click(main, rec);
  const long rss1 = RssKb();
  const std::string status = StatusText(), file = RecordedFile();
  const FileCount inFile = CountFile(file);
  // "..., N dropped" when the recorder dropped any.
  unsigned long long dropped = 0;
  if (const char* end = strstr(status.c_str(), " dropped")) {
    const char* p = end;
    while (p > status.c_str() && p[-1] >= '0' && p[-1] <= '9') --p;
    dropped = strtoull(p, nullptr, 10);
  }
  PrintStretch("recording", recorded);
  printf("status line             \"%s\"\n", status.c_str());
  printf("frames numbered by the generator %llu, in the file %llu (numbers missing %llu, out of order %llu), "
         "dropped %llu\n",
         (unsigned long long)(recorded.after.generated - recorded.before.generated), (unsigned long long)inFile.frames,
         (unsigned long long)inFile.missing, (unsigned long long)inFile.backwards, dropped);
  printf("receive thread cpu      %+.1f points of a core while recording\n", recorded.rxCpu - plain.rxCpu);
  printf("VmRSS                   %ld kB when the recording started, %ld kB after it ended\n", rss0, rss1);
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    char load[64] = {};
    if (fgets(load, sizeof load, f)) printf("load average            %s", load);
    fclose(f);
  }
  unlink(file.c_str());
  return true;
}

// --plot: a database of the generator's 8 identifiers, two 16-bit signals each (the counter's
// bytes), all 16 plotted.
std::string DatabaseText() {
  std::string text = "VERSION \"\"\n\nBU_: Gen\n\n";
  for (int m = 0; m < 8; ++m) {
    text += "BO_ " + std::to_string(0x100 + m) + " Gen" + std::to_string(m) + ": 8 Gen\n";
    text += " SG_ Low" + std::to_string(m) + " : 0|16@1+ (1,0) [0|65535] \"\" Gen\n";
    text += " SG_ High" + std::to_string(m) + " : 16|16@1+ (0.5,0) [0|32767.5] \"\" Gen\n";
  }
  return text;
}

// The windows decode with it as if DBC... had loaded it.
bool SetDatabase() {
  DbcError error;
  std::shared_ptr<const DbcDatabase> db = DbcLoadText(DatabaseText(), "load.dbc", &error);
  if (!db) {
    fprintf(stderr, "%s\n", DbcErrorText(error).c_str());
    return false;
  }
  gMonitorWindows.database = db;
  return true;
}

// --signals: the identifiers window's DBC... loads it, its chooser started on the file's name
// and answered with Enter (the chooser is modal: the click returns once it is answered).
bool LoadDatabaseByButton(gwWindow* ids) {
  IdsState& state = gMonitorWindows.ids;
  char cwd[1024];
  if (!getcwd(cwd, sizeof cwd)) return false;
  const std::string path = std::string(cwd) + "/load.dbc";
  if (FILE* f = fopen(path.c_str(), "w")) {
    fputs(DatabaseText().c_str(), f);
    fclose(f);
  }
  snprintf(state.dbcName, sizeof state.dbcName, "%s", path.c_str());
  if (system("xdotool search --sync --name '^Load database$' windowfocus --sync key Return >/dev/null 2>&1 &") != 0)
    return false;
  Click(ids, state.panel.widgets[IDS_SLOT_DBC]);
  if (!gMonitorWindows.database || gMonitorWindows.database->signals.size() != 16) {
    fprintf(stderr, "DBC... did not load the database\n");
    return false;
  }
  return true;
}

// --signals: once the window lists the identifiers, a click on the first row's identifier
// selects it; its panel then lists the message's signals.
bool SelectFirstRow(gwWindow* ids) {
  for (double until = Now() + 5; Now() < until && IdsViewState().shownRows == 0;) RunUntil(Now() + 0.1);
  if (IdsViewState().shownRows == 0) return false;
  Click(ids, gMonitorWindows.ids.panel.widgets[IDS_SLOT_ROWS + int{IDS_CELL_ID}]);
  RunUntil(Now() + 2 * kIdsRefreshMs / 1000.0);
  uint32_t message, signal;
  return IdsSelectedSignal(0, &message, &signal);
}

bool PlotSignals() {
  const std::shared_ptr<const DbcDatabase> db = gMonitorWindows.database;
  for (uint32_t s = 0; s < db->signals.size(); ++s) PlotWindowAddSignal(db, db->signals[s].message, s);
  Pump();
  if (PlotViewState().signals != 16) {
    fprintf(stderr, "the PLOT window does not show 16 signals\n");
    return false;
  }
  return true;
}

int LoadPhase() {
  gwApi* api = gwInit();
  if (!api) {
    fprintf(stderr, "no X display\n");
    return 0;
  }
  if (!MainWindowBuild()) {
    fprintf(stderr, "the main window was not built\n");
    api->shutdown();
    return 1;
  }
  gwWindow* main = gMonitorApp.views[0].window;
  CanPort* receiver = &gMonitorApp.slots[0].port;
  CanPort* sender = &gMonitorApp.slots[1].port;
  gwWgt** slots = gMonitorWindows.viewPanels[0].widgets;
  for (double until = Now() + 5; Now() < until && !platIsWindowVisible(main->hwnd);) Pump();
  Pump();
  Click(main, slots[RV_SLOT_RECEIVE]);
  Click(main, slots[RV_SLOT_DATA_MODE]);
  const std::string mode = slots[RV_SLOT_DATA_MODE]->text ? slots[RV_SLOT_DATA_MODE]->text : "";
  if (!receiver->active || !sender->active || !receiver->receive.threadActive.load() || mode != "[BITS]") {
    fprintf(stderr, "ports 1 and 2 not open, or the clicks did not start receiving in bits mode (%d %d %d %s)\n",
            receiver->active, sender->active, receiver->receive.threadActive.load(), mode.c_str());
    api->shutdown();
    return 1;
  }
  if (gSettings.redraws > 0) {
    Redraws(main, slots[RV_SLOT_DATA_MODE]);
    gResult = 0;
    api->windowClose(main);
    Pump();
    api->shutdown();
    return 1;
  }
  if (gSettings.record) {
    gResult = RecordStretches(main, receiver, sender) ? 0 : 1;
    api->windowClose(main);
    Pump();
    api->shutdown();
    return 1;
  }
  if (gSettings.ids) {
    IdsWindowToggle(nullptr, nullptr);
    Pump();
    if (!IdsWindow()) {
      fprintf(stderr, "the identifiers window did not open\n");
      api->shutdown();
      return 1;
    }
  }
  if (gSettings.plot &&
      !((gSettings.signals ? LoadDatabaseByButton(IdsWindow()) : SetDatabase()) && PlotSignals())) {
    api->shutdown();
    return 1;
  }
  if (gSettings.trace) {
    TraceWindowToggle(nullptr, nullptr);
    Pump();
    if (!TraceWindow()) {
      fprintf(stderr, "the trace window did not open\n");
      api->shutdown();
      return 1;
    }
  }
  gwGLSys.swapBuffers = CountingSwap;
  platSetTimer(main->hwnd, kTickTimer, kTickMs);

  const uint64_t count = static_cast<uint64_t>(kRate * gSettings.seconds);
  const std::string description = "rate=" + std::to_string(kRate) + ";count=" + std::to_string(count) +
                                  (gSettings.extended ? kExtendedIds : gSettings.plot ? ";ids=0x100-0x107" : gSettings.ids ? ";ids=0x000-0x7FF" : ";ids=0x100-0x1FF") +
                                  ";data=counter;dlc=8";
  const Counts c0 = Take(receiver, sender);
  const long rss0 = RssKb();
  if (ads841TestGeneratorStart(gSettings.bus.c_str(), description.c_str()) != 0 ||
      (gSettings.withSender && !StartSender(sender))) {
    fprintf(stderr, "the traffic did not start\n");
    api->shutdown();
    return 1;
  }
  const double t0 = Now();
  if (gSettings.signals && !SelectFirstRow(IdsWindow())) {
    fprintf(stderr, "no row selected, or its panel lists no signals\n");
    ads841TestGeneratorStop(gSettings.bus.c_str());
    api->shutdown();
    return 1;
  }
  // From here on (with --signals, from the selection on).
  const double tm = Now(), gui0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), rx0 = ThreadCpuSeconds(receiver->receive.thread);
  const uint64_t swaps0 = gSwaps, idsRefreshes0 = IdsViewState().refreshes, plotDraws0 = PlotViewState().plotDraws,
                 plotRefreshes0 = PlotViewState().refreshes,
                 traceRefreshes0 = TraceViewState().refreshes;
  if (gSettings.withSender) {
    printf("%-8s %12s %12s %12s %10s %10s %10s %12s %10s\n", "minute", "generated", "sent", "numbered", "overruns", "VmRSS kB",
           "heap kB", "trace ring", "ring MB");
    printf("%-8d %12s %12s %12s %10s %10ld %10ld %12s %10s\n", 0, "-", "-", "-", "-", rss0, HeapKb(), "-", "-");
    for (int minute = 1; minute * 60 <= gSettings.seconds; ++minute) {
      RunToggling(t0 + minute * 60, main, slots[RV_SLOT_DATA_MODE]);
      const Counts c = Take(receiver, sender);
      printf("%-8d %12llu %12llu %12u %10llu %10ld %10ld %12llu %10.1f\n", minute, (unsigned long long)(c.generated - c0.generated),
             (unsigned long long)(c.sent - c0.sent), c.numbered, (unsigned long long)(c.overruns - c0.overruns), RssKb(),
             HeapKb(), (unsigned long long)TraceViewState().frames, TraceRingMemoryMb());
      fflush(stdout);
    }
  }
  if (gSettings.withSender) RunToggling(t0 + gSettings.seconds, main, slots[RV_SLOT_DATA_MODE]);
  else RunUntil(t0 + gSettings.seconds);
  const double t1 = Now(), gui1 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), rx1 = ThreadCpuSeconds(receiver->receive.thread);
  const uint64_t swaps1 = gSwaps, idsRefreshes1 = IdsViewState().refreshes, plotDraws1 = PlotViewState().plotDraws,
                 plotRefreshes1 = PlotViewState().refreshes, traceRefreshes1 = TraceViewState().refreshes;
  // The generator stops after its count; the sender is stopped; then the last frames arrive.
  if (gSettings.withSender) SendRequestStop(&gSendList, 1);
  for (double until = Now() + 10; Now() < until && Take(receiver, sender).generated - c0.generated < count;)
    RunUntil(Now() + 0.1);
  RunUntil(Now() + 0.5);
  ads841TestGeneratorStop(gSettings.bus.c_str());
  const Counts c1 = Take(receiver, sender);
  const long rss1 = RssKb();
  gwGLSysRestore();

  const gwWgt* lastNumber = slots[RV_SLOT_ROWS + (kRvRows - 1) * kRvRowFields];
  const double span = t1 - tm;
  printf("run: %.1f s at %u frames/s%s, figures over %.1f s\n", t1 - t0, kRate,
         gSettings.withSender ? ", with a looping send list on port 2" : "", span);
  printf("frames generated        %llu\n", (unsigned long long)(c1.generated - c0.generated));
  if (gSettings.withSender) printf("frames sent on port 2   %llu\n", (unsigned long long)(c1.sent - c0.sent));
  printf("numbered on port 1      %u\n", c1.numbered);
  printf("number shown in view    %s\n", lastNumber->text ? lastNumber->text : "(none)");
  printf("not numbered            %lld (generated + sent - numbered)\n",
         (long long)(c1.generated - c0.generated + c1.sent - c0.sent) - (long long)c1.numbered);
  printf("overruns on port 1      %llu\n", (unsigned long long)(c1.overruns - c0.overruns));
  printf("window thread cpu       %.1f %% of one core\n", 100.0 * (gui1 - gui0) / span);
  printf("receive thread cpu      %.1f %% of one core\n", 100.0 * (rx1 - rx0) / span);
  printf("refreshes drawn         %.1f per second (%llu swaps)\n", (double)(swaps1 - swaps0) / span,
         (unsigned long long)(swaps1 - swaps0));
  if (gSettings.extended || gSettings.signals) {
    uint64_t beyond = 0;
    if (CanIdStats* stats = receiver->receive.stats.get()) {
      std::lock_guard<std::mutex> guard(stats->lock);
      beyond = stats->table.othersLost;
    }
    const long long notNumbered = (long long)(c1.generated - c0.generated) - (long long)c1.numbered;
    printf("frames lost             %lld (overruns %llu, not numbered %lld, beyond the table %llu)\n",
           (long long)(c1.overruns - c0.overruns) + notNumbered + (long long)beyond,
           (unsigned long long)(c1.overruns - c0.overruns), notNumbered, (unsigned long long)beyond);
  }
  if (gSettings.ids) {
    printf("identifiers listed      %d\n", IdsViewState().identifiers);
    printf("identifiers refreshes   %.1f per second\n", (double)(idsRefreshes1 - idsRefreshes0) / span);
  }
  if (gSettings.plot) {
    printf("plot samples            %llu of %llu (2 a frame numbered), %d signals\n",
           (unsigned long long)PlotViewState().samples, 2ull * c1.numbered, PlotViewState().signals);
    printf("plot draws              %.1f per second\n", (double)(plotDraws1 - plotDraws0) / span);
    printf("plot refreshes          %.1f per second\n", (double)(plotRefreshes1 - plotRefreshes0) / span);
  }
  if (gSettings.trace) {
    const TraceView v = TraceViewState();
    printf("trace refreshes         %.1f per second, %s\n", (double)(traceRefreshes1 - traceRefreshes0) / span,
           v.following ? "following" : "not following");
    printf("trace ring              %llu frames, %.1f MB\n", (unsigned long long)v.frames, TraceRingMemoryMb());
  }
  printf("VmRSS                   %ld kB at start, %ld kB at end\n", rss0, rss1);
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    char load[64] = {};
    if (fgets(load, sizeof load, f)) printf("load average            %s", load);
    fclose(f);
  }
  gResult = 0;
  platKillTimer(main->hwnd, kTickTimer);
  api->windowClose(main);
  Pump();
  api->shutdown();
  return 1;
}

const char* Registry(const std::string& bus) {
  static std::string text;
  text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ]\n";
  for (int port = 1; port <= 2; ++port) {
    text += "\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device00" + std::to_string(port - 1) +
            "]\n\"DeviceName\"=\"load port " + std::to_string(port) + "\"\n\"Backend\"=\"sim\"\n\"Bus\"=\"" + bus +
            "\"\n\"Port\"=dword:0000000" + std::to_string(port) + "\n\"HostID\"=dword:00000007\n\"Baud\"=dword:00000003\n";
  }
  return text.c_str();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && atof(argv[i + 1]) > 0) {
      gSettings.seconds = atof(argv[++i]);
    } else if (strcmp(argv[i], "--minutes") == 0 && i + 1 < argc && atof(argv[i + 1]) > 0) {
      gSettings.seconds = 60 * atof(argv[++i]);
      gSettings.withSender = true;
    } else if (strcmp(argv[i], "--ids") == 0) {
      gSettings.ids = true;
    } else if (strcmp(argv[i], "--ids-extended") == 0) {
      gSettings.ids = gSettings.extended = true;
    } else if (strcmp(argv[i], "--trace") == 0) {
      gSettings.trace = true;
    } else if (strcmp(argv[i], "--record") == 0) {
      gSettings.record = true;
    } else if (strcmp(argv[i], "--plot") == 0) {
      gSettings.plot = true;
    } else if (strcmp(argv[i], "--signals") == 0) {
      gSettings.ids = gSettings.plot = gSettings.signals = true;
    } else if (strcmp(argv[i], "--redraws") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0) {
      gSettings.redraws = atoi(argv[++i]);
    } else {
      fprintf(stderr, "usage: bench_monitor_load [--seconds S | --minutes M | --redraws N] [--ids | --ids-extended | --record | --plot | --signals | --trace]\n");
      return 2;
    }
  }
  printf("command:");
  for (int i = 0; i < argc; ++i) printf(" %s", argv[i]);
  printf("\n");
  // A start directory of its own for the log file, and a card (buses, device locks) no other
  // run shares.
  char dir[] = "/tmp/bench_monitor_load_XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  gSettings.bus = "load-" + std::to_string(getpid());
  const std::string registry = std::string(dir) + "/registry.reg";
  if (FILE* f = fopen(registry.c_str(), "w")) {
    fputs(Registry(gSettings.bus), f);
    fclose(f);
  }
  setenv("TORVIK_REGISTRY", registry.c_str(), 1);
  setenv("TORVIK_CARD_DIR", (std::string(dir) + "/card").c_str(), 1);
  setenv("TORVIK_MSGBOX", "stderr", 1);
  const int rc = MonitorMain(LoadPhase);
  printf("log file: %s/bench_monitor_load.log\n", dir);
  return rc != 0 ? rc : gResult;
}

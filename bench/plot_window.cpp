// bench_plot_window [--samples N] [--redraws R] [--png FILE]: the PLOT window's redraw time.
//
// Builds the real PLOT window (owned by a plain toolkit window standing in for the main window)
// with 16 signals of a database of its own (four messages of four 16-bit signals) and feeds its
// capture N frames of each message (default 1,000,000, 1 ms apart: 1,000 s of history, so 16
// million samples) through the capture's frame consumer, as the receive thread would. Then it
// draws the plot R times (default 40) in each of three views and prints the median and the 90th
// percentile of one redraw (drawing and swap): following the newest samples (10 s across),
// zoomed out to the whole history ("All"), and 100 s in the middle. Also printed: the time to
// take the frames and the store's memory.
// --png FILE: six of the signals, a short history (60 s at 100 frames/s), following, both
// cursors set; writes the window as a PNG file and exits (the README's picture).
// Needs an X server (DISPLAY). Prints figures; never fails on time.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/dbc/dbc_reader.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/plot_window.h"
#include "gw/gw.h"
#include "tests/programs/png_write.h"
#include "tests/programs/window_pixels.h"

namespace {

constexpr const char* kDatabase =
    "VERSION \"\"\n\nBU_: ECU\n\n"
    "BO_ 256 Engine: 8 ECU\n"
    " SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|8000] \"rpm\" ECU\n"
    " SG_ Torque : 16|16@1- (0.1,0) [-500|500] \"Nm\" ECU\n"
    " SG_ Throttle : 32|16@1+ (0.01,0) [0|100] \"%\" ECU\n"
    " SG_ Coolant : 48|16@1+ (0.01,-40) [-40|130] \"degC\" ECU\n"
    "BO_ 257 Chassis: 8 ECU\n"
    " SG_ Speed : 0|16@1+ (0.01,0) [0|250] \"km/h\" ECU\n"
    " SG_ YawRate : 16|16@1- (0.01,0) [-100|100] \"deg/s\" ECU\n"
    " SG_ LatAccel : 32|16@1- (0.001,0) [-15|15] \"m/s2\" ECU\n"
    " SG_ Steering : 48|16@1- (0.1,0) [-720|720] \"deg\" ECU\n"
    "BO_ 258 Brakes: 8 ECU\n"
    " SG_ PressureFL : 0|16@1+ (0.01,0) [0|200] \"bar\" ECU\n"
    " SG_ PressureFR : 16|16@1+ (0.01,0) [0|200] \"bar\" ECU\n"
    " SG_ PressureRL : 32|16@1+ (0.01,0) [0|200] \"bar\" ECU\n"
    " SG_ PressureRR : 48|16@1+ (0.01,0) [0|200] \"bar\" ECU\n"
    "BO_ 259 Power: 8 ECU\n"
    " SG_ Voltage : 0|16@1+ (0.001,0) [0|60] \"V\" ECU\n"
    " SG_ Current : 16|16@1- (0.01,0) [-300|300] \"A\" ECU\n"
    " SG_ SoC : 32|16@1+ (0.01,0) [0|100] \"%\" ECU\n"
    " SG_ CellTemp : 48|16@1+ (0.01,-40) [-40|85] \"degC\" ECU\n";

constexpr int kMessages = 4, kSignalsEach = 4;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void Pump() {
  PlatMsg m;
  while (platPeekMessage(&m, true))
    if (m.message != WM_QUIT) platDispatchMessage(&m);
}

// Signal k's physical value at t seconds: a slow wave, a faster one and some noise, within the
// signal's database range; Current has one spike of one sample in the middle of the history.
double Wave(const DbcSignal& s, int k, double t, double spikeAt) {
  const double mid = (s.minimum + s.maximum) / 2, half = (s.maximum - s.minimum) / 2;
  uint32_t h = uint32_t(llround(t * 1e4)) * 2654435761u ^ uint32_t(k) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  const double noise = (h >> 8) / double(1 << 24) - 0.5;
  double v = mid + half * (0.5 * sin(t / (5 + k) + k) + 0.15 * sin(t * (0.9 + 0.2 * k)) + 0.04 * noise);
  if (s.name == "Current" && fabs(t - spikeAt) < 0.0005) v = s.maximum * 0.95;
  return v;
}

uint16_t RawOf(const DbcSignal& s, double v) {
  const double raw = round((v - s.offset) / s.factor);
  return s.isSigned ? (uint16_t)(int16_t)std::clamp(raw, -32768.0, 32767.0) : (uint16_t)std::clamp(raw, 0.0, 65535.0);
}

// frames of every message, `periodUs` apart, into the capture.
void Feed(const DbcDatabase& db, long frames, int64_t periodUs) {
  PlotCapture* capture = gMonitorWindows.plot.capture.get();
  const int64_t start = 1800000000LL * 1000000;
  const double spikeAt = frames * periodUs / 2e6;
  CanFrame f{};
  f.frame.len = 8;
  for (long i = 0; i < frames; ++i) {
    f.frame.timeUs = uint64_t(start + i * periodUs);
    const double t = double(i * periodUs) / 1e6;
    for (int m = 0; m < kMessages; ++m) {
      f.frame.id = db.messages[m].id;
      for (int k = 0; k < kSignalsEach; ++k) {
        const DbcSignal& s = db.signals[db.messages[m].firstSignal + k];
        const uint16_t raw = RawOf(s, Wave(s, m * kSignalsEach + k, t, spikeAt));
        f.frame.data[2 * k] = uint8_t(raw);
        f.frame.data[2 * k + 1] = uint8_t(raw >> 8);
      }
      PlotCaptureFrame(nullptr, &f, capture);
    }
  }
}

struct Figures {
  double median, p90;
};

Figures Redraws(int n) {
  std::vector<double> ms;
  PlotWindowRedraw();  // the first one warms the renderer's caches
  for (int i = 0; i < n; ++i) {
    const double t0 = Now();
    PlotWindowRedraw();
    ms.push_back(1000 * (Now() - t0));
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

void Print(const char* view, const Figures& f) {
  int64_t t0 = 0, t1 = 0;
  PlotViewSpan(&t0, &t1);
  printf("%-34s %8.2f ms median, %8.2f ms p90 (%.0f s across)\n", view, f.median, f.p90, (t1 - t0) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  long samples = 1000000;
  int redraws = 40;
  const char* png = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--samples") == 0 && i + 1 < argc && atol(argv[i + 1]) > 0) {
      samples = atol(argv[++i]);
    } else if (strcmp(argv[i], "--redraws") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0) {
      redraws = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png = argv[++i];
    } else {
      fprintf(stderr, "usage: bench_plot_window [--samples N] [--redraws R] [--png FILE]\n");
      return 2;
    }
  }
  printf("command:");
  for (int i = 0; i < argc; ++i) printf(" %s", argv[i]);
  printf("\n");
  setenv("TORVIK_MSGBOX", "stderr", 1);
  DbcError error;
  std::shared_ptr<const DbcDatabase> db = DbcLoadText(kDatabase, "bench.dbc", &error);
  gwApi* api = db ? gwInit() : nullptr;
  if (!api) {
    fprintf(stderr, "%s\n", db ? "no X display" : DbcErrorText(error).c_str());
    return 1;
  }
  static char buffers[2][kTextBufferSize];
  gMonitorApp.formatBuffer = buffers[0];
  gMonitorApp.statusBuffer = buffers[1];
  gwWindow* main = gwWindowCreate(0, 0, 200, 100, nullptr, nullptr, 0);
  gMonitorApp.views[0] = MonitorView{kMonitorMarker, main, nullptr, nullptr, nullptr};
  // The picture shows a few signals, the figures all 16.
  const std::vector<uint32_t> shown = png ? std::vector<uint32_t>{0, 2, 4, 7, 8, 13} : std::vector<uint32_t>{};
  for (uint32_t s = 0; s < db->signals.size(); ++s)
    if (!png || std::find(shown.begin(), shown.end(), s) != shown.end()) PlotWindowAddSignal(db, db->signals[s].message, s);
  gwWindow* plot = PlotWindow();
  if (!plot) {
    fprintf(stderr, "the PLOT window did not open\n");
    return 1;
  }
  for (double until = Now() + 5; Now() < until && !platIsWindowVisible(plot->hwnd);) Pump();
  int rc = 0;
  if (png) {
    Feed(*db, 6000, 10000);
    gMonitorWindows.plot.spanUs = 20000000;
    int64_t t0 = 0, t1 = 0;
    PlotViewSpan(&t0, &t1);
    gMonitorWindows.plot.cursorUs[0] = t0 + (t1 - t0) * 3 / 10;
    gMonitorWindows.plot.cursorUs[1] = t0 + (t1 - t0) * 7 / 10;
    gMonitorWindows.plot.layoutChanged = true;
    PlotWindowRedraw();
    Pump();
    const std::vector<uint8_t> rgb = png::ReadWindowRgb(plot);
    rc = png::WriteRgb(png, plot->clientWidth, plot->clientHeight, rgb.data()) ? 0 : 1;
    printf("%s %s\n", rc == 0 ? "wrote" : "cannot write", png);
  } else {
    const double f0 = Now();
    Feed(*db, samples, 1000);
    const double f1 = Now();
    const PlotView v = PlotViewState();
    const PlotPool& pool = gMonitorWindows.plot.capture->pool;
    printf("signals %d, samples %llu (%ld a signal), taken in %.2f s (%.0f ns a frame of 4 signals)\n", v.signals,
           (unsigned long long)v.samples, samples, f1 - f0, 1e9 * (f1 - f0) / (samples * kMessages));
    printf("store: %u chunks, %.1f MB (%.2f bytes a sample)\n", pool.used.load(),
           pool.used.load() * double(sizeof(PlotChunk)) / 1e6, kPlotBytesPerSample);
    gMonitorWindows.plot.layoutChanged = true;
    PlotWindowRedraw();
    Print("following (newest at the right)", Redraws(redraws));
    PlotState& st = gMonitorWindows.plot;
    int64_t first = 0, last = 0;
    PlotViewSpan(&first, &last);
    st.panel.widgets[PLOT_SLOT_ALL]->onAction(st.panel.widgets[PLOT_SLOT_ALL], nullptr);
    Print("zoomed out: the whole history", Redraws(redraws));
    PlotViewSpan(&first, &last);
    st.spanUs = 100000000;
    st.endUs = (first + last) / 2;
    Print("100 s in the middle", Redraws(redraws));
  }
  gwWindowFree(plot);
  gwWindowFree(main);
  Pump();
  api->shutdown();
  return rc;
}

// bench_gw_window - toolkit start-up to the first swapped frame of an empty window, and the
// cost of one cross-thread synchronous request (WM_USER + 1) while the GUI thread is idle.
// Needs an X server (DISPLAY). Prints figures; never fails on time.
#include <GL/gl.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "gw/gw.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// gwInit .. first frame swapped and finished; the toolkit is shut down again afterwards.
// initMs is gwInit alone: opening the display, which loads and starts the GL driver for it.
bool StartUpOnce(double* ms, double* initMs) {
  const auto t0 = Clock::now();
  gwApi* api = gwInit();
  if (!api) return false;
  *initMs = Ms(Clock::now() - t0);
  gwWindow* w = api->windowCreate(50, 50, 640, 480, nullptr, nullptr, 0);
  if (!w || !api->windowShow(w, "bench", GW_STYLE_SHOWN)) return false;
  glFinish();  // showing painted and swapped the first frame
  *ms = Ms(Clock::now() - t0);
  gwShutdown();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  printf("command: %s\n", argc > 0 ? argv[0] : "bench_gw_window");
  constexpr int kStarts = 15;
  std::vector<double> starts, inits, windows;
  for (int k = 0; k < kStarts; ++k) {
    double ms, initMs;
    if (!StartUpOnce(&ms, &initMs)) {
      fprintf(stderr, "no X display or no GL window\n");
      return 1;
    }
    starts.push_back(ms);
    inits.push_back(initMs);
    windows.push_back(ms - initMs);
  }
  printf("start-up to first swapped frame (640x480): first %.1f ms, median %.1f ms, min %.1f ms (%d runs)\n",
         starts.front(), Percentile(starts, 0.5), Percentile(starts, 0.0), kStarts);
  printf("  of which gwInit (display and GL driver start): first %.1f ms, median %.1f ms\n",
         inits.front(), Percentile(inits, 0.5));
  printf("  of which window, context and first frame: first %.1f ms, median %.1f ms\n",
         windows.front(), Percentile(windows, 0.5));

  gwApi* api = gwInit();
  gwWindow* main = api->windowCreate(50, 50, 320, 200, nullptr, nullptr, GW_STYLE_MAIN);
  api->windowShow(main, "bench", GW_STYLE_SHOWN);
  gwSetRefreshHook([] {});
  constexpr int kRequests = 5000;
  std::vector<double> costs;
  costs.reserve(kRequests);
  PlatWnd target = main->hwnd;
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the loop go idle
    for (int k = 0; k < kRequests; ++k) {
      const auto t0 = Clock::now();
      platSendMessage(target, GW_MSG_REFRESH, 0, 0);
      costs.push_back(Us(Clock::now() - t0));
    }
    platPostMessage(target, WM_CLOSE, 0, 0);
  });
  api->run(0);
  worker.join();
  printf("cross-thread synchronous request, GUI idle: median %.1f us, p90 %.1f us, max %.1f us (%d requests)\n",
         Percentile(costs, 0.5), Percentile(costs, 0.9), Percentile(costs, 1.0), kRequests);
  gwShutdown();
  return 0;
}

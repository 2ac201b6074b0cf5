// bench_gl_text - cost of drawing text with the built-in fonts: 2,000 glyphs per frame (50
// lines of 40), median and spread over 200 frames, in a toolkit window, by both paths side by
// side: the fonts' glBitmap display lists and the glyph atlas drawn as textured quads (the
// path text takes). Each frame is cleared, drawn and finished (glFinish), so the figure
// includes rasterising.
//
// usage: bench_gl_text [frames]      (needs DISPLAY; under Xvfb: scripts/xvfb-start N first)
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gw/font.h"
#include "gw/gw.h"
#include "gw/text_draw.h"

namespace {

constexpr int kWidth = 1000, kHeight = 700;
constexpr int kLines = 50, kColumns = 40;
constexpr int kWarmUp = 10;

double NowUs(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Times {
  std::vector<double> wall, cpu;  // microseconds per frame, sorted
};

// Frame times for one font (none: an empty frame). CPU time counts every thread of the
// process (the renderer's too), so it holds up better than wall time on a busy machine.
Times Run(gwFont* font, const std::vector<std::string>& lines, int frames) {
  Times times;
  for (int f = -kWarmUp; f < frames; f++) {
    const double start = NowUs(CLOCK_MONOTONIC);
    const double startCpu = NowUs(CLOCK_PROCESS_CPUTIME_ID);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; font != nullptr && i < kLines; i++) {
      const gwTextBox box{10, static_cast<float>(kHeight - 14 * (i + 1)), 900, 14, 0, 3};
      gwTextDraw(font, lines[i].data(), kColumns, 0, box, 0);
    }
    glFinish();
    if (f >= 0) {
      times.wall.push_back(NowUs(CLOCK_MONOTONIC) - start);
      times.cpu.push_back(NowUs(CLOCK_PROCESS_CPUTIME_ID) - startCpu);
    }
  }
  std::sort(times.wall.begin(), times.wall.end());
  std::sort(times.cpu.begin(), times.cpu.end());
  return times;
}

double Median(const std::vector<double>& t) { return t[t.size() / 2]; }

// Per glyph: the frame's median less the median of a frame without text. Returns the CPU
// time a glyph.
double Print(const char* name, const char* path, const Times& t, const Times& empty) {
  const int glyphs = kLines * kColumns;
  const double cpuPerGlyph = (Median(t.cpu) - Median(empty.cpu)) / glyphs;
  printf("%s font, %-13s %d glyphs a frame: wall median %.2f ms (p10 %.2f, p90 %.2f), %.2f us a glyph; "
         "cpu median %.2f ms, %.2f us a glyph\n",
         name, path, glyphs, Median(t.wall) / 1000, t.wall[t.wall.size() / 10] / 1000,
         t.wall[t.wall.size() * 9 / 10] / 1000, (Median(t.wall) - Median(empty.wall)) / glyphs,
         Median(t.cpu) / 1000, cpuPerGlyph);
  return cpuPerGlyph;
}

// Both paths for one font, and how many times cheaper the atlas is.
void Compare(const char* name, gwFont* font, const std::vector<std::string>& lines, int frames, const Times& empty) {
  gwTextSetPath(kTextPathLists);
  const double lists = Print(name, "display lists", Run(font, lines, frames), empty);
  gwTextSetPath(kTextPathAuto);
  const double atlas = Print(name, "atlas quads", Run(font, lines, frames), empty);
  printf("%s font: the atlas is %.1f times cheaper a glyph in cpu time\n", name, atlas > 0 ? lists / atlas : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 200;
  if (frames < 10) {
    fprintf(stderr, "usage: %s [frames >= 10]\n", argv[0]);
    return 2;
  }
  gwApi* api = gwInit();
  if (api == nullptr) {
    fprintf(stderr, "bench_gl_text: no display\n");
    return 1;
  }
  gwWindow* window = api->windowCreate(0, 0, kWidth, kHeight, nullptr, nullptr, 0);
  if (window == nullptr || !gwGLMakeCurrent(window)) {
    fprintf(stderr, "bench_gl_text: no window\n");
    return 1;
  }
  gwFont* large = gwFontCreateFromSource(window, nullptr, &gwGlyphFontLarge);
  gwFont* small = gwFontCreateFromSource(window, nullptr, kFontSourceSmall);
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; i++) {
    std::string line;
    for (int c = 0; c < kColumns; c++) {
      line += static_cast<char>(0x21 + (i * kColumns + c) % 0x5E + (c % 3 == 0 ? 0x9F : 0));
    }
    lines.push_back(line);
  }
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3ub(255, 255, 255);
  printf("bench_gl_text: %s, window %dx%d, %d frames\n",
         reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kWidth, kHeight, frames);
  printf("command: %s %d\n", argv[0], frames);
  const Times empty = Run(nullptr, lines, frames);
  printf("empty frame (clear and finish): wall median %.2f ms, cpu median %.2f ms\n",
         Median(empty.wall) / 1000, Median(empty.cpu) / 1000);
  Compare("large", large, lines, frames, empty);
  Compare("small", small, lines, frames, empty);
  gwFontRelease(large);
  gwFontRelease(small);
  api->shutdown();
  return 0;
}

// program_icon.cpp - draws the program's icon: shapes on a 48-unit grid, each pixel sampled
// 4 x 4 times for smooth edges at the small sizes.
#include "app/windows/program_icon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGrid = 48.0f;  // the shapes' coordinates run from 0 to kGrid, y downwards
constexpr int kSamples = 4;     // per pixel and axis

struct Rgb {
  float r, g, b;
};

constexpr Rgb kFrame = {0.114f, 0.137f, 0.090f};   // the labels' dark olive
constexpr Rgb kFace = {0.598f, 0.598f, 0.677f};    // the main window's background
constexpr Rgb kLine = {0.125f, 0.282f, 0.118f};    // the Receive switch's green
constexpr Rgb kFrameFill = {0.490f, 0.451f, 0.451f};  // the command buttons' colour

// Rectangle [x0, x1) x [y0, y1) in grid units.
struct Box {
  float x0, y0, x1, y1;
  bool Has(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A rounded square: the box with corners cut by circles of the radius.
bool InRounded(const Box& b, float radius, float x, float y) {
  if (!b.Has(x, y)) return false;
  const float cx = std::clamp(x, b.x0 + radius, b.x1 - radius);
  const float cy = std::clamp(y, b.y0 + radius, b.y1 - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// The bus signal: idle level, then two frames raised above it. Strokes 4 units thick.
constexpr float kIdle = 32, kHigh = 16, kHalf = 2;
constexpr float kSignal[][2] = {{7, kIdle},  {12, kIdle}, {12, kHigh}, {21, kHigh}, {21, kIdle},
                                {27, kIdle}, {27, kHigh}, {36, kHigh}, {36, kIdle}, {41, kIdle}};
// Inside the two frames, the bodies of the frames; below them, their time ticks.
constexpr Box kFrameBodies[] = {{14, 18, 19, kIdle}, {29, 18, 34, kIdle}};
constexpr Box kTicks[] = {{10, 37, 14, 42}, {25, 37, 29, 42}};

bool OnSignal(float x, float y) {
  for (size_t i = 0; i + 1 < std::size(kSignal); ++i) {
    const Box seg = {std::min(kSignal[i][0], kSignal[i + 1][0]) - kHalf,
                     std::min(kSignal[i][1], kSignal[i + 1][1]) - kHalf,
                     std::max(kSignal[i][0], kSignal[i + 1][0]) + kHalf,
                     std::max(kSignal[i][1], kSignal[i + 1][1]) + kHalf};
    if (seg.Has(x, y)) return true;
  }
  return false;
}

bool InAny(const Box* boxes, size_t n, float x, float y) {
  return std::any_of(boxes, boxes + n, [&](const Box& b) { return b.Has(x, y); });
}

// The colour at one point, topmost shape first; false outside the icon.
bool ColourAt(float x, float y, Rgb* out) {
  if (!InRounded({1, 1, 47, 47}, 8, x, y)) return false;
  if (!InRounded({3, 3, 45, 45}, 6, x, y)) *out = kFrame;
  else if (OnSignal(x, y)) *out = kLine;
  else if (InAny(kFrameBodies, std::size(kFrameBodies), x, y)) *out = kFrameFill;
  else if (InAny(kTicks, std::size(kTicks), x, y)) *out = kFrame;
  else *out = kFace;
  return true;
}

uint32_t Channel(float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

std::vector<uint32_t> ProgramIconImage(int size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(std::max(size, 0)) * std::max(size, 0));
  const float unit = kGrid / static_cast<float>(size * kSamples);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // Coverage-weighted sum: the colour is the mean over the covered samples only.
      float r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Rgb c;
          if (!ColourAt((px * kSamples + sx + 0.5f) * unit, (py * kSamples + sy + 0.5f) * unit, &c)) continue;
          r += c.r, g += c.g, b += c.b;
          ++covered;
        }
      }
      if (covered == 0) continue;
      const float n = static_cast<float>(covered);
      pixels[static_cast<size_t>(py) * size + px] = Channel(n / (kSamples * kSamples)) << 24 |
                                                    Channel(r / n) << 16 | Channel(g / n) << 8 | Channel(b / n);
    }
  }
  return pixels;
}

std::vector<uint32_t> ProgramIconImages() {
  std::vector<uint32_t> images;
  for (int size : kProgramIconSizes) {
    images.push_back(static_cast<uint32_t>(size));
    images.push_back(static_cast<uint32_t>(size));
    const std::vector<uint32_t> pixels = ProgramIconImage(size);
    images.insert(images.end(), pixels.begin(), pixels.end());
  }
  return images;
}

// window_pixels.h - the back buffer of a toolkit window read as RGB rows, top row first (what
// png_write.h and png_read.h exchange).
#pragma once

#include <GL/gl.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "gw/window.h"

namespace png {

inline std::vector<uint8_t> ReadWindowRgb(const gwWindow* window) {
  const int w = window->clientWidth, h = window->clientHeight;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3), flipped(pixels.size());
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom-up, PNG rows top-down.
  for (int y = 0; y < h; y++) {
    memcpy(&flipped[static_cast<size_t>(y) * w * 3], &pixels[static_cast<size_t>(h - 1 - y) * w * 3],
           static_cast<size_t>(w) * 3);
  }
  return flipped;
}

}  // namespace png

// png_read.h - reads back the PNG files that png_write.h writes: 8-bit RGB, filter 0 on every
// row, deflate with stored blocks only.
// Leaves out: compressed blocks, other colour types and filters (files from other writers are
// rejected, not misread).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

namespace png {

inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// rgb gets width * height * 3 bytes, top row first. false for a missing or foreign file.
inline bool ReadRgb(const char* path, int* width, int* height, std::vector<uint8_t>* rgb) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) {
    return false;
  }
  std::vector<uint8_t> file;
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) {
    file.insert(file.end(), buf, buf + n);
  }
  fclose(f);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
    return false;
  }
  std::vector<uint8_t> z;
  int w = 0, h = 0;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len = Get32(&file[at]);
    if (at + 12 + len > file.size()) {
      return false;
    }
    const uint8_t* type = &file[at + 4];
    const uint8_t* data = &file[at + 8];
    if (std::equal(type, type + 4, "IHDR")) {
      w = static_cast<int>(Get32(data));
      h = static_cast<int>(Get32(data + 4));
      if (data[8] != 8 || data[9] != 2 || data[12] != 0) {
        return false;
      }
    } else if (std::equal(type, type + 4, "IDAT")) {
      z.insert(z.end(), data, data + len);
    }
    at += 12 + len;
  }
  if (w <= 0 || h <= 0 || z.size() < 2) {
    return false;
  }
  std::vector<uint8_t> raw;
  for (size_t at = 2; at + 5 <= z.size();) {
    const uint8_t header = z[at];
    if ((header & 6) != 0) {
      return false;  // a compressed block
    }
    const size_t n = z[at + 1] | static_cast<size_t>(z[at + 2]) << 8;
    if (at + 5 + n > z.size()) {
      return false;
    }
    raw.insert(raw.end(), z.begin() + at + 5, z.begin() + at + 5 + n);
    at += 5 + n;
    if (header & 1) {
      break;
    }
  }
  const size_t stride = static_cast<size_t>(w) * 3 + 1;
  if (raw.size() < stride * h) {
    return false;
  }
  rgb->clear();
  for (int y = 0; y < h; y++) {
    if (raw[y * stride] != 0) {
      return false;
    }
    rgb->insert(rgb->end(), raw.begin() + y * stride + 1, raw.begin() + (y + 1) * stride);
  }
  *width = w;
  *height = h;
  return true;
}

}  // namespace png

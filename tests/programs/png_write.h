// png_write.h - writes an RGB or RGBA image as a PNG file with stored (uncompressed) deflate
// blocks, so that no compression library is needed.
// Leaves out: compression, palettes, interlacing.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <vector>

namespace png {

inline uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
  }
  return ~crc;
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) {
    out.push_back(static_cast<uint8_t>(v >> s));
  }
}

inline void Chunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
  Put32(file, static_cast<uint32_t>(data.size()));
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  Put32(file, Crc(file.data() + start, file.size() - start));
}

// pixels: width * height * channels bytes (3: RGB, 4: RGBA), top row first. false when the
// file cannot be written.
inline bool Write(const char* path, int width, int height, const uint8_t* pixels, int channels) {
  const size_t row = static_cast<size_t>(width) * channels;
  std::vector<uint8_t> raw;  // filter byte 0 before every row
  for (int y = 0; y < height; y++) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels + y * row, pixels + (y + 1) * row);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  constexpr size_t kBlock = 65535;
  for (size_t at = 0; at < raw.size() || at == 0; at += kBlock) {
    const size_t n = raw.size() - at < kBlock ? raw.size() - at : kBlock;
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    if (n == 0) {
      break;
    }
  }
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  const uint8_t colourType = channels == 4 ? 6 : 2;  // 8-bit RGBA or RGB
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", z);
  Chunk(file, "IEND", {});
  FILE* f = fopen(path, "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  return fclose(f) == 0 && ok;
}

inline bool WriteRgb(const char* path, int width, int height, const uint8_t* rgb) {
  return Write(path, width, height, rgb, 3);
}

}  // namespace png

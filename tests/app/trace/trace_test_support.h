// trace_test_support.h - frames for the trace tests and their one-line description, the form
// tests/tools/trace_read.py prints for what python-can reads, so that both readings compare.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/can/can_frame.h"

// A fresh folder under /tmp, removed with what it holds at the end of its scope.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/torvik_traceXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const char* name) const { return path + "/" + name; }
};

// A classic 11-bit frame: code is the length code (above 8: 8 bytes with that code), for a
// remote frame the length asked for.
inline CanFrame ClassicFrame(uint64_t timeUs, uint32_t id, bool remote, uint8_t code, std::vector<uint8_t> data = {},
                             uint8_t dir = CAN_DIR_RX, uint16_t port = 1) {
  CanFrame f{};
  f.frame.timeUs = timeUs;
  f.frame.id = id;
  f.frame.flags = remote ? ADS841_FRAME_REMOTE : 0;
  f.frame.len = code < 8 ? code : 8;
  if (code > 8) f.frame.len8Dlc = code;
  for (size_t i = 0; i < data.size() && i < 8; ++i) f.frame.data[i] = data[i];
  f.port = port;
  f.dir = dir;
  return f;
}

// Any kind: flags ADS841_FRAME_*, len the data bytes (or the length asked for).
inline CanFrame KindFrame(uint64_t timeUs, uint32_t id, uint8_t flags, std::vector<uint8_t> data, uint8_t dir = CAN_DIR_RX,
                          uint16_t port = 1) {
  CanFrame f{};
  f.frame.timeUs = timeUs;
  f.frame.id = id;
  f.frame.flags = flags;
  f.frame.len = uint8_t(data.size());
  for (size_t i = 0; i < data.size() && i < ADS841_FRAME_DATA_MAX; ++i) f.frame.data[i] = data[i];
  f.port = port;
  f.dir = dir;
  return f;
}

// "TIME ID KIND DATA DIR": ID 3 hex digits, or 8 and "x" for a 29-bit one; KIND d and the length
// code, r and the length asked for, or f, the length and B (BRS), E (ESI); DATA 8 bytes in hex
// (zero-filled) for a classic frame, the FD frame's bytes ("-" for none). An error frame is
// "TIME ERROR": python-can keeps neither its classes nor its direction.
inline std::string TraceFrameText(const CanFrame& c) {
  const Ads841Frame& f = c.frame;
  char text[256];
  if (f.flags & ADS841_FRAME_ERROR) {
    snprintf(text, sizeof text, "%llu ERROR", (unsigned long long)f.timeUs);
    return text;
  }
  char id[16], kind[16];
  snprintf(id, sizeof id, f.flags & ADS841_FRAME_EXTENDED ? "%08Xx" : "%03X", unsigned(f.id));
  std::string data;
  const bool fd = f.flags & ADS841_FRAME_FD;
  if (fd)
    snprintf(kind, sizeof kind, "f%u%s%s", unsigned(f.len), f.flags & ADS841_FRAME_BRS ? "B" : "",
             f.flags & ADS841_FRAME_ESI ? "E" : "");
  else
    snprintf(kind, sizeof kind, "%c%u", f.flags & ADS841_FRAME_REMOTE ? 'r' : 'd',
             unsigned(f.len == 8 && f.len8Dlc > 8 ? f.len8Dlc : f.len));
  const int bytes = fd ? f.len : 8;
  for (int i = 0; i < bytes; ++i) {
    char b[3];
    snprintf(b, sizeof b, "%02X", (f.flags & ADS841_FRAME_REMOTE) ? 0 : f.data[i]);
    data += b;
  }
  if (data.empty()) data = "-";
  snprintf(text, sizeof text, "%llu %s %s %s %s", (unsigned long long)f.timeUs, id, kind, data.c_str(),
           c.dir == CAN_DIR_TX ? "Tx" : "Rx");
  return text;
}

// One frame of each kind but the classic 11-bit one, from t0 on: 29-bit data and remote, FD
// with BRS, with ESI (64 bytes, sent) and with no data, an error frame (bus error: the class
// python-can takes for one).
inline std::vector<CanFrame> TraceKindFrames(uint64_t t0) {
  std::vector<uint8_t> bytes64(64), bytes12(12);
  for (size_t i = 0; i < bytes64.size(); ++i) bytes64[i] = uint8_t(i * 7 + 1);
  for (size_t i = 0; i < bytes12.size(); ++i) bytes12[i] = uint8_t(0xF0 - i);
  CanFrame remote = KindFrame(t0 + 20, 0x1ABCDEF, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, {});
  remote.frame.len = 4;
  std::vector<uint8_t> errorData = {0, 0, 0x08, 0, 0, 0, 0x60, 0x02};
  return {
      KindFrame(t0 + 10, 0x12345678, ADS841_FRAME_EXTENDED, {0xDE, 0xAD}),
      remote,
      KindFrame(t0 + 30, 0x123, ADS841_FRAME_FD | ADS841_FRAME_BRS, bytes12),
      KindFrame(t0 + 40, 0x1FFFFFFF, ADS841_FRAME_FD | ADS841_FRAME_EXTENDED | ADS841_FRAME_ESI, bytes64, CAN_DIR_TX, 2),
      KindFrame(t0 + 50, 0x7FF, ADS841_FRAME_FD, {}),
      KindFrame(t0 + 60, 0x80, ADS841_FRAME_ERROR, errorData),
  };
}

// time_text.cpp - reading and writing the time text.

#include "Common/clib/time_text.h"

#include <ctype.h>
#include <stdio.h>

namespace {

constexpr int kMaxFields = 4;
constexpr uint32_t kMaxUnit = 59;
constexpr uint32_t kMaxMilliseconds = 999;
constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kMsPerMinute = 60 * kMsPerSecond;
constexpr uint32_t kMsPerHour = 60 * kMsPerMinute;
// Any field value above this is capped anyway; stop growing there so long digit runs never
// overflow.
constexpr uint32_t kFieldCeiling = 1000000;

const char* SkipSpace(const char* p) {
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int TimeTextParse(const char* text, uint32_t* ms) {
  if (!text) return 0;
  uint32_t fields[kMaxFields];
  int count = 0;
  const char* p = text;
  while (count < kMaxFields) {
    p = SkipSpace(p);
    if (*p == '+' || *p == '-') p = SkipSpace(p + 1);
    if (*p == ':') {
      fields[count++] = 0;
      ++p;
      continue;
    }
    if (!IsDigit(*p)) break;
    uint32_t value = 0;
    for (; IsDigit(*p); ++p) {
      if (value < kFieldCeiling) value = value * 10 + uint32_t(*p - '0');
    }
    fields[count++] = value;
    p = SkipSpace(p);
    if (*p != ':') break;
    ++p;
  }
  if (count == 0) return 0;

  // Right-aligned: the last field read is the milliseconds.
  uint32_t units[kMaxFields] = {0, 0, 0, 0};  // hours, minutes, seconds, milliseconds
  for (int i = 0; i < count; ++i) units[kMaxFields - count + i] = fields[i];
  for (int i = 0; i < kMaxFields - 1; ++i) {
    if (units[i] > kMaxUnit) units[i] = kMaxUnit;
  }
  if (units[3] > kMaxMilliseconds) units[3] = kMaxMilliseconds;
  if (ms) {
    *ms = units[0] * kMsPerHour + units[1] * kMsPerMinute + units[2] * kMsPerSecond + units[3];
  }
  return 1;
}

char* TimeTextFormat(uint32_t ms, char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  snprintf(buffer, size, "%.2d:%.2d:%.2d:%.3d", int(ms / kMsPerHour), int(ms / kMsPerMinute % 60),
           int(ms / kMsPerSecond % 60), int(ms % kMsPerSecond));
  return buffer;
}

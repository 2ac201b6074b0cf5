// text_helpers.cpp - plain 8-bit text helpers: list lookup, printable runs, word steps.

#include "Common/clib/text_helpers.h"

#include <string.h>
#include <strings.h>

namespace {

constexpr int kListMaxEntries = 100;
constexpr char kBlank = ' ';
constexpr char kTab = '\t';

bool IsDelimiter(char c, const char* delimiters) {
  return c != '\0' && delimiters && strchr(delimiters, c) != nullptr;
}

// A word character: neither a delimiter nor a blank.
bool IsOther(char c, const char* delimiters) {
  return c != '\0' && c != kBlank && !IsDelimiter(c, delimiters);
}

bool IsPrintable(unsigned char c) { return c == kTab || (c >= 0x20 && c != 0x7F); }

}  // namespace

int TextInList(const char* text, const char* list, int n) {
  if (!text || !list) return -1;
  const char* entry = list;
  for (int i = 0; i < kListMaxEntries && *entry; ++i) {
    if (strncasecmp(text, entry, n > 0 ? size_t(n) : 0) == 0) return 0;
    entry += strlen(entry) + 1;
  }
  return -1;
}

int TextPrintableLength(const char* text) {
  if (!text) return 0;
  int length = 0;
  while (IsPrintable(static_cast<unsigned char>(text[length]))) ++length;
  return length;
}

void TextTabsToSpaces(char* text) {
  if (!text) return;
  for (; *text; ++text) {
    if (*text == kTab) *text = kBlank;
  }
}

int TextWordRight(const char* text, const char* delimiters) {
  if (!text || !*text) return 0;
  int step = 0;
  if (IsDelimiter(text[0], delimiters)) {
    while (IsDelimiter(text[step], delimiters)) ++step;
    return step;
  }
  while (IsOther(text[step], delimiters)) ++step;
  while (text[step] == kBlank) ++step;
  return step;
}

int TextWordLeft(const char* position, int before, const char* delimiters) {
  if (!position || before <= 0) return 0;
  int step = 0;
  while (step < before && position[-1 - step] == kBlank) ++step;
  if (step == before) return step;
  bool (*same)(char, const char*) =
      IsDelimiter(position[-1 - step], delimiters) ? IsDelimiter : IsOther;
  while (step < before && same(position[-1 - step], delimiters)) ++step;
  return step;
}

int TextWordStart(const char* position, int before, const char* delimiters) {
  if (!position || before <= 0) return 0;
  if (*position && IsDelimiter(position[0], delimiters) != IsDelimiter(position[-1], delimiters)) {
    return 0;
  }
  return TextWordLeft(position, before, delimiters);
}

// wide.cpp - code page 1251 to UTF-16 and back (wide.h).
#include "plat/win32/wide.h"

#include <stdint.h>

#include "plat/cp1251.h"

std::wstring WideFromCp1251(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  // Through uint8_t because char may be signed: byte 0xC0 would otherwise arrive as -64.
  for (char c : text) out += static_cast<wchar_t>(Cp1251ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Cp1251FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = static_cast<uint16_t>(text[i]);
    // D83D DE00 thus yields a single '?', not two.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) ++i;  // a pair: one character
    const uint8_t byte = unit >= 0xD800 && unit <= 0xDFFF ? 0 : Cp1251FromUnicode(unit);
    // A zero byte means no 1251 equivalent, so a real NUL is tested first and kept.
    out += unit == 0 ? '\0' : byte ? static_cast<char>(byte) : '?';
  }
  return out;
}

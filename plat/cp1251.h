// cp1251.h - conversion between the program's 8-bit text (code page 1251) and UTF-8 / Unicode,
// for the X server's text (titles, clipboard, key symbols).
// Leaves out: code points without a 1251 byte become '?'.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

// Unicode code point of a 1251 byte (0x98, the one unassigned byte, maps to U+FFFD).
uint32_t Cp1251ToUnicode(uint8_t byte);
// 1251 byte of a code point, or 0 when the code page has none (U+0000 maps to 0 as well).
uint8_t Cp1251FromUnicode(uint32_t codePoint);
std::string Cp1251ToUtf8(std::string_view text);
// Malformed UTF-8 sequences and code points outside the code page become '?'.
std::string Cp1251FromUtf8(std::string_view text);
// ISO 8859-1 (the X STRING target) to 1251 and back.
std::string Cp1251FromLatin1(std::string_view text);
std::string Cp1251ToLatin1(std::string_view text);

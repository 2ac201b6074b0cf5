// wide.h - the program's 8-bit text (code page 1251) to the system's UTF-16 and back, through
// the layer's own code page table (cp1251.h), whatever ANSI code page the system is set to.
#pragma once

#include <string>
#include <string_view>

std::wstring WideFromCp1251(std::string_view text);
// Characters without a 1251 byte become '?'.
std::string Cp1251FromWide(std::wstring_view text);

// dbc_value_text.cpp - DbcValueText.
#include "app/dbc/dbc_value_text.h"

#include <math.h>

#include <charconv>
#include <string_view>

size_t DbcValueText(const DbcSignal& s, uint64_t raw, double value, char* text) {
  char* end = text + kDbcValueTextRoom - 3;  // room for the ".0"
  std::to_chars_result r;
  const bool isFloat = s.valueType != DBC_INTEGER;
  if (!isfinite(value))
    r = std::to_chars(text, end, value);
  else if (!isFloat && s.factor == 1 && s.offset == 0)
    r = s.isSigned ? std::to_chars(text, end, (int64_t)raw) : std::to_chars(text, end, raw);
  else if (!isFloat && value == trunc(value) && fabs(value) < 0x1p63)
    r = std::to_chars(text, end, (int64_t)value);
  else
    r = std::to_chars(text, end, value);
  size_t n = size_t(r.ptr - text);
  if (isFloat && isfinite(value) && std::string_view(text, n).find_first_of(".e") == std::string_view::npos) {
    text[n++] = '.';
    text[n++] = '0';
  }
  return n;
}

// locale.h - MinGW's <locale.h> with the POSIX locale objects that number parsing uses
// (newlocale, strtod_l) over the C runtime's own (_create_locale, _strtod_l).
#pragma once

#include_next <locale.h>
#include <stdlib.h>

typedef _locale_t locale_t;
#ifndef LC_ALL_MASK
#define LC_ALL_MASK LC_ALL
#endif

inline locale_t newlocale(int category, const char* name, locale_t) { return _create_locale(category, name); }
inline double strtod_l(const char* text, char** end, locale_t locale) { return _strtod_l(text, end, locale); }

// uselocale: the program never changes the C runtime's locale, which stays "C" on Windows, so a
// switch to the "C" locale for a formatting call has nothing to do.
inline locale_t uselocale(locale_t) { return nullptr; }

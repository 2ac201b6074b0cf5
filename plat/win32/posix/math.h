// math.h - MinGW's <math.h> with the Bessel functions of the C runtime, which it declares only
// outside strict standard mode (the build's -std=c++20).
#pragma once

#include_next <math.h>

#if defined(__STRICT_ANSI__)
extern "C" {
__declspec(dllimport) double __cdecl j0(double);
__declspec(dllimport) double __cdecl j1(double);
__declspec(dllimport) double __cdecl y0(double);
__declspec(dllimport) double __cdecl y1(double);
}
#endif

// string.h - MinGW's <string.h> with strerrordesc_np (the C runtime's strerror, whose texts are
// fixed per number as well).
#pragma once

#include_next <string.h>

inline const char* strerrordesc_np(int error) { return strerror(error); }

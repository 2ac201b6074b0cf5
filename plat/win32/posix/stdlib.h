// stdlib.h - MinGW's <stdlib.h> with mkstemps (plat/win32/clib_sys.cpp).
#pragma once

#include_next <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif
// A new file from pattern, whose six 'X' before its last suffixLength characters are made unique;
// the descriptor (read and write, binary, not inherited), or -1 with errno.
int mkstemps(char* pattern, int suffixLength);
#ifdef __cplusplus
}
#endif

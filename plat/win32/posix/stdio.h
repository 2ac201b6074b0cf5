// stdio.h - MinGW's <stdio.h> with getc_unlocked (the C runtime's _getc_nolock).
#pragma once

#include_next <stdio.h>

#ifndef getc_unlocked
#define getc_unlocked _getc_nolock
#endif

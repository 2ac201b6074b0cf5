// fcntl.h - MinGW's <fcntl.h> with the POSIX open flags that Windows has no use for: files are
// never inherited by the programs this one starts (the C runtime opens them so), an open never
// waits for the other end of a FIFO or makes a terminal the controlling one, and there are no
// links to refuse. Files open in binary mode (plat/win32/clib_sys.cpp).
#pragma once

#include_next <fcntl.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif

// Descriptor flags: none of the above is kept, so there is nothing to read or change.
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
inline int fcntl(int, int, ...) { return 0; }
#endif

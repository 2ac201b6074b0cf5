// plat_sys.h - the system calls of the platform layer that can fail, routed through a table.
//
// Tests replace entries to make a call fail as the system would (a read-only runtime
// directory, a full disk, no file descriptors left); PlatSysRestore puts the real calls back.
// The program never changes the table.
#pragma once

#include <sys/types.h>

struct PlatSysCalls {
  int (*open)(const char* path, int flags, mode_t mode);  // open(2)
  int (*flock)(int fd, int operation);                    // flock(2)
  int (*eventfd)(unsigned initval, int flags);            // eventfd(2)
};

extern PlatSysCalls platSys;
extern const PlatSysCalls kPlatSysDefault;  // the real calls

void PlatSysRestore();  // platSys = kPlatSysDefault

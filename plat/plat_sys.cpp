// plat_sys.cpp - the real system calls behind the plat_sys table.
#include "plat/plat_sys.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>

namespace {

int SysOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
int SysFlock(int fd, int operation) { return flock(fd, operation); }
int SysEventfd(unsigned initval, int flags) { return eventfd(initval, flags); }

}  // namespace

const PlatSysCalls kPlatSysDefault = {.open = SysOpen, .flock = SysFlock, .eventfd = SysEventfd};
PlatSysCalls platSys = kPlatSysDefault;

void PlatSysRestore() { platSys = kPlatSysDefault; }

// plat_sys.cpp - the real system calls behind the plat_sys table.
#include "plat/plat_sys.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>

namespace {

int SysOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
int SysFlock(int fd, int operation) { return flock(fd, operation); }
int SysEventfd(unsigned initval, int flags) { return eventfd(initval, flags); }

constexpr PlatSysCalls kRealCalls = {SysOpen, SysFlock, SysEventfd};

}  // namespace

PlatSysCalls platSys = kRealCalls;

void PlatSysRestore() { platSys = kRealCalls; }

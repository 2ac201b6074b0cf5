// instance_lock.h - the single-instance rule: one running monitor per program file and user.
//
// The lock is an flock() on a file under $XDG_RUNTIME_DIR (else /tmp) whose name is made from
// the executable's real path, so copies of the program in other places run side by side. The
// kernel drops the lock with the process, so a crashed instance leaves nothing stale behind.
// The file itself stays; it carries no state.
#pragma once

enum : int {
  PLAT_INSTANCE_ERROR = -1,  // the lock file could not be opened or locked (platInstanceLockError)
  PLAT_INSTANCE_OTHER = 0,   // another process holds the lock
  PLAT_INSTANCE_FIRST = 1,   // this process holds the lock now
};

// Takes the lock without waiting. Taking it again while held gives PLAT_INSTANCE_FIRST.
int platInstanceLockTake();

// After PLAT_INSTANCE_ERROR: the lock file and the system's reason, for the user.
const char* platInstanceLockError();

// Gives the lock up (nothing when not held).
void platInstanceLockRelease();

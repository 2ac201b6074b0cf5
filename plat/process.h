// process.h - starting another program detached: the caller does not wait for it and it is
// not left behind as a zombie when it ends.
#pragma once

// Starts argv[0] (searched in PATH) with the arguments argv (null-terminated) in the current
// directory. 1 when the program was started; 0 when it could not be (not found, not
// executable, no process).
int platSpawnDetached(const char* const argv[]);

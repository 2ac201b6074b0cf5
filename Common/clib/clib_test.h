// clib_test.h - test-only controls of the common library's process-wide state.
//
// Tests include this to start every case from the state of a fresh process; the program never
// calls these.
#pragma once

#include <stdint.h>

// Closes the log stream, forgets the sink opener and the initialised flag, restores the report
// budget (100), clears the errors-reported flag and puts back the library's own message hook,
// the default system message box, the real build flavour and the real system calls.
void ClibTestReset();

// Pretends the library was built in another flavour (bit 30 debug, bit 29 multithreaded
// run-time, bit 31 wide characters), so that ClibInit's flavour check can be exercised.
void ClibTestSetBuildFlavour(uint32_t flavour);

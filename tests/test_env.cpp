// Linked into every test program: a message box in a test writes to standard error and returns
// its default answer instead of waiting for a click (a test that wants the dialog sets
// TORVIK_MSGBOX itself before the box opens).
#include <stdlib.h>

namespace {
const int kMessageBoxToStderr = setenv("TORVIK_MSGBOX", "stderr", 0);
}

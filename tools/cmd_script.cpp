// torvikctl script: not built yet.
#include <stdio.h>

#include "tools/commands.h"

int CtlRun_script(int, char**) {
  fprintf(stderr, "torvikctl: 'script' is not available yet\n");
  return 1;
}

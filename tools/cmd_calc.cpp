// torvikctl calc: not built yet.
#include <stdio.h>

#include "tools/commands.h"

int CtlRun_calc(int, char**) {
  fprintf(stderr, "torvikctl: 'calc' is not available yet\n");
  return 1;
}

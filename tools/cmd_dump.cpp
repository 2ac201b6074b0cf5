// torvikctl dump: not built yet.
#include <stdio.h>

#include "tools/commands.h"

int CtlRun_dump(int, char**) {
  fprintf(stderr, "torvikctl: 'dump' is not available yet\n");
  return 1;
}

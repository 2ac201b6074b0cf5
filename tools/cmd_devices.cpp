// torvikctl devices: not built yet.
#include <stdio.h>

#include "tools/commands.h"

int CtlRun_devices(int, char**) {
  fprintf(stderr, "torvikctl: 'devices' is not available yet\n");
  return 1;
}

// torvikctl send: not built yet.
#include <stdio.h>

#include "tools/commands.h"

int CtlRun_send(int, char**) {
  fprintf(stderr, "torvikctl: 'send' is not available yet\n");
  return 1;
}

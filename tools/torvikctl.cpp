// torvikctl - command-line companion of the monitor, over the same code.
#include <stdio.h>
#include <string.h>

#include "tools/commands.h"

static const CtlCommand kCommands[] = {
    {"devices", "", CtlRun_devices},
    {"dump", "[--port N] [--count K] [--seconds S]", CtlRun_dump},
    {"send", "FILE [--port N]", CtlRun_send},
    {"script", "check|fmt FILE", CtlRun_script},
    {"calc", "EXPR", CtlRun_calc},
    {nullptr, nullptr, nullptr},
};

static int Usage() {
  fprintf(stderr, "usage: torvikctl COMMAND [ARGS]\n");
  for (const CtlCommand* c = kCommands; c->name; ++c) fprintf(stderr, "  torvikctl %s %s\n", c->name, c->usage);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const CtlCommand* c = kCommands; c->name; ++c)
    if (strcmp(c->name, argv[1]) == 0) return c->run(argc - 2, argv + 2);
  return Usage();
}

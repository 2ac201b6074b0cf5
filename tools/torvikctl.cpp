// torvikctl - command-line companion of the monitor, over the same code.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "plat/stop_signals.h"
#include "tools/commands.h"

static const CtlCommand kCommands[] = {
    {"devices", "", CtlRun_devices},
    {"dump", "[--port N] [--count K] [--seconds S] [--output FILE [--format log|asc]] [--interface NAME]", CtlRun_dump},
    {"ids", "[--port N] [--seconds S] [--expect FILE] [--interval I]", CtlRun_ids},
    {"send", "FILE [--port N]", CtlRun_send},
    {"replay", "FILE [--port N] [--loop N] [--speed X] [--channel NAME|NUMBER] [--max-gap S]", CtlRun_replay},
    {"decode", "--dbc FILE [--json] [TRACE | -]", CtlRun_decode},
    {"capture", "[--port N] --trigger EXPR --pre N --post M --output FILE [--count K] [--dbc FILE] [--seconds S]", CtlRun_capture},
    {"script", "check|fmt FILE", CtlRun_script},
    {"calc", "EXPR", CtlRun_calc},
    {nullptr, nullptr, nullptr},
};

static int Usage() {
  fprintf(stderr, "usage: torvikctl COMMAND [ARGS]\n");
  for (const CtlCommand* c = kCommands; c->name; ++c) fprintf(stderr, "  torvikctl %s %s\n", c->name, c->usage);
  return 2;
}

// A command's output that did not reach standard output (a full disk, a closed pipe,
// /dev/full) is a failure, whatever the command itself concluded.
static int FinishOutput(int rc) {
  if (fflush(stdout) == 0 && !ferror(stdout)) return rc;
  fprintf(stderr, "torvikctl: cannot write standard output: %s\n", strerror(errno));
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // A closed pipe then shows as a failed write (EPIPE) rather than killing the program silently.
  platIgnoreBrokenPipe();
  for (const CtlCommand* c = kCommands; c->name; ++c)
    if (strcmp(c->name, argv[1]) == 0) return FinishOutput(c->run(argc - 2, argv + 2));
  return Usage();
}

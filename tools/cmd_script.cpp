// torvikctl script check|fmt FILE: reads a script file as the monitor does, into a port object
// that is never opened.
//   check  prints the reader's "$" messages and the number of lines loaded; exit 0 when the
//          file loaded without a message, 1 when it gave messages or loaded nothing
//   fmt    prints the loaded list and settings as the writer saves them (with "\n" line ends;
//          files get CR LF); the reader's messages go to standard error; exit 1 when nothing
//          loaded
// The messages are taken from a private log file, so no program log is written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "Common/clib/common_lib.h"
#include "app/can/port.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"
#include "tools/commands.h"

static char gScriptLogPath[] = "/tmp/torvikctl_script_XXXXXX";

static FILE* ScriptLogOpen() { return fopen(gScriptLogPath, "w"); }

static int Usage() {
  fprintf(stderr, "usage: torvikctl script check|fmt FILE\n");
  return 2;
}

// Prints the "$" lines of the captured log to out; returns how many there were.
static int PrintMessages(FILE* out) {
  FILE* log = fopen(gScriptLogPath, "r");
  if (!log) return 0;
  int count = 0;
  char line[4096];
  while (fgets(line, sizeof line, log)) {
    if (line[0] != '$') continue;
    fputs(line, out);
    ++count;
  }
  fclose(log);
  return count;
}

int CtlRun_script(int argc, char** argv) {
  if (argc != 2) return Usage();
  bool check = strcmp(argv[0], "check") == 0;
  if (!check && strcmp(argv[0], "fmt") != 0) return Usage();
  const char* path = argv[1];

  int fd = mkstemp(gScriptLogPath);
  if (fd < 0) {
    perror("torvikctl: temporary log");
    return 1;
  }
  close(fd);
  ClibInit(ScriptLogOpen);

  SendList* list = new SendList{};
  SendListInit(list);
  int loaded = ScriptRead(path, list);
  int messages = PrintMessages(check ? stdout : stderr);
  int rc;
  if (check) {
    std::lock_guard<std::recursive_mutex> guard(list->lock);
    printf("%d items loaded\n", loaded ? list->liveCount : 0);
    rc = loaded && !messages ? 0 : 1;
  } else {
    rc = loaded && ScriptWriteStream(stdout, list, "\n") ? 0 : 1;
  }
  if (!loaded) fprintf(stderr, "torvikctl: %s: nothing loaded\n", path);
  SendListDestroy(list);
  delete list;
  LogMessage(nullptr);
  unlink(gScriptLogPath);
  return rc;
}

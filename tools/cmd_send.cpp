// torvikctl send FILE [--port N]: loads a script file into card port N (default 2, the sender
// window's port) with the file's settings, runs its list once as "Send" does, and prints
// "sent S failed F": S the frames the card acknowledged in all passes of the run, F the engine's
// failed sends.
//
// Passes: the list runs once from its first to its last line; a block "LOOP N" ... "END" runs
// its lines N + 1 times within that pass (a bare "LOOP" 4294967296 times). With the setting
// LOOP=T the whole list starts again after its last line, pass after pass, until SIGINT or
// SIGTERM ends the run. A signal that ends a run is reported on standard error with the counts
// so far.
//
// Only the sender's port is opened: its frames are acknowledged by whoever listens on the same
// simulated bus in any process (the monitor, "torvikctl dump"); with nobody listening every send
// fails, as on a real bus.
// Exit: 0 when every send succeeded and the run ended by itself (or a looping list was ended by
// a signal), 1 on failures, when the run was interrupted before its end, or when nothing could
// be run, 2 usage. The program log (torvikctl.log in the current directory) has the details;
// the script's own messages are shown by "torvikctl script check FILE".
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/clib/common_lib.h"
#include "ads841/ads841_ext.h"
#include "app/can/port.h"
#include "app/core/log_file.h"
#include "app/send/script_file.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"
#include "tools/commands.h"
#include "tools/ctl_port.h"
#include "plat/stop_signals.h"

constexpr uint32_t kSendDefaultPort = 2;
constexpr long kSendTickNs = 10 * 1000 * 1000;

static int Usage() {
  fprintf(stderr, "usage: torvikctl send FILE [--port N]\n");
  return 2;
}

static bool ParseOptions(int argc, char** argv, const char** file, uint32_t* cardPort) {
  *file = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "--port") == 0) {
      if (++i >= argc) return false;
      char* end;
      unsigned long value = strtoul(argv[i], &end, 10);
      if (!argv[i][0] || *end || value > 0xFFFF) return false;
      *cardPort = uint32_t(value);
    } else if (!*file) {
      *file = argv[i];
    } else {
      return false;
    }
  }
  return *file != nullptr;
}

static const char* StartFailure(int result) {
  switch (result) {
    case SEND_START_EMPTY: return "message (empty)";
    case SEND_START_NOT_ACTIVE: return "message (port not init)";
    default: return "message (create thrd error)";
  }
}

// Waits for the end of the run; a stop signal ends it first. Returns that signal, or 0 when the
// run ended by itself.
static int WaitRunEnd(SendList* list) {
  const timespec tick = {0, kSendTickNs};
  int stoppedBy = 0;
  while (SendListRunActive(list)) {
    if (int sig = platStopSignalWait(kSendTickNs / 1000000)) {
      stoppedBy = sig;
      SendRequestStop(list, SEND_STOP);
    }
  }
  while (list->threadsAlive.load() > 0) nanosleep(&tick, nullptr);
  return stoppedBy;
}

// Frames the card acknowledged for the port in the whole run (the port was opened for it), else
// the engine's count of the last pass when the library has no counters.
static uint64_t SentInAllPasses(CanPort* port, SendList* list, bool* allPasses) {
  Ads841PortCounters c{};
  *allPasses = Ads841ExtPortCounters(uint16_t(port->cardPort & 0xFFFF), &c);
  return *allPasses ? c.sent : list->passSent.load();
}

int CtlRun_send(int argc, char** argv) {
  const char* file;
  uint32_t cardPort = kSendDefaultPort;
  if (!ParseOptions(argc, argv, &file, &cardPort)) return Usage();
  platStopSignalsBlock();

  ClibInit(LogFileOpen);
  CanPort* sender = CtlOpenCardPort(cardPort);  // says why when the port does not open
  if (!sender) {
    LogMessage(nullptr);
    return 1;
  }
  // The port's send list, bound to it: closing the port stops a run that is still going.
  SendList* list = new SendList{};
  SendListInit(list);
  SendListBindPort(list, sender);
  int rc = 1;
  if (!ScriptRead(file, list)) {
    fprintf(stderr, "torvikctl: %s: nothing loaded (see torvikctl script check)\n", file);
  } else {
    int started = SendStart(list, CanPortSendTarget(sender));
    if (started != SEND_START_OK) {
      fprintf(stderr, "torvikctl: card port %u: %s\n", unsigned(cardPort), StartFailure(started));
    } else {
      int stoppedBy = WaitRunEnd(list);
      bool allPasses = false;
      uint64_t sent = SentInAllPasses(sender, list, &allPasses);
      uint64_t failed = list->errorCount.load();
      bool looping = list->loop.load() != 0;
      if (stoppedBy)
        fprintf(stderr, "torvikctl: send interrupted by %s: %llu frames sent%s\n", platSignalName(stoppedBy),
                (unsigned long long)sent, allPasses ? " in all passes" : " in the last pass");
      printf("sent %llu failed %llu\n", (unsigned long long)sent, (unsigned long long)failed);
      fflush(stdout);
      CtlReportBusState((uint16_t)sender->cardPort);
      rc = failed || (stoppedBy && !looping) ? 1 : 0;
    }
  }
  CtlCloseCardPort(sender);
  SendListDestroy(list);
  delete list;
  LogMessage(nullptr);
  return rc;
}

// torvikctl send FILE [--port N]: loads a script file into card port N (default 2, the sender
// window's port) with the file's settings, runs its list once as "Send" does, and prints
// "sent S failed F" (the engine's counts of the run; for a looping list, S counts the last
// pass as the sender window shows it). A looping list runs until SIGINT or SIGTERM.
//
// A simulated bus acknowledges a send only when another active port with the same timing is on
// it, so every other registered port is opened as a listener (default settings) for the run.
// Exit: 0 when every send succeeded, 1 on failures or when nothing could be run, 2 usage. The
// program log (torvikctl.log in the current directory) has the details; the script's own
// messages are shown by "torvikctl script check FILE".
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "Common/clib/common_lib.h"
#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/core/log_file.h"
#include "app/send/script_file.h"
#include "app/send/send_engine.h"
#include "tools/commands.h"
#include "tools/stop_signals.h"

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

// Waits for the end of the run; a stop signal ends it first.
static void WaitRunEnd(CanPort* port, const sigset_t& stopSignals) {
  const timespec tick = {0, kSendTickNs};
  while (SendListRunActive(&port->send)) {
    if (StopSignalWait(stopSignals, kSendTickNs / 1000000)) SendRequestStop(&port->send, SEND_STOP);
  }
  while (port->send.threadsAlive.load() > 0) nanosleep(&tick, nullptr);
}

int CtlRun_send(int argc, char** argv) {
  const char* file;
  uint32_t cardPort = kSendDefaultPort;
  if (!ParseOptions(argc, argv, &file, &cardPort)) return Usage();
  const sigset_t stopSignals = StopSignalsBlock();

  ClibInit(LogFileOpen);
  CanDeviceList devices{};
  __CanDeviceEnum(&devices);
  CanPort* sender = nullptr;
  std::vector<CanPort*> ports;
  for (int i = 0; i < devices.count; ++i) {
    CanPort* port = new CanPort{};
    CanPortInit(port, devices.entries[i].deviceNumber);
    ports.push_back(port);
    if ((devices.entries[i].portNumber & 0xFFFF) == cardPort) sender = port;
  }
  CanDeviceListClear(&devices);

  int rc = 1;
  if (!sender) {
    fprintf(stderr, "torvikctl: no device serves card port %u (see %s)\n", unsigned(cardPort), LogFileName());
  } else if (!ScriptRead(file, &sender->send)) {
    fprintf(stderr, "torvikctl: %s: nothing loaded (see torvikctl script check)\n", file);
  } else {
    int started = SendStart(&sender->send, CanPortSendTarget(sender));
    if (started != SEND_START_OK) {
      fprintf(stderr, "torvikctl: card port %u: %s\n", unsigned(cardPort), StartFailure(started));
    } else {
      WaitRunEnd(sender, stopSignals);
      uint64_t failed = sender->send.errorCount.load();
      printf("sent %llu failed %llu\n", (unsigned long long)sender->send.passSent.load(), (unsigned long long)failed);
      rc = failed ? 1 : 0;
    }
  }
  for (CanPort* port : ports) {
    CanPortDestroy(port);
    delete port;
  }
  LogMessage(nullptr);
  return rc;
}

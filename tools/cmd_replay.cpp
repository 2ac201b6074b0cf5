// torvikctl replay FILE [--port N] [--loop N] [--speed X] [--channel NAME|NUMBER] [--max-gap S]:
// sends a trace file (.log or .asc) on card port N (default 2, the sender window's port) with
// the gaps between its frames, divided by X (default 1), and prints "sent S failed F". The file
// runs N times (default 1; 0 repeats it until SIGINT or SIGTERM). Lines the reader cannot take
// are named on standard error with their numbers (and in the program log), and frames the port
// cannot carry (error frames, FD frames on a classic port, every kind but classic 11-bit frames
// with a card library without the frame call; symbolic identifiers) are skipped and counted
// there in one line; neither is ever sent.
//
// One channel of the trace is sent (its interface in .log, its channel number in .asc): a trace
// of several channels needs --channel, else the command names them and exits 1 before the port
// opens. --max-gap S shortens every longer gap of the trace to S seconds; a wait above 10 s is
// announced on standard error.
//
// Exit as "torvikctl send": 0 when every frame was sent and the run ended by itself (or an
// endless run was ended by a signal), 1 on failed sends, an interrupted run, or a file that
// cannot be read, 2 usage.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "Common/clib/common_lib.h"
#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/core/log_file.h"
#include "app/trace/trace_reader.h"
#include "app/trace/trace_replay.h"
#include "tools/card_report.h"
#include "tools/commands.h"
#include "tools/ctl_port.h"
#include "plat/stop_signals.h"

constexpr uint32_t kReplayDefaultPort = 2;
constexpr double kReplaySpeedMax = 1e6;

struct ReplaySignals {
  int caught;
};

constexpr double kReplayMaxGapMaxS = 1e6;

static int Usage() {
  fprintf(stderr, "usage: torvikctl replay FILE [--port N] [--loop N] [--speed X] [--channel NAME|NUMBER] [--max-gap S]\n");
  return 2;
}

static bool ParseOptions(int argc, char** argv, TraceReplayRun* run, uint32_t* cardPort, const char** channel) {
  run->path = nullptr;
  for (int i = 0; i < argc; ++i) {
    const bool option = strncmp(argv[i], "--", 2) == 0;
    if (!option) {
      if (run->path) return false;
      run->path = argv[i];
      continue;
    }
    if (++i >= argc || !argv[i][0]) return false;
    char* end;
    if (strcmp(argv[i - 1], "--speed") == 0) {
      run->speed = strtod(argv[i], &end);
      if (*end || !(run->speed > 0) || run->speed > kReplaySpeedMax) return false;
      continue;
    }
    if (strcmp(argv[i - 1], "--max-gap") == 0) {
      const double seconds = strtod(argv[i], &end);
      if (*end || !(seconds > 0) || seconds > kReplayMaxGapMaxS) return false;
      run->maxGapUs = uint64_t(seconds * 1e6 + 0.5);
      if (!run->maxGapUs) run->maxGapUs = 1;
      continue;
    }
    if (strcmp(argv[i - 1], "--channel") == 0) {
      *channel = argv[i];
      continue;
    }
    const unsigned long value = strtoul(argv[i], &end, 10);
    if (*end || argv[i][0] == '-') return false;
    if (strcmp(argv[i - 1], "--port") == 0 && value <= 0xFFFF)
      *cardPort = uint32_t(value);
    else if (strcmp(argv[i - 1], "--loop") == 0 && value <= 0xFFFFFFFFul)
      run->passes = uint32_t(value);
    else
      return false;
  }
  return run->path != nullptr;
}

// The channel to send, into name: the one asked for, or none when the trace has one. False
// (said on standard error) when it is not in the trace or the trace has several and none was
// asked for. A file that cannot be read is left to the replay, which names the reason.
static bool ChooseChannel(const char* path, const char* asked, char (&name)[kTraceNameMax]) {
  name[0] = 0;
  std::unique_ptr<TraceReader> reader(new TraceReader);
  TraceChannels channels;
  if (!TraceReaderScanChannels(reader.get(), path, &channels)) return true;
  char names[256];
  TraceChannelsText(channels, names, sizeof names);
  if (asked) {
    const int i = TraceChannelsFind(channels, asked);
    if (i < 0) {
      fprintf(stderr, "torvikctl: trace \"%s\" has no frames of channel %s (its channels: %s)\n", path, asked,
              channels.count ? names : "none");
      return false;
    }
    snprintf(name, sizeof name, "%s", channels.list[i].name);
    return true;
  }
  if (channels.count <= 1 && !channels.more) return true;
  const int sent = TraceChannelsSentOne(channels);
  fprintf(stderr, "torvikctl: trace \"%s\" holds frames of several channels: %s; choose one with --channel%s%s%s\n", path,
          names, sent >= 0 ? " (" : "", sent >= 0 ? channels.list[sent].name : "", sent >= 0 ? " holds the frames sent)" : "");
  return false;
}

static bool StopAsked(void* user, long waitMs) {
  ReplaySignals* s = static_cast<ReplaySignals*>(user);
  if (!s->caught) s->caught = platStopSignalWait(waitMs);
  return s->caught != 0;
}

static void Message(void*, const char* text) {
  fprintf(stderr, "torvikctl: %s\n", text);
  LogMessage("%s", text);
}

int CtlRun_replay(int argc, char** argv) {
  TraceReplayRun run{};
  run.passes = 1;
  run.speed = 1;
  uint32_t cardPort = kReplayDefaultPort;
  const char* asked = nullptr;
  if (!ParseOptions(argc, argv, &run, &cardPort, &asked)) return Usage();
  char channel[kTraceNameMax];
  if (!ChooseChannel(run.path, asked, channel)) return 1;
  run.channel = channel[0] ? channel : nullptr;
  platStopSignalsBlock();
  ReplaySignals signals{0};
  run.stopAsked = StopAsked;
  run.message = Message;
  run.user = &signals;

  ClibInit(LogFileOpen);
  CanDeviceList devices{};
  __CanDeviceEnum(&devices);
  int device = -1;
  for (int i = 0; i < devices.count; ++i)
    if ((devices.entries[i].portNumber & 0xFFFF) == cardPort) device = devices.entries[i].deviceNumber;
  CanDeviceListClear(&devices);

  int rc = 1;
  CanPort* port = new CanPort{};
  if (device < 0) {
    fprintf(stderr, "torvikctl: no device serves card port %u (see %s)\n", unsigned(cardPort), LogFileName());
    CtlReportOpenFailures();
  } else if (!CanPortInit(port, device)) {
    fprintf(stderr, "torvikctl: card port %u does not open (see %s)\n", unsigned(cardPort), LogFileName());
    CtlReportOpenFailures();
  } else {
    run.cardPort = uint16_t(cardPort);
    TraceReplay(&run);
    if (run.stopped)
      fprintf(stderr, "torvikctl: replay interrupted by %s: %llu frames sent\n", platSignalName(signals.caught),
              (unsigned long long)run.sent);
    printf("sent %llu failed %llu\n", (unsigned long long)run.sent, (unsigned long long)run.failed);
    fflush(stdout);
    CtlReportBusState(uint16_t(cardPort));
    rc = run.failed || run.readFailed || (run.stopped && run.passes != 0) ? 1 : 0;
  }
  CanPortDestroy(port);
  delete port;
  LogMessage(nullptr);
  return rc;
}

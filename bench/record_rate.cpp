// bench_record_rate [--seconds S | --minutes M] [--file PATH]: what recording costs the receive
// path at the busiest a 1 Mbit/s bus gets.
//
// Card port 1 of the default registry receives 21,277 frames/s from the bus's generator for S
// seconds (default 20; --minutes 10 for the long run), first without and then with the trace
// recorder writing every frame to PATH (default a .log under /tmp). For each run it prints the
// frames generated, numbered by the receive thread, lost by the card (overruns), written to the
// file and dropped by the recorder, the receive thread's CPU (percent of a core), and the
// resident memory at the start and the end of the run and its largest value sampled each
// second. The file's frames are counted again by reading it back. Printed, never judged.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ads841/ads841_test.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/trace/trace_reader.h"
#include "app/trace/trace_recorder.h"

static const char kBus[] = "bench";
static const uint32_t kRate = 21277;

static double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static double ThreadCpuSeconds(CanPort* port) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(port->receive.thread.native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0)
    return -1;
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static long ResidentKb() {
  FILE* f = fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static uint64_t FramesInFile(const char* path) {
  std::unique_ptr<TraceReader> r(new TraceReader);
  if (!TraceReaderOpen(r.get(), path, TRACE_FORMAT_NONE, nullptr, nullptr)) return 0;
  CanFrame f;
  uint64_t n = 0;
  while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME) ++n;
  TraceReaderClose(r.get());
  return n;
}

static void Run(CanPort* port, TraceRecorder* rec, const char* path, double seconds) {
  if (rec && !TraceRecorderStart(rec, port, {path, TraceFormatOfPath(path), nullptr, nullptr, 0})) {
    fprintf(stderr, "bench_record_rate: %s: %s\n", path, rec->error);
    return;
  }
  CanReceiveStart(port);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Ads841BusCounters bus0{}, bus1{};
  Ads841PortCounters port0{}, port1{};
  ads841TestBusCounters(kBus, &bus0);
  ads841TestPortCounters((uint16_t)port->cardPort, &port0);
  const std::string description = "rate=" + std::to_string(kRate) + ";count=" +
                                  std::to_string((uint64_t)(kRate * seconds)) + ";ids=0x100-0x1FF;data=counter;dlc=8";
  const long rss0 = ResidentKb();
  long rssMax = rss0;
  const double cpu0 = ThreadCpuSeconds(port), t0 = Now();
  const uint32_t numbered0 = port->receive.counter;
  ads841TestGeneratorStart(kBus, description.c_str());
  for (double end = t0 + seconds; Now() < end;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    rssMax = std::max(rssMax, ResidentKb());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ads841TestGeneratorStop(kBus);
  const double cpu1 = ThreadCpuSeconds(port), t1 = Now();
  CanReceiveStop(port);
  ads841TestBusCounters(kBus, &bus1);
  ads841TestPortCounters((uint16_t)port->cardPort, &port1);
  TraceRecordResult result{};
  if (rec) TraceRecorderStop(rec, &result);
  const long rss1 = ResidentKb();
  printf("%-9s %10llu %10u %8llu %10llu %8llu %10llu %8.2f %9ld %9ld %9ld\n", rec ? "recording" : "plain",
         (unsigned long long)(bus1.generated - bus0.generated), port->receive.counter - numbered0,
         (unsigned long long)(port1.overruns - port0.overruns), (unsigned long long)result.written,
         (unsigned long long)result.dropped, rec ? (unsigned long long)FramesInFile(path) : 0ull,
         100.0 * (cpu1 - cpu0) / (t1 - t0), rss0, rss1, rssMax);
  if (rec && result.error[0]) printf("  write failed: %s\n", result.error);
  fflush(stdout);
}

int main(int argc, char** argv) {
  double seconds = 20;
  std::string path = "/tmp/bench_record_rate.log";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && atof(argv[i + 1]) > 0)
      seconds = atof(argv[++i]);
    else if (strcmp(argv[i], "--minutes") == 0 && i + 1 < argc && atof(argv[i + 1]) > 0)
      seconds = 60 * atof(argv[++i]);
    else if (strcmp(argv[i], "--file") == 0 && i + 1 < argc)
      path = argv[++i];
    else {
      fprintf(stderr, "usage: bench_record_rate [--seconds S | --minutes M] [--file PATH]\n");
      return 2;
    }
  }
  printf("command:");
  for (int i = 0; i < argc; ++i) printf(" %s", argv[i]);
  printf("\n");
  CanPort* port = new CanPort{};
  if (!CanPortInit(port, 0)) {
    fprintf(stderr, "bench_record_rate: device 0 of the registry does not open\n");
    return 1;
  }
  printf("%-9s %10s %10s %8s %10s %8s %10s %8s %9s %9s %9s\n", "run", "generated", "numbered", "lost", "written",
         "dropped", "in file", "rx cpu%", "rss0 kB", "rss1 kB", "rssmax kB");
  std::unique_ptr<TraceRecorder> rec(new TraceRecorder{});
  Run(port, nullptr, path.c_str(), seconds);
  Run(port, rec.get(), path.c_str(), seconds);
  unlink(path.c_str());
  CanPortDestroy(port);
  delete port;
  return 0;
}

// bench_receive_rate [--seconds S]: how the receive path of one port keeps up with a busy bus.
//
// Opens card port 1 of the default registry (the simulated bus "bench") as the monitor does,
// receives, and lets the bus's generator send 1,000, 5,000 and 21,277 frames/s (the most a
// 1 Mbit/s bus can carry) for S seconds each (default 10); then 21,277 frames/s again from a
// generator in another process (this program run as "--generate DESCRIPTION"), which reaches
// the port through the bus shared between processes. For each run it prints the frames
// generated (each one acknowledged), the frames the receive thread numbered, the card's
// overruns, the receive thread's CPU time per second and per frame, and for the other process
// its CPU time per frame; then the CPU time of a receiving port on a silent bus, next to that of
// a bare thread that only sleeps 1 ms per round (the floor of any 1 ms poll).
// The figures are printed, never judged.
#include <pthread.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ads841/ads841_test.h"
#include "app/can/port.h"
#include "app/can/receive.h"

static const char kBus[] = "bench";
static const int kDevice = 0;
static const uint32_t kRates[] = {1000, 5000, 21277};

static double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static double ThreadCpuSeconds(pthread_t thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double ThreadCpuSeconds(CanPort* port) { return ThreadCpuSeconds(port->receive.thread.native_handle()); }

// CPU of one core used by a thread that does nothing but sleep 1 ms per round.
static double SleepFloorPercent(double seconds) {
  std::atomic<bool> stop{false};
  std::thread sleeper([&] {
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  double cpu0 = ThreadCpuSeconds(sleeper.native_handle()), t0 = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double cpu1 = ThreadCpuSeconds(sleeper.native_handle()), t1 = Now();
  stop.store(true);
  sleeper.join();
  return 100.0 * (cpu1 - cpu0) / (t1 - t0);
}


struct Figures {
  uint64_t generated;
  uint32_t numbered;
  uint64_t overruns;
  double cpuPercent;      // of one core
  double rxUsPerFrame;    // receive thread CPU per numbered frame
  double txUsPerFrame;    // the generating process's CPU per generated frame (other process only)
};

// Where the traffic of a run comes from.
enum class Source { Silence, ThisProcess, OtherProcess };

static double Seconds(const timeval& t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

// The other process of a run: this program with "--generate DESCRIPTION". It starts the bus's
// generator, waits until the generator has sent its count, and ends.
static int Generate(const char* description, uint64_t count) {
  if (ads841TestGeneratorStart(kBus, description) != 0) return 1;
  Ads841BusCounters start{}, now{};
  ads841TestBusCounters(kBus, &start);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ads841TestBusCounters(kBus, &now);
  } while (now.generated - start.generated < count);
  return ads841TestGeneratorStop(kBus) == 0 ? 0 : 1;
}

static pid_t StartGeneratorProcess(const char* description) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/proc/self/exe", "bench_receive_rate", "--generate", description, (char*)nullptr);
    _exit(127);
  }
  return pid;
}

// Receives for the given time while the traffic runs.
static bool Measure(CanPort* port, Source source, const char* description, double seconds, Figures* f) {
  if (!CanReceiveStart(port)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Ads841BusCounters bus0{}, bus1{};
  Ads841PortCounters port0{}, port1{};
  ads841TestBusCounters(kBus, &bus0);
  ads841TestPortCounters((uint16_t)port->cardPort, &port0);
  CanReceiveStart(port);  // numbering from 1 for this run
  double cpu0 = ThreadCpuSeconds(port), t0 = Now();
  f->txUsPerFrame = 0;
  if (source == Source::ThisProcess) {
    if (ads841TestGeneratorStart(kBus, description) != 0) return false;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The generator stops by itself after its count; give the last frames time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ads841TestGeneratorStop(kBus);
  } else if (source == Source::OtherProcess) {
    pid_t child = StartGeneratorProcess(description);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f->txUsPerFrame = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  double cpu1 = ThreadCpuSeconds(port), t1 = Now();
  CanReceiveStop(port);
  ads841TestBusCounters(kBus, &bus1);
  ads841TestPortCounters((uint16_t)port->cardPort, &port1);
  f->generated = bus1.generated - bus0.generated;
  f->numbered = port->receive.counter;
  f->overruns = port1.overruns - port0.overruns;
  f->cpuPercent = 100.0 * (cpu1 - cpu0) / (t1 - t0);
  f->rxUsPerFrame = f->numbered ? 1e6 * (cpu1 - cpu0) / f->numbered : 0;
  if (f->generated) f->txUsPerFrame = 1e6 * f->txUsPerFrame / (double)f->generated;
  return true;
}

static std::string Description(uint32_t rate, double seconds) {
  return "rate=" + std::to_string(rate) + ";count=" + std::to_string((uint64_t)(rate * seconds)) +
         ";ids=0x100-0x1FF;data=counter;dlc=8";
}

static void PrintRow(const char* label, const Figures& f) {
  printf("%-16s %10llu %10u %10llu %10.2f %12.3f", label, (unsigned long long)f.generated, f.numbered,
         (unsigned long long)f.overruns, f.cpuPercent, f.rxUsPerFrame);
  if (f.txUsPerFrame > 0)
    printf(" %12.3f", f.txUsPerFrame);
  else
    printf(" %12s", "-");
  printf("\n");
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--generate") == 0) {
    const char* count = strstr(argv[2], "count=");
    return Generate(argv[2], count ? strtoull(count + 6, nullptr, 10) : 0);
  }
  double seconds = 10;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && atof(argv[i + 1]) > 0) {
      seconds = atof(argv[++i]);
    } else {
      fprintf(stderr, "usage: bench_receive_rate [--seconds S]\n");
      return 2;
    }
  }
  printf("command:");
  for (int i = 0; i < argc; ++i) printf(" %s", argv[i]);
  printf("\n");

  CanPort* port = new CanPort{};
  if (!CanPortInit(port, kDevice)) {
    fprintf(stderr, "bench_receive_rate: device %d of the registry does not open\n", kDevice);
    return 1;
  }
  printf("%-16s %10s %10s %10s %10s %12s %12s\n", "frames/s", "generated", "numbered", "overruns", "rx cpu %",
         "rx us/frame", "tx us/frame");
  int rc = 0;
  struct Run {
    uint32_t rate;
    Source source;
    const char* label;
  } runs[] = {
      {1000, Source::ThisProcess, "1000"},
      {5000, Source::ThisProcess, "5000"},
      {21277, Source::ThisProcess, "21277"},
      {21277, Source::OtherProcess, "21277 other proc"},
  };
  for (const Run& r : runs) {
    Figures f{};
    if (!Measure(port, r.source, Description(r.rate, seconds).c_str(), seconds, &f)) {
      fprintf(stderr, "bench_receive_rate: the run \"%s\" did not start or end\n", r.label);
      rc = 1;
      break;
    }
    PrintRow(r.label, f);
  }
  Figures idle{};
  if (rc == 0 && Measure(port, Source::Silence, nullptr, seconds, &idle)) PrintRow("idle", idle);
  if (rc == 0) printf("%-16s %10s %10s %10s %10.2f\n", "1ms sleep", "-", "-", "-", SleepFloorPercent(seconds));
  CanPortDestroy(port);
  delete port;
  return rc;
}

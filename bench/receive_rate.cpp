// bench_receive_rate [--seconds S]: how the receive path of one port keeps up with a busy bus.
//
// Opens card port 1 of the default registry (the simulated bus "bench") as the monitor does,
// receives, and lets the bus's generator send 1,000, 5,000 and 21,277 frames/s (the most a
// 1 Mbit/s bus can carry) for S seconds each (default 10). For each rate it prints the frames
// generated, the frames the receive thread numbered, the card's overruns and the receive
// thread's CPU time per second; then the CPU time of a receiving port on a silent bus, next to
// that of a bare thread that only sleeps 1 ms per round (the floor of any 1 ms poll).
// The figures are printed, never judged.
#include <pthread.h>
#include <stdio.h>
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
  double cpuPercent;  // of one core
};

// Receives for the given time while the generator (if any) runs; description null = silence.
static bool Measure(CanPort* port, const char* description, double seconds, Figures* f) {
  if (!CanReceiveStart(port)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Ads841BusCounters bus0{}, bus1{};
  Ads841PortCounters port0{}, port1{};
  ads841TestBusCounters(kBus, &bus0);
  ads841TestPortCounters((uint16_t)port->cardPort, &port0);
  CanReceiveStart(port);  // numbering from 1 for this run
  double cpu0 = ThreadCpuSeconds(port), t0 = Now();
  if (description && ads841TestGeneratorStart(kBus, description) != 0) return false;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  if (description) {
    // The generator stops by itself after its count; give the last frames time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ads841TestGeneratorStop(kBus);
  }
  double cpu1 = ThreadCpuSeconds(port), t1 = Now();
  CanReceiveStop(port);
  ads841TestBusCounters(kBus, &bus1);
  ads841TestPortCounters((uint16_t)port->cardPort, &port1);
  f->generated = bus1.generated - bus0.generated;
  f->numbered = port->receive.counter;
  f->overruns = port1.overruns - port0.overruns;
  f->cpuPercent = 100.0 * (cpu1 - cpu0) / (t1 - t0);
  return true;
}

int main(int argc, char** argv) {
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
  printf("%10s %10s %10s %10s %12s\n", "frames/s", "generated", "numbered", "overruns", "rx cpu %");
  int rc = 0;
  for (uint32_t rate : kRates) {
    std::string description = "rate=" + std::to_string(rate) + ";count=" +
                              std::to_string((uint64_t)(rate * seconds)) + ";ids=0x100-0x1FF;data=counter;dlc=8";
    Figures f{};
    if (!Measure(port, description.c_str(), seconds, &f)) {
      fprintf(stderr, "bench_receive_rate: the run at %u frames/s did not start\n", rate);
      rc = 1;
      break;
    }
    printf("%10u %10llu %10u %10llu %12.2f\n", rate, (unsigned long long)f.generated, f.numbered,
           (unsigned long long)f.overruns, f.cpuPercent);
    fflush(stdout);
  }
  Figures idle{};
  if (rc == 0 && Measure(port, nullptr, seconds, &idle))
    printf("%10s %10s %10u %10llu %12.2f\n", "idle", "0", idle.numbered, (unsigned long long)idle.overruns,
           idle.cpuPercent);
  if (rc == 0) printf("%10s %10s %10s %10s %12.2f\n", "1ms sleep", "-", "-", "-", SleepFloorPercent(seconds));
  CanPortDestroy(port);
  delete port;
  return rc;
}

// bench_send_pacing [--count N]: how closely the send engine keeps the line delays.
//
// A looping list of three lines with delays of 1, 10 and 100 ms is sent on card port 2 of the
// simulated card (port 1 listens, so every send is acknowledged). The card library records
// when each frame was delivered (microseconds of the monotonic clock); the interval after a
// line is the time from its delivery to the next one. For each delay the program prints the
// mean signed error, the mean and 99th-percentile absolute error and the largest error over N
// intervals (default 1000, at least 1,000 for the figures that matter: about 111 s).
//
// The registry is the usual one (TORVIK_REGISTRY, else data/registry.reg beside the program):
// devices 0 and 1 must be card ports 1 and 2 on one simulated bus.
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "ads841/ads841.h"
#include "ads841/ads841_test.h"
#include "app/can/port.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"

namespace {

SendList gSendList;  // the send list of the port that sends

constexpr uint32_t kDelays[] = {1, 10, 100};
constexpr int kDelayCount = 3;
constexpr int kListenerDevice = 0;
constexpr int kSenderDevice = 1;

struct Delivery {
  uint64_t us;
  uint8_t id8;  // index into kDelays
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = size_t(std::ceil(p * double(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  long count = 1000;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      count = strtol(argv[++i], nullptr, 10);
    } else {
      fprintf(stderr, "usage: %s [--count N]\n", argv[0]);
      return 2;
    }
  }
  if (count < 1) count = 1;

  CanPort* listener = new CanPort{};
  CanPort* sender = new CanPort{};
  if (!CanPortInit(listener, kListenerDevice) || !CanPortInit(sender, kSenderDevice)) {
    fprintf(stderr, "the simulated ports do not open (registry?)\n");
    return 1;
  }
  uint16_t listenPort = uint16_t(listener->cardPort);
  SendList* list = &gSendList;
  for (int i = 0; i < kDelayCount; ++i) {
    SendListInsert(list, -1, 0);
    std::lock_guard<std::recursive_mutex> guard(list->lock);
    list->tail->frame.id = uint32_t(uint8_t(i)) << 3;
    list->tail->frame.len = 8;
    list->tail->delayMs.store(kDelays[i]);
  }
  list->loop.store(1);

  // Every delay needs count intervals: count passes plus the frame that closes the last one.
  size_t wanted = size_t(count) * kDelayCount + 1;
  std::vector<Delivery> deliveries;
  std::vector<uint8_t> ids;
  std::vector<uint64_t> stamps(4096);
  ads841TestTakeDeliveryTimes(listenPort, stamps.data(), stamps.size());  // drop older ones
  auto start = std::chrono::steady_clock::now();
  if (SendStart(&gSendList, CanPortSendTarget(sender)) != SEND_START_OK) {
    fprintf(stderr, "the run does not start\n");
    return 1;
  }
  std::vector<uint64_t> times;
  while (times.size() < wanted || ids.size() < wanted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    size_t n = ads841TestTakeDeliveryTimes(listenPort, stamps.data(), stamps.size());
    times.insert(times.end(), stamps.begin(), stamps.begin() + long(n));
    for (;;) {
      uint8_t ready = 0, msg[ADS841_MSG_SIZE];
      if (CANQueryMsg(listenPort, &ready, msg) != 0 || !ready) break;
      ids.push_back(msg[0]);
    }
  }
  SendRequestStop(&gSendList, SEND_STOP);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::vector<double> errors[kDelayCount];
  for (size_t i = 0; i + 1 < wanted; ++i) {
    int line = ids[i];
    if (line >= kDelayCount) continue;
    double intervalMs = double(times[i + 1] - times[i]) / 1000.0;
    errors[line].push_back(intervalMs - double(kDelays[line]));
  }

  printf("command: %s --count %ld\n", argv[0], count);
  printf("run: %.1f s, %zu frames delivered\n", seconds, times.size());
  printf("%8s %10s %12s %12s %12s %12s\n", "delay", "intervals", "mean err", "mean |err|", "p99 |err|", "max |err|");
  for (int i = 0; i < kDelayCount; ++i) {
    std::vector<double> absolute;
    double sum = 0, sumAbs = 0;
    for (double e : errors[i]) {
      sum += e;
      sumAbs += std::fabs(e);
      absolute.push_back(std::fabs(e));
    }
    double n = double(std::max<size_t>(errors[i].size(), 1));
    printf("%5u ms %10zu %9.3f ms %9.3f ms %9.3f ms %9.3f ms\n", kDelays[i], errors[i].size(), sum / n, sumAbs / n,
           Percentile(absolute, 0.99), absolute.empty() ? 0.0 : *std::max_element(absolute.begin(), absolute.end()));
  }
  CanPortDestroy(sender);
  CanPortDestroy(listener);
  delete sender;
  delete listener;
  return 0;
}

// send_test_support.h - shared helpers of the send tests: a captured program log, two ports on
// the simulated bus of tests/fixtures/send_bus.reg, and a recorder of the send engine's
// notifications.
//
// Devices of the fixture: 0 = card port 1 and 1 = card port 2 on the bus "sendbus" (a send on
// one is acknowledged by the other), 2 = card port 3 alone on the bus "lonely" (no send is
// ever acknowledged).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"
#include "ads841/ads841.h"
#include "ads841/ads841_test.h"
#include "app/can/port.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"

namespace sendtest {

constexpr char kRegistry[] = TORVIK_FIXTURES "/send_bus.reg";
constexpr int kDevicePort1 = 0;
constexpr int kDevicePort2 = 1;
constexpr int kDeviceLonely = 2;

// A scratch directory, removed with its files at the end of the scope.
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/torvik_send_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

// The program log, captured into a file that the test reads back.
struct LogCapture {
  static std::string& Path() {
    static std::string path;
    return path;
  }
  static FILE* Open() { return fopen(Path().c_str(), "w"); }
  TempDir dir;
  LogCapture() {
    Path() = dir.File("log.txt");
    ClibTestReset();
    ClibInit(Open);
  }
  ~LogCapture() {
    LogMessage(nullptr);
    ClibTestReset();
  }
  // Starts the log afresh (the library reopens the file on its next line).
  void Restart() {
    ClibTestReset();
    fclose(fopen(Path().c_str(), "w"));
    ClibInit(Open);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    FILE* f = fopen(Path().c_str(), "r");
    if (!f) return lines;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, f)) {
      std::string line(buffer);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      lines.push_back(line);
    }
    fclose(f);
    return lines;
  }
  // The script messages only (lines beginning with "$").
  std::vector<std::string> ScriptLines() const {
    std::vector<std::string> out;
    for (const std::string& line : Lines())
      if (!line.empty() && line[0] == '$') out.push_back(line);
    return out;
  }
};

// Records every notification of the send engine.
struct NotifyRecorder {
  struct Entry {
    SendList* list;
    int changed;
    int stopRequest;  // as the window would read it in its handler
  };
  static NotifyRecorder*& Current() {
    static NotifyRecorder* current = nullptr;
    return current;
  }
  static void Hook(SendList* list, int changed) {
    NotifyRecorder* r = Current();
    if (!r) return;
    std::lock_guard<std::mutex> guard(r->lock);
    r->entries.push_back({list, changed, list->stopRequest.load()});
    r->cv.notify_all();
  }
  std::mutex lock;
  std::condition_variable cv;
  std::vector<Entry> entries;
  NotifyRecorder() {
    Current() = this;
    SendSetNotifyHook(Hook);
  }
  ~NotifyRecorder() {
    SendSetNotifyHook(nullptr);
    Current() = nullptr;
  }
  // Waits until at least count notifications arrived; false after the timeout.
  bool WaitFor(size_t count, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> guard(lock);
    return cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return entries.size() >= count; });
  }
  std::vector<Entry> Snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return entries;
  }
};

// Waits until pred() holds, polling every millisecond; false after the timeout.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Ports opened on the simulated card from the fixture registry.
struct PortPair {
  CanPort* sender;
  CanPort* listener;
  SendList send;  // the sender's send list, bound to it
  PortPair(int senderDevice = kDevicePort2, int listenerDevice = kDevicePort1) {
    setenv("TORVIK_REGISTRY", kRegistry, 1);
    ads841TestReset(kRegistry);
    sender = new CanPort{};
    listener = new CanPort{};
    SendListInit(&send);
    SendListBindPort(&send, sender);
    CanPortInit(listener, listenerDevice);
    CanPortInit(sender, senderDevice);
  }
  ~PortPair() {
    CanPortDestroy(sender);
    CanPortDestroy(listener);
    SendListDestroy(&send);
    delete sender;
    delete listener;
    ads841TestReset(kRegistry);
  }
  // A run of the sender's list ("Send") and of a range of it ("Send Selected").
  int Start() { return SendStart(&send, CanPortSendTarget(sender)); }
  int Range(int a, int b) { return SendRange(&send, CanPortSendTarget(sender), a, b); }
  // Frames that reached the listener, in order (id8 of each).
  std::vector<uint8_t> ReceivedId8() {
    std::vector<uint8_t> ids;
    for (;;) {
      uint8_t ready = 0;
      uint8_t msg[ADS841_MSG_SIZE];
      if (CANQueryMsg(uint16_t(listener->cardPort), &ready, msg) != 0 || !ready) break;
      ids.push_back(msg[0]);
    }
    return ids;
  }
  uint64_t SentCount() {
    Ads841PortCounters counters{};
    ads841TestPortCounters(uint16_t(sender->cardPort), &counters);
    return counters.sent;
  }
};

// The image the card is given for a line.
inline std::array<uint8_t, ADS841_MSG_SIZE> ImageOf(const SendItem* item) {
  std::array<uint8_t, ADS841_MSG_SIZE> image{};
  SendItemImage(item, image.data());
  return image;
}

// Appends a line with the given fields to a list (as the window's "Add" and edits would).
inline SendItem* AddLine(SendList* list, uint8_t id8, uint32_t delayMs = 0, int32_t state = SEND_ITEM_ACTIVE) {
  SendListInsert(list, -1, 0);
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  SendItem* item = list->tail;
  item->frame.id = uint32_t(id8) << 3;
  item->frame.len = 1;
  item->frame.data[0] = id8;
  item->delayMs.store(delayMs);
  item->state.store(state);
  return item;
}

// Makes the lines [first..last] one loop block that repeats count extra times.
inline void MakeBlock(SendItem* first, SendItem* last, uint32_t count) {
  last->loopStart.store(first);
  last->loopCount.store(count);
  last->loopRemaining.store(count);
}

}  // namespace sendtest

// The trace recorder: every received frame of a busy port in the file with nothing dropped,
// the frames a send list's run puts on the bus as Tx lines beside their Rx copies, drops
// counted when the writer cannot keep up, a recording ended by a full disk or a removed file
// with a clear reason and a file that reads to its last line, and a trace that goes round
// (opened as a send list, saved as a script and read back, sent, recorded again) unchanged.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "app/can/receive.h"
#include "app/send/script_file.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"
#include "app/trace/trace_list.h"
#include "app/trace/trace_reader.h"
#include "app/trace/trace_recorder.h"
#include "tests/app/can/can_test_support.h"
#include "tests/app/trace/trace_test_support.h"

namespace {

template <typename Cond>
bool WaitFor(Cond cond, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The number of the last message taken; the thread writes it under the query lock.
uint32_t Numbered(CanPort* port) {
  std::lock_guard<std::mutex> query(port->receive.queryLock);
  return port->receive.counter;
}

std::vector<CanFrame> ReadBack(const std::string& path, uint64_t* badLines = nullptr) {
  std::vector<CanFrame> frames;
  std::unique_ptr<TraceReader> r(new TraceReader);
  if (!TraceReaderOpen(r.get(), path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr)) return frames;
  CanFrame f;
  while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME) frames.push_back(f);
  if (badLines) *badLines = r->badLines;
  TraceReaderClose(r.get());
  return frames;
}

class TraceRecorderTest : public CanTest {
 protected:
  void SetUp() override {
    CanTest::SetUp();
    char dir[] = "/tmp/torvik_recXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    rec.reset(new TraceRecorder{});
    SendListInit(&send);
  }
  void TearDown() override {
    TraceRecordResult ignored;
    TraceRecorderStop(rec.get(), &ignored);
    for (CanPort* p : ports) {
      CanPortDestroy(p);
      delete p;
    }
    SendListDestroy(&send);
    TraceFileSysRestore();
    system(("rm -rf '" + dir_ + "'").c_str());
    CanTest::TearDown();
  }
  CanPort* Open(int device) {
    CanPort* p = new CanPort{};
    ports.push_back(p);
    EXPECT_EQ(CanPortInit(p, device), 1);
    return p;
  }
  std::string Path(const char* name) { return dir_ + "/" + name; }

  std::unique_ptr<TraceRecorder> rec;
  std::vector<CanPort*> ports;
  SendList send;  // what the tests send on tx
  std::string dir_;
};

// A generator at 1000 frames/s: the file holds exactly the frames the receive thread numbered.
TEST_F(TraceRecorderTest, EveryReceivedFrameIsWritten) {
  UseRegistry("enum_dump.reg");
  CanPort* port = Open(0);
  for (const char* name : {"all.log", "all.asc"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(TraceRecorderStart(rec.get(), port, {Path(name).c_str(), TraceFormatOfPath(name), nullptr, nullptr, 0}), 1)
        << rec->error;
    ASSERT_EQ(CanReceiveStart(port), 1);
    ASSERT_TRUE(WaitFor([&] { return Numbered(port) >= 200; }));
    CanReceiveStop(port);
    TraceRecordResult result;
    TraceRecorderStop(rec.get(), &result);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.dropped, 0u);
    EXPECT_EQ(result.written, Numbered(port));
    std::vector<CanFrame> frames = ReadBack(Path(name));
    ASSERT_EQ(frames.size(), Numbered(port));
    for (const CanFrame& f : frames) {
      EXPECT_EQ(f.frame.id, 0x123u);
      EXPECT_EQ(f.frame.len, 8);
      EXPECT_EQ(f.frame.data[7], 0x88);
    }
  }
}

// Port 2 runs a list while port 1 records with port 2's list as its Tx source: each sent frame
// is in the file once as Tx (port 2) and once as received (port 1), in time order.
TEST_F(TraceRecorderTest, SentFramesAreRecordedAsTx) {
  UseRegistry("send_bus.reg");
  CanPort* rx = Open(0);
  CanPort* tx = Open(1);
  ASSERT_EQ(TraceRecorderStart(rec.get(), rx, {Path("rt.log").c_str(), TRACE_FORMAT_LOG, "vcan9", &send, 0}), 1)
      << rec->error;
  // Only one recorder takes the sent frames.
  std::unique_ptr<TraceRecorder> second(new TraceRecorder{});
  EXPECT_EQ(TraceRecorderStart(second.get(), rx, {Path("2.log").c_str(), TRACE_FORMAT_LOG, nullptr, &send, 0}), 0);
  EXPECT_STREQ(second->error, "another recording takes the sent frames");
  ASSERT_EQ(CanReceiveStart(rx), 1);
  constexpr int kLines = 12;
  for (int i = 0; i < kLines; ++i) {
    ASSERT_EQ(SendListInsert(&send, -1, 1), 1);
    SendItem* item = send.tail;
    item->frame.id = uint32_t(uint8_t(i)) << 3;
    item->frame.len = 1;
    item->frame.data[0] = uint8_t(0xA0 + i);
    item->delayMs.store(1);
  }
  ASSERT_EQ(SendStart(&send, CanPortSendTarget(tx)), SEND_START_OK);
  ASSERT_TRUE(WaitFor([&] { return !SendListRunActive(&send) && Numbered(rx) >= kLines; }));
  CanReceiveStop(rx);
  TraceRecordResult result;
  TraceRecorderStop(rec.get(), &result);
  EXPECT_TRUE(result.ok) << result.error;
  std::vector<CanFrame> frames = ReadBack(Path("rt.log"));
  ASSERT_EQ(frames.size(), 2u * kLines);
  int sent = 0, received = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const CanFrame& f = frames[i];
    if (i) {
      EXPECT_GE(f.frame.timeUs, frames[i - 1].frame.timeUs);
    }
    int& n = f.dir == CAN_DIR_TX ? sent : received;
    EXPECT_EQ(f.frame.id, uint32_t(n * 8)) << i;
    EXPECT_EQ(f.frame.data[0], 0xA0 + n) << i;
    ++n;
  }
  EXPECT_EQ(sent, kLines);
  EXPECT_EQ(received, kLines);
  // The recorded port's lines carry the name it was given, the sender's its own.
  FILE* file = fopen(Path("rt.log").c_str(), "r");
  char line[128] = "";
  int named = 0, sender = 0;
  while (fgets(line, sizeof line, file)) {
    named += strstr(line, ") vcan9 ") != nullptr;
    sender += strstr(line, ") port2 ") != nullptr && strstr(line, " T\n") != nullptr;
  }
  fclose(file);
  EXPECT_EQ(named, kLines);
  EXPECT_EQ(sender, kLines);
}

// The sending port's own consumers get each sent frame once, as Tx, while its receive view's
// ring and statistics, which are of what it heard, pass them by; a recording of that port with
// its list as the Tx source writes each once.
TEST_F(TraceRecorderTest, SentFramesReachTheSendingPortsConsumersAsTx) {
  UseRegistry("send_bus.reg");
  CanPort* rx = Open(0);
  CanPort* tx = Open(1);
  struct Seen {
    std::mutex lock;
    std::vector<CanFrame> frames;
  } seen;
  auto collect = [](CanPort*, const CanFrame* f, void* user) {
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> guard(s->lock);
    s->frames.push_back(*f);
  };
  SendListBindPort(&send, tx);  // tx's own list, as a port slot binds it
  ASSERT_TRUE(CanReceiveAddConsumer(tx, collect, &seen));
  ASSERT_EQ(TraceRecorderStart(rec.get(), tx, {Path("own.log").c_str(), TRACE_FORMAT_LOG, nullptr, &send, 0}), 1)
      << rec->error;
  ASSERT_EQ(CanReceiveStart(rx), 1);
  ASSERT_EQ(CanReceiveStart(tx), 1);
  constexpr int kLines = 20;
  for (int i = 0; i < kLines; ++i) {
    ASSERT_EQ(SendListInsert(&send, -1, 1), 1);
    SendItem* item = send.tail;
    item->frame.id = uint32_t(i) << 3;
    item->frame.len = 1;
    item->frame.data[0] = uint8_t(i);
  }
  ASSERT_EQ(SendStart(&send, CanPortSendTarget(tx)), SEND_START_OK);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(seen.lock);
    return !SendListRunActive(&send) && seen.frames.size() >= size_t(kLines);
  }));
  CanReceiveStop(tx);
  CanReceiveStop(rx);
  TraceRecordResult result;
  TraceRecorderStop(rec.get(), &result);
  EXPECT_TRUE(result.ok) << result.error;
  ASSERT_EQ(seen.frames.size(), size_t(kLines));
  for (int i = 0; i < kLines; ++i) {
    EXPECT_EQ(seen.frames[i].dir, CAN_DIR_TX);
    EXPECT_EQ(seen.frames[i].port, tx->cardPort);
    EXPECT_EQ(seen.frames[i].frame.id, uint32_t(i * 8));
    EXPECT_EQ(seen.frames[i].frame.data[0], i);
  }
  CanFrame ring[kCanRingSize];
  uint64_t others = 0;
  CanRingCopy(tx, ring, &others);
  EXPECT_EQ(ring[0].number, 0u) << "a sent frame in the receive view's ring";
  EXPECT_EQ(others, 0u);
  IdStatsTable* table = new IdStatsTable;
  CanIdStatsCopy(tx->receive.stats.get(), table);
  EXPECT_EQ(table->frames, 0u) << "sent frames in the statistics";
  delete table;
  std::vector<CanFrame> written = ReadBack(Path("own.log"));
  EXPECT_EQ(written.size(), size_t(kLines));
  for (const CanFrame& f : written) EXPECT_EQ(f.dir, CAN_DIR_TX);
  CanReceiveRemoveConsumer(tx, collect, &seen);
}

// The queue of a producer that outruns the writer: what does not fit is counted, never lost
// silently, and the rest is written in order.
long SlowWrite(int fd, const void* data, size_t size) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return long(write(fd, data, size));
}

// Frames of every kind handed to the recorder, received and sent, reach both formats whole and
// merged by time.
TEST_F(TraceRecorderTest, EveryKindIsWritten) {
  UseRegistry("send_bus.reg");
  CanPort* port = Open(0);
  const std::vector<CanFrame> kinds = TraceKindFrames(1700000000000000ull);
  for (const char* name : {"k.log", "k.asc"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(TraceRecorderStart(rec.get(), port, {Path(name).c_str(), TraceFormatOfPath(name), nullptr, nullptr, 0}), 1);
    // The sent ones (Tx) come through their own queue, after the received ones.
    for (const CanFrame& f : kinds)
      if (f.dir == CAN_DIR_RX) TraceRecorderTake(rec.get(), f, false);
    for (const CanFrame& f : kinds)
      if (f.dir == CAN_DIR_TX) TraceRecorderTake(rec.get(), f, true);
    TraceRecordResult result;
    TraceRecorderStop(rec.get(), &result);
    EXPECT_TRUE(result.ok) << result.error;
    std::vector<std::string> expected, written;
    for (const CanFrame& f : kinds) expected.push_back(TraceFrameText(f));
    for (const CanFrame& f : ReadBack(Path(name))) written.push_back(TraceFrameText(f));
    EXPECT_EQ(written, expected);
  }
}

TEST_F(TraceRecorderTest, DropsAreCounted) {
  UseRegistry("send_bus.reg");
  CanPort* port = Open(0);
  traceFileSys.write = SlowWrite;
  ASSERT_EQ(TraceRecorderStart(rec.get(), port, {Path("d.log").c_str(), TRACE_FORMAT_LOG, nullptr, nullptr, 0}), 1);
  const uint64_t kPushed = 3 * kRecorderQueueFrames;
  CanFrame f{};
  for (uint64_t i = 0; i < kPushed; ++i) {
    f.frame.timeUs = 1000000 + i;
    f.frame.id = uint32_t(i & 0x7FF);
    TraceRecorderTake(rec.get(), f, false);
  }
  TraceRecordResult result;
  TraceRecorderStop(rec.get(), &result);
  EXPECT_FALSE(result.ok);
  EXPECT_GT(result.dropped, 0u);
  EXPECT_EQ(result.written + result.dropped, kPushed);
  std::vector<CanFrame> frames = ReadBack(Path("d.log"));
  ASSERT_EQ(frames.size(), result.written);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].frame.timeUs, frames[i - 1].frame.timeUs);
}

// A disk that is full from the third write on, and a file removed under the recorder: the recording ends by itself with the
// reason; the file reads without a bad line.
long FullAfterSome(int fd, const void* data, size_t size) {
  static std::atomic<int> calls{0};
  if (calls.fetch_add(1) >= 2) {
    errno = ENOSPC;
    return -1;
  }
  return long(write(fd, data, size));
}

TEST_F(TraceRecorderTest, WriteFailuresEndTheRecording) {
  UseRegistry("enum_dump.reg");
  CanPort* port = Open(0);
  ASSERT_EQ(CanReceiveStart(port), 1);
  struct Case {
    const char* name;
    bool remove;
    const char* error;
  } cases[] = {{"full.log", false, strerror(ENOSPC)}, {"gone.asc", true, "file removed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    traceFileSys.write = c.remove ? kTraceFileSysDefault.write : FullAfterSome;
    ASSERT_EQ(TraceRecorderStart(rec.get(), port, {Path(c.name).c_str(), TraceFormatOfPath(c.name), nullptr, nullptr, 0}),
              1);
    if (c.remove) {
      ASSERT_TRUE(WaitFor([&] { return rec->written.load() > 0; }));
      ASSERT_EQ(unlink(Path(c.name).c_str()), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return rec->failed.load() != 0; }));
    TraceRecordResult result;
    TraceRecorderStop(rec.get(), &result);
    EXPECT_FALSE(result.ok);
    EXPECT_STREQ(result.error, c.error);
    if (c.remove) {
      EXPECT_GT(result.written, 0u);
      continue;
    }
    uint64_t bad = 1;
    std::vector<CanFrame> frames = ReadBack(Path(c.name), &bad);
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(frames.size(), result.written);
    EXPECT_GT(frames.size(), 0u);
  }
  CanReceiveStop(port);
}

// A list's lines as the sender window shows them: identifier, RTR, length, data, delay.
std::vector<std::string> ListLines(const SendList& list) {
  std::vector<std::string> out;
  for (const SendItem* i = list.head; i; i = i->next) {
    char text[96];
    const Ads841Frame& f = i->frame;
    snprintf(text, sizeof text, "%02X %u %u %u %02X%02X%02X%02X%02X%02X%02X%02X %u", f.id >> 3, f.id & 7,
             unsigned(SendItemRemote(i)), f.len, f.data[0], f.data[1], f.data[2], f.data[3], f.data[4], f.data[5],
             f.data[6], f.data[7], i->delayMs.load());
    out.push_back(text);
  }
  return out;
}

// The frame without its time.
std::string FrameText(const CanFrame& f) {
  const std::string text = TraceFrameText(f);
  return text.substr(text.find(' ') + 1);
}

// The trace the sender window opens (Open...), the list saved as a script and opened again
// (Save As..., Open...), sent on port 2 while port 1 records: the recording holds the trace's
// frames in the trace's order, and the script gives back the same list.
TEST_F(TraceRecorderTest, TraceOpenedSavedSentAndRecordedAgainIsTheSame) {
  UseRegistry("send_bus.reg");
  CanPort* rx = Open(0);
  CanPort* tx = Open(1);
  FILE* f = fopen(Path("in.log").c_str(), "w");
  ASSERT_NE(f, nullptr);
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) {
    const unsigned id = (i * 0x95u + 7) & 0x7FF, len = unsigned(i % 9);
    fprintf(f, "(1700000000.%06d) can0 %03X#", 1000 * i + (i % 3) * 700, id);
    if (i % 7 == 3)
      fprintf(f, "R%u", len);
    else
      for (unsigned b = 0; b < len; ++b) fprintf(f, "%02X", (i * 31 + b * 17) & 0xFF);
    fputc('\n', f);
  }
  fclose(f);
  const std::vector<CanFrame> original = ReadBack(Path("in.log"));
  ASSERT_EQ(original.size(), size_t(kFrames));

  ASSERT_EQ(TraceReadList(Path("in.log").c_str(), &send, nullptr, 0), SCRIPT_READ_INSTALLED);
  const std::vector<std::string> opened = ListLines(send);
  ASSERT_EQ(ScriptWrite(Path("in.s").c_str(), &send), 1);
  ASSERT_EQ(ScriptRead(Path("in.s").c_str(), &send), SCRIPT_READ_INSTALLED);
  EXPECT_EQ(ListLines(send), opened);

  ASSERT_EQ(TraceRecorderStart(rec.get(), rx, {Path("out.asc").c_str(), TRACE_FORMAT_ASC, nullptr, nullptr, 0}), 1)
      << rec->error;
  ASSERT_EQ(CanReceiveStart(rx), 1);
  ASSERT_EQ(SendStart(&send, CanPortSendTarget(tx)), SEND_START_OK);
  ASSERT_TRUE(WaitFor([&] { return !SendListRunActive(&send) && Numbered(rx) >= kFrames; }));
  CanReceiveStop(rx);
  TraceRecordResult result;
  TraceRecorderStop(rec.get(), &result);
  EXPECT_TRUE(result.ok) << result.error;
  const std::vector<CanFrame> recorded = ReadBack(Path("out.asc"));
  ASSERT_EQ(recorded.size(), original.size());
  for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(FrameText(recorded[i]), FrameText(original[i])) << i;
}

}  // namespace

// Tests of the SocketCAN receive thread and its queue, on a local socket pair that carries
// frames as a CAN socket does (one frame per message, classic or FD by size), so they run on
// every host and under ThreadSanitizer: kinds and order, the controller state from error frames,
// the full queue, clearing, time stamps, and a reader taking frames while the thread fills the
// queue.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/can.h>
#include <linux/can/error.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ads841/socketcan_receive.h"
#include "plat/clock.h"

namespace {

class SocketReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    peer = fds[0];
    fd = fds[1];
    const int on = 1;
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)), 0);
    const int size = 4 << 20;
    setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    ASSERT_EQ(fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    receiver = std::make_unique<SocketReceiver>();
  }
  void TearDown() override {
    SocketReceiverStop(receiver.get());
    close(fd);
    close(peer);
  }
  bool Send(canid_t id, uint8_t len, uint32_t data = 0) const {
    can_frame f{};
    f.can_id = id;
    f.len = len;
    memcpy(f.data, &data, sizeof(data));
    return write(peer, &f, sizeof(f)) == static_cast<ssize_t>(sizeof(f));
  }
  // A controller's error frame: classes, the controller byte, the counters.
  bool SendError(canid_t classes, uint8_t controller, uint8_t tec, uint8_t rec) const {
    can_frame f{};
    f.can_id = CAN_ERR_FLAG | classes;
    f.len = CAN_ERR_DLC;
    f.data[1] = controller;
    f.data[6] = tec;
    f.data[7] = rec;
    return write(peer, &f, sizeof(f)) == static_cast<ssize_t>(sizeof(f));
  }
  bool SendFd(canid_t id) const {
    canfd_frame f{};
    f.can_id = id;
    f.len = 12;
    return write(peer, &f, sizeof(f)) == static_cast<ssize_t>(sizeof(f));
  }
  // Waits until the thread has queued n frames in all.
  bool WaitDelivered(uint64_t n) {
    for (int i = 0; i < 5000; ++i) {
      Ads841PortCounters c{};
      SocketReceiverCounters(receiver.get(), 0, &c);
      if (c.delivered + c.overruns >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  struct Taken {
    uint32_t id;
    uint8_t flags;
    uint32_t data;
    uint64_t timeUs;
  };
  std::vector<Taken> TakeAll() {
    std::vector<Taken> got;
    for (;;) {
      uint8_t ready = 0;
      Ads841Frame f;
      EXPECT_EQ(SocketReceiverTake(receiver.get(), &ready, &f), 0);
      if (!ready) return got;
      uint32_t data;
      memcpy(&data, f.data, sizeof(data));
      got.push_back({f.id, f.flags, data, f.timeUs});
    }
  }
  int fd = -1, peer = -1;
  std::unique_ptr<SocketReceiver> receiver;
};

// Frames of every kind are queued in order with the socket's receive time.
TEST_F(SocketReceiveTest, QueuesFramesOfEveryKindInOrder) {
  ASSERT_EQ(SocketReceiverStart(receiver.get(), fd), 0);
  uint64_t before = platWallMicroseconds();
  ASSERT_TRUE(Send(0x123, 4, 1));
  ASSERT_TRUE(Send(0x123 | CAN_EFF_FLAG, 4, 2));
  ASSERT_TRUE(Send(0x1ABCDEF | CAN_EFF_FLAG | CAN_RTR_FLAG, 0));
  ASSERT_TRUE(Send(CAN_ERR_FLAG | CAN_ERR_ACK, 8));
  ASSERT_TRUE(SendFd(0x124));
  ASSERT_TRUE(SendFd(0x12345 | CAN_EFF_FLAG));
  ASSERT_TRUE(Send(0x7FF, 4, 3));
  uint64_t after = platWallMicroseconds();
  ASSERT_TRUE(WaitDelivered(7));
  std::vector<Taken> got = TakeAll();
  const struct {
    uint32_t id;
    uint8_t flags;
  } want[] = {
      {0x123, 0},
      {0x123, ADS841_FRAME_EXTENDED},
      {0x1ABCDEF, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE},
      {CAN_ERR_ACK, ADS841_FRAME_ERROR},
      {0x124, ADS841_FRAME_FD},
      {0x12345, ADS841_FRAME_FD | ADS841_FRAME_EXTENDED},
      {0x7FF, 0},
  };
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << i;
    EXPECT_EQ(got[i].flags, want[i].flags) << i;
    EXPECT_GE(got[i].timeUs, before);
    EXPECT_LE(got[i].timeUs, after);
  }
  EXPECT_EQ(got[0].data, 1u);
  EXPECT_EQ(got[6].data, 3u);
}

// The controller's state follows its error frames as a driver reports them: warning and passive
// with the counters, bus-off, the restart; other error classes count without a change.
TEST_F(SocketReceiveTest, ErrorFramesTellTheControllerState) {
  ASSERT_EQ(SocketReceiverStart(receiver.get(), fd), 0);
  const struct {
    canid_t classes;
    uint8_t controller, tec, rec;
    uint32_t state, wantTec, wantRec;
  } steps[] = {
      {CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_WARNING, 96, 0, ADS841_STATE_ERROR_WARNING, 96, 0},
      {CAN_ERR_ACK, 0, 0, 0, ADS841_STATE_ERROR_WARNING, 96, 0},
      {CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_RX_PASSIVE, 100, 130, ADS841_STATE_ERROR_PASSIVE, 100, 130},
      {CAN_ERR_BUSOFF, 0, 0, 0, ADS841_STATE_BUS_OFF, 100, 130},
      {CAN_ERR_RESTARTED | CAN_ERR_CNT, 0, 0, 0, ADS841_STATE_ERROR_ACTIVE, 0, 0},
      {CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_PASSIVE, 128, 0, ADS841_STATE_ERROR_PASSIVE, 128, 0},
      {CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_ACTIVE, 95, 0, ADS841_STATE_ERROR_ACTIVE, 95, 0},
  };
  uint64_t n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(SendError(s.classes, s.controller, s.tec, s.rec));
    ASSERT_TRUE(WaitDelivered(++n));
    ControllerErrors c = SocketReceiverController(receiver.get());
    EXPECT_EQ(c.state, s.state);
    EXPECT_EQ(c.tec, s.wantTec);
    EXPECT_EQ(c.rec, s.wantRec);
    EXPECT_EQ(c.errorFrames, n);
  }
}

// A full queue keeps its oldest frames and counts the rest as overruns, with the kernel's drops
// added; clearing empties the queue and what the socket still holds.
TEST_F(SocketReceiveTest, FullQueueCountsOverrunsAndClearEmptiesIt) {
  const uint32_t extra = 100;
  ASSERT_EQ(SocketReceiverStart(receiver.get(), fd), 0);
  for (uint32_t i = 0; i < kQueueDepth + extra; ++i) ASSERT_TRUE(Send(0x100, 4, i)) << i;
  ASSERT_TRUE(WaitDelivered(kQueueDepth + extra));
  Ads841PortCounters c{};
  SocketReceiverCounters(receiver.get(), 7, &c);
  EXPECT_EQ(c.delivered, kQueueDepth);
  EXPECT_EQ(c.queued, kQueueDepth);
  EXPECT_EQ(c.overruns, extra + 7);
  uint8_t ready = 0;
  Ads841Frame oldest;
  ASSERT_EQ(SocketReceiverTake(receiver.get(), &ready, &oldest), 0);
  ASSERT_EQ(ready, 1);
  EXPECT_EQ(oldest.data[0], 0);
  SocketReceiverStop(receiver.get());
  ASSERT_TRUE(Send(0x200, 1));  // in the socket, not yet read
  SocketReceiverClear(receiver.get());
  EXPECT_TRUE(TakeAll().empty());
}

// A reader takes frames while the thread fills the queue from a fast sender: every frame arrives
// once, in order, or is counted as lost; stopping ends a thread that waits on a quiet socket.
TEST_F(SocketReceiveTest, ReaderAndThreadShareTheQueue) {
  const uint32_t total = 50000;
  ASSERT_EQ(SocketReceiverStart(receiver.get(), fd), 0);
  std::thread sender([&] {
    for (uint32_t i = 0; i < total; ++i) ASSERT_TRUE(Send(0x100 + (i & 0xFF), 4, i));
  });
  std::vector<Taken> got;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::vector<Taken> more = TakeAll();
    got.insert(got.end(), more.begin(), more.end());
    Ads841PortCounters c{};
    SocketReceiverCounters(receiver.get(), 0, &c);
    if (got.size() + c.overruns == total || std::chrono::steady_clock::now() > end) break;
    if (more.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  sender.join();
  Ads841PortCounters c{};
  SocketReceiverCounters(receiver.get(), 0, &c);
  EXPECT_EQ(got.size() + c.overruns, total);
  EXPECT_EQ(c.delivered, got.size());
  for (size_t i = 1; i < got.size(); ++i) {
    ASSERT_GT(got[i].data, got[i - 1].data) << i;
    ASSERT_GE(got[i].timeUs, got[i - 1].timeUs) << i;
  }
  printf("%zu of %u frames taken, %llu lost to the full queue\n", got.size(), total,
         static_cast<unsigned long long>(c.overruns));
  auto stopStart = std::chrono::steady_clock::now();
  SocketReceiverStop(receiver.get());
  EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(1));
}

}  // namespace

// Tests of the SocketCAN backend on a real Linux CAN stack: ports on vcan0 and vcan1, and a raw
// socket of the test's own as another node. They run where those interfaces exist (tests/uml
// runs them inside User-Mode Linux, with both interfaces carrying FD frames) and skip elsewhere.
// The link test takes vcan1 down, which needs CAP_NET_ADMIN.
#include <errno.h>
#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ads841/backend.h"
#include "ads841/card_errors.h"
#include "ads841/socketcan_frames.h"
#include "plat/clock.h"
#include "tests/ads841/card_fixture.h"

namespace {

// Card ports of the registry fixture: two on vcan0, one on vcan1.
constexpr uint16_t kDeviceA = 20, kDeviceB = 21, kDeviceLink = 22;
constexpr int kWaitRounds = 2000;  // 1 ms each

// A raw CAN socket bound to one interface: the other node on the bus.
struct RawNode {
  int fd = -1;
  explicit RawNode(const char* interfaceName) {
    fd = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (fd < 0) return;
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = static_cast<int>(if_nametoindex(interfaceName));
    int on = 1;
    setsockopt(fd, SOL_CAN_RAW, CAN_RAW_FD_FRAMES, &on, sizeof(on));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~RawNode() {
    if (fd >= 0) close(fd);
  }
  bool Send(const can_frame& frame) const {
    return write(fd, &frame, sizeof(frame)) == static_cast<ssize_t>(sizeof(frame));
  }
  bool SendFd(const canfd_frame& frame) const {
    return write(fd, &frame, sizeof(frame)) == static_cast<ssize_t>(sizeof(frame));
  }
  // The next frame on the interface within 2 s: its size (CAN_MTU or CANFD_MTU), 0 for none.
  size_t Read(canfd_frame* frame) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitRounds) != 1) return 0;
    ssize_t n = read(fd, frame, sizeof(*frame));
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
};

can_frame Frame(canid_t id, uint8_t len, uint64_t data = 0) {
  can_frame f{};
  f.can_id = id;
  f.len = len;
  for (int i = 0; i < len && i < CAN_MAX_DLEN; ++i) f.data[i] = static_cast<uint8_t>(data >> (8 * i));
  return f;
}

// The image a port receives for a standard frame: data bytes beyond the length are 0.
Image Received(uint16_t id, uint8_t dlc, uint64_t data, bool rtr = false) {
  uint64_t kept = (rtr || dlc == 0) ? 0 : (dlc >= 8 ? data : data & ((uint64_t{1} << (8 * dlc)) - 1));
  return MakeImage(id, dlc, kept, rtr);
}

bool SameImage(const Image& a, const Image& b) { return memcmp(a.b, b.b, sizeof(a.b)) == 0; }

std::string Show(const Image& m) {
  char text[40];
  snprintf(text, sizeof(text), "%03X dlc %u rtr %u data %016llX", ImageId(m), m.b[1] & 0x0F,
           (m.b[1] >> 4) & 1, static_cast<unsigned long long>(ImageData(m)));
  return text;
}

bool SetLinkUp(const char* name, bool up) {
  int fd = socket(PF_CAN, SOCK_RAW, CAN_RAW);
  if (fd < 0) return false;
  ifreq ifr{};
  snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", name);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  if (ok) {
    ifr.ifr_flags = static_cast<short>(up ? (ifr.ifr_flags | IFF_UP) : (ifr.ifr_flags & ~IFF_UP));
    ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  }
  close(fd);
  return ok;
}

class SocketCanStackTest : public CardTest {
 protected:
  void SetUp() override {
    int probe = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    bool stack = probe >= 0 && if_nametoindex("vcan0") != 0 && if_nametoindex("vcan1") != 0;
    if (probe >= 0) close(probe);
    if (!stack) GTEST_SKIP() << "no SocketCAN with vcan0 and vcan1 here (tests/uml runs these)";
    CardTest::SetUp();
  }

  // Frames arriving on port until count have come or nothing came for a while.
  static std::vector<Image> Receive(uint16_t port, size_t count) {
    std::vector<Image> frames;
    for (int idle = 0; frames.size() < count && idle < kWaitRounds; ++idle) {
      std::vector<Image> more = Drain(port);
      if (!more.empty()) idle = 0;
      frames.insert(frames.end(), more.begin(), more.end());
      if (frames.size() < count) usleep(1000);
    }
    return frames;
  }

  static void ExpectFrames(const std::vector<Image>& got, const std::vector<Image>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(SameImage(got[i], want[i])) << i << ": " << Show(got[i]) << " want " << Show(want[i]);
  }
};

// Frames of every shape pass between two ports, in order, both ways, without an echo to the
// sender.
TEST_F(SocketCanStackTest, PortsExchangeFramesBothWays) {
  uint16_t a = OpenConfigured(kDeviceA);
  uint16_t b = OpenConfigured(kDeviceB);
  const Image frames[] = {
      MakeImage(0x123, 8, 0x8877665544332211), MakeImage(0x000, 0), MakeImage(0x7FF, 1, 0xA5),
      MakeImage(0x456, 0, 0, true),           MakeImage(0x456, 3, 0, true),
      MakeImage(0x0F0, 8, 0, true),           MakeImage(0x555, 4, 0xDEADBEEF),
  };
  const uint16_t ends[][2] = {{a, b}, {b, a}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end[0]);
    for (const Image& m : frames) ASSERT_EQ(CANSendMsg(end[0], m.b, 1), 0);
    ExpectFrames(Receive(end[1], std::size(frames)), {std::begin(frames), std::end(frames)});
    EXPECT_TRUE(Drain(end[0]).empty());
    EXPECT_EQ(Counters(end[0]).sent, std::size(frames));
  }
}

// The acceptance filter compares identifier bits 10..3 with the code where the mask bit is 0.
// The kernel applies it: a frame outside it is never queued on the port's socket.
TEST_F(SocketCanStackTest, AcceptanceCodeAndMaskFilterInTheKernel) {
  struct FilterCase {
    uint8_t code, mask;
    std::vector<uint16_t> pass;  // of the identifiers sent below
  };
  const uint16_t sent[] = {0x000, 0x007, 0x100, 0x107, 0x108, 0x180, 0x300, 0x7FF};
  const FilterCase cases[] = {
      {0x00, 0xFF, {0x000, 0x007, 0x100, 0x107, 0x108, 0x180, 0x300, 0x7FF}},
      {0x20, 0x00, {0x100, 0x107}},
      {0x20, 0x01, {0x100, 0x107, 0x108}},
      {0x20, 0x50, {0x100, 0x107, 0x180, 0x300}},
      {0xFF, 0x00, {0x7FF}},
  };
  RawNode node("vcan0");
  ASSERT_GE(node.fd, 0);
  uint16_t port = OpenConfigured(kDeviceA);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " mask " << int(c.mask));
    ASSERT_EQ(CANSetAcp(port, c.code, c.mask), 0);
    ASSERT_EQ(CANSetNormal(port), 0);
    uint64_t takenBefore = Counters(port).taken;
    for (uint16_t id : sent) ASSERT_TRUE(node.Send(Frame(id, 2, id)));
    // Frames of one node arrive in order: a marker that the filter passes ends the round.
    const uint16_t marker = static_cast<uint16_t>(c.code << 3);
    ASSERT_TRUE(node.Send(Frame(marker, 0)));
    std::vector<Image> want;
    for (uint16_t id : c.pass) want.push_back(Received(id, 2, id));
    want.push_back(Received(marker, 0, 0));
    ExpectFrames(Receive(port, want.size()), want);
    EXPECT_TRUE(Drain(port).empty());
    EXPECT_EQ(Counters(port).taken - takenBefore, want.size());
  }
  EXPECT_EQ(Counters(port).overruns, 0u);
}

// Extended, error and CAN FD frames never reach the image (it carries classic 11-bit frames):
// CANQueryMsg passes over them and counts them by kind; an FD frame with an 11-bit identifier
// reaches the port only where the filter passes it.
TEST_F(SocketCanStackTest, ExtendedErrorAndFdFramesAreCountedNotReceived) {
  RawNode node("vcan0");
  ASSERT_GE(node.fd, 0);
  uint16_t port = OpenConfigured(kDeviceA, k250Btr0, k250Btr1, 0x24, 0x00);  // 0x120..0x127
  // Each of these has identifier bits that the filter would pass as a standard frame.
  ASSERT_TRUE(node.Send(Frame(0x123 | CAN_EFF_FLAG, 8, 1)));
  ASSERT_TRUE(node.Send(Frame(0x12345678 | CAN_EFF_FLAG, 2, 2)));
  ASSERT_TRUE(node.Send(Frame(0x123 | CAN_EFF_FLAG | CAN_RTR_FLAG, 0)));
  ASSERT_TRUE(node.Send(Frame(CAN_ERR_FLAG | CAN_ERR_BUSOFF, CAN_ERR_DLC)));
  canfd_frame fd{};
  fd.len = 12;
  for (canid_t id : {canid_t{0x123}, canid_t{0x321}, canid_t{0x1234 | CAN_EFF_FLAG}}) {
    fd.can_id = id;
    ASSERT_TRUE(node.SendFd(fd));
  }
  ASSERT_TRUE(node.Send(Frame(0x124, 1, 0x5A)));  // arrives after the others would have
  ExpectFrames(Receive(port, 1), {Received(0x124, 1, 0x5A)});
  EXPECT_TRUE(Drain(port).empty());
  Ads841SkippedFrames skipped{};
  ASSERT_EQ(ads841SkippedFrames(port, &skipped), 0);
  EXPECT_EQ(skipped.extended, 3u);
  EXPECT_EQ(skipped.error, 1u);
  EXPECT_EQ(skipped.fd, 2u);  // not 0x321: the acceptance filter holds it back
  EXPECT_EQ(Counters(port).overruns, 0u);
}

Ads841Frame Record(uint32_t id, uint8_t flags, uint8_t len) {
  Ads841Frame f{};
  f.id = id;
  f.flags = flags;
  f.len = len;
  if (!(flags & (ADS841_FRAME_REMOTE | ADS841_FRAME_ERROR)))
    for (int i = 0; i < len; ++i) f.data[i] = static_cast<uint8_t>(0x40 + i);
  return f;
}

// Frame records of every kind, as the card sends them.
const Ads841Frame kEveryKind[] = {
    Record(0x123, 0, 8),
    Record(0x1ABCDEF0, ADS841_FRAME_EXTENDED, 3),
    Record(0x456, ADS841_FRAME_REMOTE, 3),
    Record(0x1FFFFFFF, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, 0),
    Record(0x124, ADS841_FRAME_FD, 12),
    Record(0x125, ADS841_FRAME_FD | ADS841_FRAME_BRS, 64),
    Record(0x12345, ADS841_FRAME_FD | ADS841_FRAME_EXTENDED | ADS841_FRAME_BRS | ADS841_FRAME_ESI, 48),
    Record(0x7FF, 0, 0),
};

std::string ShowRecord(const Ads841Frame& f) {
  char text[64];
  snprintf(text, sizeof(text), "%X flags %02X len %u data %02X..%02X", f.id, f.flags, f.len,
           f.data[0], f.len ? f.data[f.len - 1] : 0);
  return text;
}

// Every frame arriving on port (ads841QueryFrame) until count have come or none for a while.
std::vector<Ads841Frame> ReceiveFrames(uint16_t port, size_t count) {
  std::vector<Ads841Frame> frames;
  for (int idle = 0; frames.size() < count && idle < kWaitRounds; ++idle) {
    Ads841Frame f;
    uint8_t ready = 0;
    while (frames.size() < count && ads841QueryFrame(port, &ready, &f) == 0 && ready) {
      frames.push_back(f);
      idle = 0;
    }
    if (frames.size() < count) usleep(1000);
  }
  return frames;
}

// Frames of every kind from another node reach the port as frame records with the kernel's
// time; error frames of every class come too, and their controller class and counters give
// the port's controller state.
TEST_F(SocketCanStackTest, FramesOfEveryKindAndErrorFramesAreReceived) {
  RawNode node("vcan0");
  ASSERT_GE(node.fd, 0);
  uint16_t port = OpenConfigured(kDeviceA);
  uint64_t before = platWallMicroseconds();
  for (const Ads841Frame& f : kEveryKind) {
    canfd_frame frame;
    size_t size = CanFrameFromRecord(f, &frame);
    ASSERT_EQ(write(node.fd, &frame, size), static_cast<ssize_t>(size)) << ShowRecord(f);
  }
  const struct {
    canid_t classes;
    uint8_t controller, tec, rec;
  } errors[] = {
      {CAN_ERR_ACK, 0, 0, 0},
      {CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_WARNING, 100, 3},
      {CAN_ERR_PROT | CAN_ERR_CNT, 0, 104, 3},
      {CAN_ERR_CRTL | CAN_ERR_CNT, CAN_ERR_CRTL_TX_PASSIVE, 136, 3},
  };
  for (const auto& e : errors) {
    can_frame frame = Frame(CAN_ERR_FLAG | e.classes, CAN_ERR_DLC);
    frame.data[1] = e.controller;
    frame.data[6] = e.tec;
    frame.data[7] = e.rec;
    ASSERT_TRUE(node.Send(frame));
  }
  uint64_t after = platWallMicroseconds();
  std::vector<Ads841Frame> got = ReceiveFrames(port, std::size(kEveryKind) + std::size(errors));
  ASSERT_EQ(got.size(), std::size(kEveryKind) + std::size(errors));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_GE(got[i].timeUs, before) << i;
    EXPECT_LE(got[i].timeUs, after) << i;
    got[i].timeUs = 0;
  }
  for (size_t i = 0; i < std::size(kEveryKind); ++i)
    EXPECT_EQ(memcmp(&got[i], &kEveryKind[i], sizeof(Ads841Frame)), 0)
        << i << ": " << ShowRecord(got[i]) << " want " << ShowRecord(kEveryKind[i]);
  for (size_t i = 0; i < std::size(errors); ++i) {
    const Ads841Frame& f = got[std::size(kEveryKind) + i];
    EXPECT_EQ(f.flags, ADS841_FRAME_ERROR) << i;
    EXPECT_EQ(f.id, errors[i].classes) << i;
    EXPECT_EQ(f.data[6], errors[i].tec) << i;
  }
  Ads841ControllerState state{};
  ASSERT_EQ(ads841ControllerState(port, &state), 0);
  EXPECT_EQ(state.state, ADS841_STATE_ERROR_PASSIVE);
  EXPECT_EQ(state.tec, 136u);
  EXPECT_EQ(state.rec, 3u);
  EXPECT_EQ(state.errorFrames, std::size(errors));
  EXPECT_EQ(state.dataBitRate, 0u);  // vcan has no bit timing
}

// The port sends frames of every kind: another node and another port see them as sent; an
// error frame is refused.
TEST_F(SocketCanStackTest, FramesOfEveryKindAreSent) {
  RawNode node("vcan0");
  ASSERT_GE(node.fd, 0);
  uint16_t a = OpenConfigured(kDeviceA);
  uint16_t b = OpenConfigured(kDeviceB);
  for (const Ads841Frame& f : kEveryKind) ASSERT_EQ(ads841SendFrame(a, &f, 1), 0) << ShowRecord(f);
  for (const Ads841Frame& f : kEveryKind) {
    canfd_frame frame;
    size_t size = node.Read(&frame);
    Ads841Frame seen;
    ASSERT_TRUE(CanFrameToRecord(frame, size, &seen)) << "size " << size;
    EXPECT_EQ(memcmp(&seen, &f, sizeof(seen)), 0) << ShowRecord(seen) << " want " << ShowRecord(f);
  }
  std::vector<Ads841Frame> got = ReceiveFrames(b, std::size(kEveryKind));
  ASSERT_EQ(got.size(), std::size(kEveryKind));
  for (size_t i = 0; i < got.size(); ++i) {
    got[i].timeUs = 0;
    EXPECT_EQ(memcmp(&got[i], &kEveryKind[i], sizeof(Ads841Frame)), 0) << i;
  }
  Ads841Frame error = Record(CAN_ERR_CRTL, ADS841_FRAME_ERROR, CAN_ERR_DLC);
  EXPECT_EQ(ads841SendFrame(a, &error, 1), ADS841_ERR_ARGUMENT);
  EXPECT_EQ(Counters(a).sent, std::size(kEveryKind));
}

// A burst larger than the port's queue, sent while the port is not read: what the queue (or the
// kernel) could not hold is counted as overruns, and what arrives is the start of the burst in
// order.
TEST_F(SocketCanStackTest, BurstBeyondTheQueueCountsItsLosses) {
  const uint32_t kBurst = 5000;
  RawNode node("vcan0");
  ASSERT_GE(node.fd, 0);
  uint16_t port = OpenConfigured(kDeviceA);
  for (uint32_t i = 0; i < kBurst; ++i) ASSERT_TRUE(node.Send(Frame(0x100 + (i & 0xFF), 4, i))) << i;
  // The kernel has delivered or dropped every frame once its write returned; the port's thread
  // has queued or lost each once the counts add up.
  for (int wait = 0; wait < kWaitRounds; ++wait) {
    Ads841PortCounters c = Counters(port);
    if (c.delivered + c.overruns >= kBurst) break;
    usleep(1000);
  }
  uint64_t lost = Counters(port).overruns;
  EXPECT_EQ(Counters(port).queued, kQueueDepth);
  std::vector<Image> got = Receive(port, kBurst - lost);
  EXPECT_TRUE(Drain(port).empty());
  Ads841PortCounters c = Counters(port);
  EXPECT_EQ(c.overruns, lost);
  EXPECT_GT(c.overruns, 0u) << "the burst fitted into the queue";
  EXPECT_EQ(got.size() + c.overruns, kBurst);
  EXPECT_EQ(c.taken, got.size());
  for (uint32_t i = 0; i < got.size(); ++i)
    ASSERT_TRUE(SameImage(got[i], Received(0x100 + (i & 0xFF), 4, i))) << i << ": " << Show(got[i]);
  printf("burst of %u frames: %zu received, %llu lost to the full queue\n", kBurst,
         got.size(), static_cast<unsigned long long>(c.overruns));
}

// Frames keep the kernel's receive time: a port read late still tells the gap between two
// frames and a time before the read.
TEST_F(SocketCanStackTest, FramesKeepTheKernelsReceiveTime) {
  RawNode node("vcan0");
  ASSERT_GE(node.fd, 0);
  uint16_t port = OpenConfigured(kDeviceA);
  uint64_t before = platWallMicroseconds();
  ASSERT_TRUE(node.Send(Frame(0x101, 0)));
  usleep(30000);
  ASSERT_TRUE(node.Send(Frame(0x102, 0)));
  uint64_t sent = platWallMicroseconds();
  usleep(30000);
  uint64_t times[2];
  for (int i = 0; i < 2; ++i) {
    Image m;
    uint8_t ready = 0;
    for (int wait = 0; wait < kWaitRounds && !ready; ++wait) {
      ASSERT_EQ(ads841QueryMsgTimed(port, &ready, m.b, &times[i]), 0);
      if (!ready) usleep(1000);
    }
    ASSERT_EQ(ready, 1);
    EXPECT_EQ(ImageId(m), 0x101 + i);
  }
  EXPECT_GE(times[0], before);
  EXPECT_GE(times[1] - times[0], 30000u);
  EXPECT_LE(times[1], sent);
}

// A missing or down interface refuses the open. A link that goes down under an open port is
// reported once to the poll (the kernel reports it to the first call on the socket), and fails
// every send while it stays down; once it is up the port works again.
TEST_F(SocketCanStackTest, MissingOrDownInterfaceFailsCleanly) {
  struct OpenCase {
    uint16_t device;
    bool linkUp;
    int rc;
  };
  const OpenCase cases[] = {
      {4, true, ADS841_ERR_NO_DEVICE},  // "torvikcan9" does not exist
      {kDeviceLink, false, ADS841_ERR_LINK_DOWN},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.device);
    ASSERT_TRUE(SetLinkUp("vcan1", c.linkUp));
    uint16_t port = 0, host = 0, baud = 0;
    EXPECT_EQ(CANPortOpen(c.device, &port, &host, &baud), c.rc);
  }
  ASSERT_TRUE(SetLinkUp("vcan1", true));
  uint16_t port = OpenConfigured(kDeviceLink);
  ASSERT_TRUE(SetLinkUp("vcan1", false));
  uint8_t ready = 1;
  Image got;
  EXPECT_EQ(CANQueryMsg(port, &ready, got.b), ADS841_ERR_LINK_DOWN);
  EXPECT_EQ(CANQueryMsg(port, &ready, got.b), 0);
  EXPECT_EQ(ready, 0);
  Image m = MakeImage(0x111, 1, 1);
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(CANSendMsg(port, m.b, 0), ADS841_ERR_LINK_DOWN);
  ASSERT_TRUE(SetLinkUp("vcan1", true));
  RawNode node("vcan1");
  ASSERT_GE(node.fd, 0);
  EXPECT_EQ(CANSendMsg(port, m.b, 0), 0);
  ASSERT_TRUE(node.Send(Frame(0x222, 1, 2)));
  ExpectFrames(Receive(port, 1), {Received(0x222, 1, 2)});
}

}  // namespace

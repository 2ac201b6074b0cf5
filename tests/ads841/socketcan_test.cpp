// Tests of the SocketCAN backend. Without kernel CAN support (or without the interface) opening
// fails cleanly; the exchange between two ports runs only where vcan0 exists.
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ads841/card_errors.h"
#include "tests/ads841/card_fixture.h"

namespace {

TEST_F(CardTest, SocketCanOpenFailsCleanlyWithoutItsInterface) {
  for (uint16_t device : {4, 11}) {  // unknown interface; interface name too long
    uint16_t port = 0, host = 0, baud = 0;
    EXPECT_NE(CANPortOpen(device, &port, &host, &baud), 0) << device;
    EXPECT_NE(CANPortOpen(device, &port, &host, &baud), ADS841_ERR_BUSY) << device;
    EXPECT_NE(CANPortClose(device == 4 ? 10 : 14), 0);  // nothing was left open
  }
}

TEST_F(CardTest, SocketCanPortsExchangeFramesOnVcan) {
  int probe = socket(PF_CAN, SOCK_RAW, 1 /* CAN_RAW */);
  if (probe < 0 || if_nametoindex("vcan0") == 0) {
    if (probe >= 0) close(probe);
    GTEST_SKIP() << "no SocketCAN or no vcan0 here";
  }
  close(probe);
  uint16_t a = OpenConfigured(20);
  uint16_t b = OpenConfigured(21, k250Btr0, k250Btr1, 0x20, 0x00);  // takes 0x100..0x107 only
  Image pass = MakeImage(0x105, 15, 0x0102030405060708);
  Image drop = MakeImage(0x200, 1, 1);
  ASSERT_EQ(CANSendMsg(a, drop.b, 1), 0);
  ASSERT_EQ(CANSendMsg(a, pass.b, 1), 0);
  std::vector<Image> got;
  for (int i = 0; i < 100 && got.empty(); ++i) {
    got = Drain(b);
    usleep(1000);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(ImageId(got[0]), 0x105);
  EXPECT_EQ(ImageData(got[0]), 0x0102030405060708u);
  EXPECT_TRUE(Drain(a).empty());  // no echo to the sender
}

}  // namespace

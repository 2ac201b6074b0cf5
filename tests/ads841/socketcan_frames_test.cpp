// Tests of the SocketCAN translations: the bit rate of every row of the monitor's baud table,
// and frame records to SocketCAN frames and back.
#include "ads841/socketcan_frames.h"

#include <gtest/gtest.h>
#include <linux/can/error.h>

namespace {

TEST(SocketCanFramesTest, BaudTableTimingGivesItsBitRate) {
  struct Row {
    uint32_t kbit;
    uint16_t btr0, btr1;
  } rows[] = {
      {10, 0x1F, 0x7F},  {16, 0x13, 0x7F},  {20, 0x0F, 0x7F}, {32, 0x09, 0x7F},
      {40, 0x07, 0x7F},  {50, 0x0F, 0x16},  {80, 0x03, 0x7F}, {100, 0x07, 0x16},
      {125, 0x03, 0x1C}, {250, 0x01, 0x1C}, {500, 0x00, 0x1C}, {666, 0x00, 0x18},
      {800, 0x00, 0x16}, {1000, 0x00, 0x14},
  };
  for (const Row& r : rows) EXPECT_EQ(Sja1000BitRate(r.btr0, r.btr1) / 1000, r.kbit) << r.kbit;
  // Synchronisation jump width (btr0 bits 7..6) and sampling mode (btr1 bit 7) leave the rate.
  EXPECT_EQ(Sja1000BitRate(0xC1, 0x9C), 250000u);
}

Ads841Frame Record(uint32_t id, uint8_t flags, uint8_t len, uint8_t len8Dlc = 0) {
  Ads841Frame f{};
  f.id = id;
  f.flags = flags;
  f.len = len;
  f.len8Dlc = len8Dlc;
  if (!(flags & ADS841_FRAME_REMOTE))
    for (int i = 0; i < len; ++i) f.data[i] = static_cast<uint8_t>(0xA0 + i);
  return f;
}

// Every kind a port sends reaches the socket as the kernel expects it and reads back the same.
TEST(SocketCanFramesTest, RecordsOfEveryKindSurviveTheRoundTrip) {
  struct Case {
    Ads841Frame record;
    canid_t canId;
    size_t size;
    uint8_t fdFlags;
  } cases[] = {
      {Record(0x000, 0, 0), 0x000, CAN_MTU, 0},
      {Record(0x7FF, 0, 8), 0x7FF, CAN_MTU, 0},
      {Record(0x2A5, ADS841_FRAME_REMOTE, 4), 0x2A5 | CAN_RTR_FLAG, CAN_MTU, 0},
      {Record(0x123, 0, 8, 15), 0x123, CAN_MTU, 0},
      {Record(0x1ABCDEF0, ADS841_FRAME_EXTENDED, 3), 0x1ABCDEF0 | CAN_EFF_FLAG, CAN_MTU, 0},
      {Record(0x1FFFFFFF, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, 0),
       0x1FFFFFFF | CAN_EFF_FLAG | CAN_RTR_FLAG, CAN_MTU, 0},
      {Record(0x124, ADS841_FRAME_FD, 12), 0x124, CANFD_MTU, 0},
      {Record(0x125, ADS841_FRAME_FD | ADS841_FRAME_BRS, 64), 0x125, CANFD_MTU, CANFD_BRS},
      {Record(0x12345, ADS841_FRAME_FD | ADS841_FRAME_EXTENDED | ADS841_FRAME_BRS | ADS841_FRAME_ESI, 48),
       0x12345 | CAN_EFF_FLAG, CANFD_MTU, CANFD_BRS | CANFD_ESI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.id);
    canfd_frame frame;
    ASSERT_EQ(CanFrameFromRecord(c.record, &frame), c.size);
    EXPECT_EQ(frame.can_id, c.canId);
    EXPECT_EQ(frame.len, c.record.len);
    if (c.size == CANFD_MTU) {
      EXPECT_EQ(frame.flags, c.fdFlags);
    } else {
      EXPECT_EQ(reinterpret_cast<can_frame&>(frame).len8_dlc, c.record.len8Dlc);
    }
    Ads841Frame back;
    ASSERT_TRUE(CanFrameToRecord(frame, c.size, &back));
    EXPECT_EQ(memcmp(&back, &c.record, sizeof(back)), 0);
  }
}

// Error frames keep their classes in the identifier and their data; bytes beyond a frame's
// length are 0 in the record; an FD length between two FD lengths is rounded up; a message of
// another size is no frame.
TEST(SocketCanFramesTest, ReceivedFramesAreReadIntoCleanRecords) {
  canfd_frame frame{};
  frame.can_id = CAN_ERR_FLAG | CAN_ERR_CRTL | CAN_ERR_CNT;
  frame.len = CAN_ERR_DLC;
  frame.data[1] = CAN_ERR_CRTL_TX_PASSIVE;
  frame.data[6] = 128;
  Ads841Frame r;
  ASSERT_TRUE(CanFrameToRecord(frame, CAN_MTU, &r));
  EXPECT_EQ(r.flags, ADS841_FRAME_ERROR);
  EXPECT_EQ(r.id, CAN_ERR_CRTL | CAN_ERR_CNT);
  EXPECT_EQ(r.len, 8);
  EXPECT_EQ(r.data[1], CAN_ERR_CRTL_TX_PASSIVE);
  EXPECT_EQ(r.data[6], 128);

  memset(&frame, 0, sizeof(frame));
  frame.can_id = 0x123;
  frame.len = 2;
  memset(frame.data, 0x77, sizeof(frame.data));
  ASSERT_TRUE(CanFrameToRecord(frame, CAN_MTU, &r));
  EXPECT_EQ(r.len, 2);
  EXPECT_EQ(r.data[1], 0x77);
  EXPECT_EQ(r.data[2], 0);
  frame.len = 13;
  ASSERT_TRUE(CanFrameToRecord(frame, CANFD_MTU, &r));
  EXPECT_EQ(r.len, 16);
  EXPECT_EQ(r.data[12], 0x77);
  frame.can_id |= CAN_RTR_FLAG;
  frame.len = 3;
  ASSERT_TRUE(CanFrameToRecord(frame, CAN_MTU, &r));
  EXPECT_EQ(r.flags, ADS841_FRAME_REMOTE);
  EXPECT_EQ(r.len, 3);
  EXPECT_EQ(r.data[0], 0);
  EXPECT_FALSE(CanFrameToRecord(frame, 12, &r));
}

}  // namespace

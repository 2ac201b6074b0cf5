// Tests of the SocketCAN translations: the bit rate of every row of the monitor's baud table,
// and frame images to SocketCAN frames and back.
#include "ads841/socketcan_frames.h"

#include <gtest/gtest.h>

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

TEST(SocketCanFramesTest, ImagesSurviveTheRoundTrip) {
  const uint8_t images[][10] = {
      {0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},                     // id 0, no data
      {0xFF, 0xE8, 1, 2, 3, 4, 5, 6, 7, 8},                     // id 0x7FF, 8 bytes
      {0x54, 0xB4, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0},         // id 0x2A5, RTR, 4
      {0x24, 0x6F, 9, 8, 7, 6, 5, 4, 3, 2},                     // DLC 15
  };
  for (const auto& image : images) {
    can_frame frame;
    CanFrameFromImage(image, &frame);
    uint8_t back[10];
    CanImageFromFrame(frame, back);
    EXPECT_EQ(memcmp(back, image, 10), 0) << int(image[0]);
  }
  can_frame frame;
  CanFrameFromImage(images[2], &frame);
  EXPECT_EQ(frame.can_id, 0x2A5u | CAN_RTR_FLAG);
  EXPECT_EQ(frame.len, 4);
  CanFrameFromImage(images[3], &frame);
  EXPECT_EQ(frame.len, 8);
  EXPECT_EQ(frame.len8_dlc, 15);
}

TEST(SocketCanFramesTest, ReceivedFramesClearBytesBeyondTheirLength) {
  can_frame frame{};
  frame.can_id = 0x123;
  frame.len = 2;
  memset(frame.data, 0x77, sizeof(frame.data));
  uint8_t image[10];
  memset(image, 0xEE, sizeof(image));
  CanImageFromFrame(frame, image);
  const uint8_t want[10] = {0x24, 0x62, 0x77, 0x77, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(image, want, 10), 0);
}

}  // namespace

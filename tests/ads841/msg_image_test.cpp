// Tests of the message image: fields to bytes and back for identifiers at the ends of the 11
// bits, remote frames, every data length code, and the script file's 16-bit head.
#include "ads841/msg_image.h"

#include <gtest/gtest.h>

namespace {

const uint8_t kData[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

struct Case {
  uint16_t id;
  bool rtr;
  uint8_t dlc;
  uint8_t image[ADS841_MSG_SIZE];  // with kData as the fields' data
};

const Case kCases[] = {
    {0x000, false, 0, {0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
    {0x7FF, false, 8, {0xFF, 0xE8, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    {0x2A5, true, 4, {0x54, 0xB4, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}},
    {0x001, true, 0, {0x00, 0x30, 0, 0, 0, 0, 0, 0, 0, 0}},
    {0x400, false, 1, {0x80, 0x01, 0x11, 0, 0, 0, 0, 0, 0, 0}},
    {0x007, false, 7, {0x00, 0xE7, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0}},
    {0x123, false, 9, {0x24, 0x69, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    {0x123, true, 15, {0x24, 0x7F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
};

TEST(MsgImageTest, FieldsPackToTheirBytesAndBack) {
  for (const Case& c : kCases) {
    MsgFields m{c.id, c.rtr, c.dlc, {}};
    memcpy(m.data, kData, sizeof m.data);
    uint8_t image[ADS841_MSG_SIZE];
    memset(image, 0xEE, sizeof image);
    MsgImagePack(m, image);
    EXPECT_EQ(memcmp(image, c.image, sizeof image), 0) << std::hex << c.id << " dlc " << int(c.dlc);

    MsgFields back = MsgImageUnpack(c.image);
    EXPECT_EQ(back.id, c.id);
    EXPECT_EQ(back.rtr, c.rtr);
    EXPECT_EQ(back.dlc, c.dlc);
    EXPECT_EQ(MsgIdJoin(c.image[0], uint8_t(c.image[1] >> 5)), c.id);
    EXPECT_EQ(MsgHeadPack(c.id, c.rtr, c.dlc), (c.image[0] << 8) | c.image[1]);
    MsgFields head = MsgHeadUnpack(uint16_t((c.image[0] << 8) | c.image[1]));
    EXPECT_EQ(head.id, c.id);
    EXPECT_EQ(head.rtr, c.rtr);
    EXPECT_EQ(head.dlc, c.dlc);
  }
}

TEST(MsgImageTest, EveryLengthCodeCarriesAtMostEightBytes) {
  for (uint8_t dlc = 0; dlc <= 15; ++dlc) {
    MsgFields m{0x555, false, dlc, {}};
    memcpy(m.data, kData, sizeof m.data);
    uint8_t image[ADS841_MSG_SIZE];
    MsgImagePack(m, image);
    int len = MsgDataLength(dlc);
    EXPECT_EQ(len, dlc < 8 ? dlc : 8);
    EXPECT_EQ(image[1] & 0x0F, dlc);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image[2 + i], i < len ? kData[i] : 0) << "dlc " << int(dlc) << " byte " << i;
    // Unpacking keeps every byte the image holds, also beyond the length.
    image[9] = 0x99;
    EXPECT_EQ(MsgImageUnpack(image).data[7], 0x99);
  }
}

}  // namespace

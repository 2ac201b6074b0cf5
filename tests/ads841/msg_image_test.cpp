// Tests of the message image: fields to bytes and back for identifiers at the ends of the 11
// bits, remote frames, every data length code, and the script file's 16-bit head; the image as
// a frame record, which frames it holds, the FD length table and which records can be sent.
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

// An image read into a record and packed again is the image (a remote frame's data bytes are
// not carried); the record has the length and code the image gives.
TEST(MsgImageTest, ImagesSurviveTheFrameRecord) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    Ads841Frame f;
    memset(&f, 0xEE, sizeof f);
    MsgImageToFrame(c.image, &f);
    EXPECT_EQ(f.id, c.id);
    EXPECT_EQ(f.flags, c.rtr ? ADS841_FRAME_REMOTE : 0);
    EXPECT_EQ(f.len, c.dlc < 8 ? c.dlc : 8);
    EXPECT_EQ(f.len8Dlc, c.dlc > 8 ? c.dlc : 0);
    EXPECT_EQ(f.timeUs, 0u);
    for (int i = f.len; i < ADS841_FRAME_DATA_MAX; ++i) ASSERT_EQ(f.data[i], 0) << i;
    EXPECT_TRUE(MsgImageHolds(f));
    EXPECT_TRUE(Ads841FrameSendable(f));
    uint8_t back[ADS841_MSG_SIZE];
    MsgImageFromFrame(f, back);
    uint8_t want[ADS841_MSG_SIZE];
    memcpy(want, c.image, sizeof want);
    if (c.rtr) memset(want + 2, 0, kMsgDataMax);
    EXPECT_EQ(memcmp(back, want, sizeof back), 0);
  }
}

TEST(MsgImageTest, ImageHoldsClassicStandardFramesOnly) {
  const struct {
    uint32_t id;
    uint8_t flags;
    bool holds;
  } cases[] = {
      {0x7FF, 0, true},
      {0x7FF, ADS841_FRAME_REMOTE, true},
      {0x7FF, ADS841_FRAME_EXTENDED, false},
      {0x800, 0, false},
      {0x123, ADS841_FRAME_FD, false},
      {0x004, ADS841_FRAME_ERROR, false},
  };
  for (const auto& c : cases) {
    Ads841Frame f{};
    f.id = c.id;
    f.flags = c.flags;
    EXPECT_EQ(MsgImageHolds(f), c.holds) << std::hex << c.id << " flags " << int(c.flags);
  }
}

TEST(MsgImageTest, FdLengthsAndTheirCodes) {
  const uint8_t lengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
  for (uint8_t dlc = 0; dlc < 16; ++dlc) {
    EXPECT_EQ(Ads841FdLength(dlc), lengths[dlc]);
    EXPECT_EQ(Ads841FdDlc(lengths[dlc]), dlc);
  }
  // A length between two is held by the next code.
  EXPECT_EQ(Ads841FdDlc(9), 9);
  EXPECT_EQ(Ads841FdDlc(33), 14);
  EXPECT_EQ(Ads841FdDlc(63), 15);
}

TEST(MsgImageTest, OnlyFramesAControllerCanSendAreSendable) {
  const struct {
    uint32_t id;
    uint8_t flags, len, len8Dlc;
    bool sendable;
  } cases[] = {
      {0x7FF, 0, 8, 0, true},
      {0x800, 0, 0, 0, false},  // beyond 11 bits
      {0x1FFFFFFF, ADS841_FRAME_EXTENDED, 0, 0, true},
      {0x20000000, ADS841_FRAME_EXTENDED, 0, 0, false},
      {0x100, 0, 9, 0, false},
      {0x100, 0, 8, 15, true},
      {0x100, 0, 7, 15, false},  // a code above 8 with fewer bytes
      {0x100, 0, 8, 8, false},
      {0x100, ADS841_FRAME_REMOTE, 8, 0, true},
      {0x100, ADS841_FRAME_FD, 64, 0, true},
      {0x100, ADS841_FRAME_FD | ADS841_FRAME_BRS | ADS841_FRAME_ESI, 12, 0, true},
      {0x100, ADS841_FRAME_FD, 13, 0, false},  // no FD length
      {0x100, ADS841_FRAME_FD, 65, 0, false},
      {0x100, ADS841_FRAME_FD | ADS841_FRAME_REMOTE, 0, 0, false},
      {0x100, ADS841_FRAME_BRS, 8, 0, false},  // BRS without FD
      {0x100, ADS841_FRAME_ESI, 8, 0, false},
      {0x004, ADS841_FRAME_ERROR, 8, 0, false},
      {0x100, 0x80, 0, 0, false},  // an unknown flag
  };
  for (const auto& c : cases) {
    Ads841Frame f{};
    f.id = c.id;
    f.flags = c.flags;
    f.len = c.len;
    f.len8Dlc = c.len8Dlc;
    EXPECT_EQ(Ads841FrameSendable(f), c.sendable)
        << std::hex << c.id << " flags " << int(c.flags) << std::dec << " len " << int(c.len);
  }
}

}  // namespace

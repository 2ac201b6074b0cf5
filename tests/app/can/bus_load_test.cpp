// Bus load: frame lengths on the wire against an independent bit-string model (CRC by
// polynomial long division, stuffing by scanning the string), frames with known lengths
// including the worst stuffing, and the meter's current and peak figures.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "app/can/bus_load.h"

namespace {

std::string Bits(uint32_t value, int width) {
  std::string s;
  for (int i = width - 1; i >= 0; --i) s += ((value >> i) & 1) ? '1' : '0';
  return s;
}

// Remainder of the message times x^15 divided by the CRC-15 generator, by long division.
std::string Crc15LongDivision(const std::string& message) {
  const std::string generator = "1100010110011001";
  std::string work = message + std::string(15, '0');
  for (size_t i = 0; i < message.size(); ++i)
    if (work[i] == '1')
      for (size_t j = 0; j < generator.size(); ++j) work[i + j] = work[i + j] == generator[j] ? '0' : '1';
  return work.substr(work.size() - 15);
}

// The frame as the transmitter sends it, stuff bits inserted, intermission included.
std::string WireString(uint16_t id, bool rtr, uint8_t dlc, const uint8_t* data) {
  std::string f = "0" + Bits(id, 11) + (rtr ? "1" : "0") + "00" + Bits(dlc, 4);
  int bytes = rtr ? 0 : (dlc > 8 ? 8 : dlc);
  for (int i = 0; i < bytes; ++i) f += Bits(data[i], 8);
  f += Crc15LongDivision(f);
  // Five equal bits in the sent stream (stuff bits included) call for one of the other value.
  std::string wire;
  for (char c : f) {
    wire += c;
    size_t n = wire.size();
    if (n >= 5 && wire.find_first_not_of(c, n - 5) == std::string::npos) wire += c == '0' ? '1' : '0';
  }
  return wire + "1" + "11" + "1111111" + "111";  // CRC delimiter, ACK slot+delimiter, EOF, IFS
}

struct KnownFrame {
  const char* what;
  uint16_t id;
  bool rtr;
  uint8_t dlc;
  uint8_t data[8];
  uint32_t bits;
};

// Lengths worked out beforehand with a separate program. The last rows stuff the most: the
// frames with the most stuff bits of all frames with no and with one data byte (an exhaustive
// search), and an eight-byte frame of runs of four that stuffs 17 times.
const KnownFrame kKnown[] = {
    {"0x123 two bytes", 0x123, false, 2, {0x11, 0x22}, 65},
    {"all-ones id, eight FF", 0x7FF, false, 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 126},
    {"zero id, eight zero bytes", 0x000, false, 8, {}, 127},
    {"most stuffing, no data", 0x000, false, 0, {}, 53},
    {"most stuffing, one byte", 0x010, false, 1, {0xEE}, 62},
    {"runs of four", 0x7C0, false, 8, {0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E}, 128},
    {"remote frame asking for 8", 0x7FF, true, 8, {}, 50},
    {"data length code 15 carries 8 bytes", 0x7C0, false, 15, {0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E}, 126},
};

TEST(CanFrameWireBits, KnownFramesIncludingTheWorstStuffing) {
  for (const KnownFrame& k : kKnown) {
    EXPECT_EQ(CanFrameWireBits(k.id, k.rtr, k.dlc, k.data), k.bits) << k.what;
    EXPECT_EQ(WireString(k.id, k.rtr, k.dlc, k.data).size(), k.bits) << k.what << " (model)";
  }
}

// Every data length, remote frames and codes above 8, random identifiers and bytes.
TEST(CanFrameWireBits, AgreesWithTheBitStringModel) {
  srand(26);
  for (int n = 0; n < 5000; ++n) {
    uint16_t id = (uint16_t)(rand() & 0x7FF);
    bool rtr = rand() % 8 == 0;
    uint8_t dlc = (uint8_t)(rand() % 16);
    uint8_t data[8];
    for (uint8_t& b : data) b = (uint8_t)(rand() % 4 == 0 ? 0 : rand() % 4 == 0 ? 0xFF : rand());
    ASSERT_EQ(CanFrameWireBits(id, rtr, dlc, data), WireString(id, rtr, dlc, data).size())
        << std::hex << id << " rtr " << rtr << " dlc " << (int)dlc;
  }
}

constexpr uint64_t kStart = 1'700'000'000'000'000;  // a bus time in microseconds

TEST(BusLoadMeter, CurrentSecondAndPeakOfTheLastTen) {
  BusLoadMeter m;
  BusLoadReset(&m);
  EXPECT_EQ(BusLoadRead(m, kStart, 250000).loadPercent, 0);
  // Two seconds at 1000 frames/s of 125 bits (50 % of 250 kbit/s), then one second at 250
  // frames/s (12.5 %).
  uint64_t t = kStart;
  for (int i = 0; i < 2000; ++i, t += 1000) BusLoadAdd(&m, t, 125);
  for (int i = 0; i < 250; ++i, t += 4000) BusLoadAdd(&m, t, 125);
  BusLoadFigures f = BusLoadRead(m, t, 250000);
  EXPECT_DOUBLE_EQ(f.framesPerSecond, 250);
  EXPECT_DOUBLE_EQ(f.loadPercent, 12.5);
  EXPECT_DOUBLE_EQ(f.peakPercent, 50);
  // Silence: the current figure falls to 0 after a second; the peak holds for 10 s, then goes.
  f = BusLoadRead(m, t + 1'100'000, 250000);
  EXPECT_EQ(f.framesPerSecond, 0);
  EXPECT_DOUBLE_EQ(f.peakPercent, 50);
  EXPECT_DOUBLE_EQ(BusLoadRead(m, t + 8'000'000, 250000).peakPercent, 50);
  EXPECT_DOUBLE_EQ(BusLoadRead(m, t + 9'000'000, 250000).peakPercent, 12.5);
  EXPECT_EQ(BusLoadRead(m, t + 12'000'000, 250000).peakPercent, 0);
  // A frame after a long silence starts a clean ring.
  BusLoadAdd(&m, t + 60'000'000, 100);
  f = BusLoadRead(m, t + 60'200'000, 1000);
  EXPECT_DOUBLE_EQ(f.loadPercent, 10);
  EXPECT_DOUBLE_EQ(f.peakPercent, 10);
}

}  // namespace

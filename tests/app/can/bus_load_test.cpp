// Bus load: frame lengths on the wire against an independent bit-string model (fields laid out
// as text, CRC by polynomial long division, stuffing by scanning the string) for frames of
// every kind, frames with known lengths including the worst stuffing, and the meter's current
// and peak figures, FD data phases at the data bit rate.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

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

// Bits as sent: five equal bits in the sent stream (stuff bits included) call for one of the
// other value. at[i] is where bit i of the input went.
struct Stuffed {
  std::string wire;
  std::vector<size_t> at;
};

Stuffed Stuff(const std::string& bits) {
  Stuffed s;
  for (char c : bits) {
    s.at.push_back(s.wire.size());
    s.wire += c;
    size_t n = s.wire.size();
    if (n >= 5 && s.wire.find_first_not_of(c, n - 5) == std::string::npos)
      s.wire += c == '0' ? '1' : '0';
  }
  return s;
}

const std::string kAckToEnd = "11" "1111111" "111";  // ACK slot+delimiter, EOF, IFS

// A classic frame as sent, from its bits from the start of frame to the end of the data.
std::string ClassicWire(const std::string& f) {
  return Stuff(f + Crc15LongDivision(f)).wire + "1" + kAckToEnd;  // CRC delimiter first
}

// The frame as the transmitter sends it, stuff bits inserted, intermission included.
std::string WireString(uint16_t id, bool rtr, uint8_t dlc, const uint8_t* data) {
  std::string f = "0" + Bits(id, 11) + (rtr ? "1" : "0") + "00" + Bits(dlc, 4);
  int bytes = rtr ? 0 : (dlc > 8 ? 8 : dlc);
  for (int i = 0; i < bytes; ++i) f += Bits(data[i], 8);
  return ClassicWire(f);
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

// ---- Frame records of every kind --------------------------------------------------------

const int kFdBytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

struct ModelLength {
  size_t nominal;    // bits at the nominal rate
  size_t data;       // bits of the data phase, with BRS
  size_t fields;     // the fields alone: no dynamic stuff bits, FD's fixed ones included
  size_t stuffable;  // bits under dynamic stuffing
};

// The frame laid out field by field as text, then stuffed by scanning the text.
ModelLength Model(const Ads841Frame& f) {
  if (f.flags & ADS841_FRAME_ERROR) {
    const std::string error = std::string("000000") + "11111111" + "111";  // flag, delimiter, IFS
    return {error.size(), 0, error.size(), 0};
  }
  const bool ext = f.flags & ADS841_FRAME_EXTENDED;
  const bool fd = f.flags & ADS841_FRAME_FD;
  const bool rtr = !fd && (f.flags & ADS841_FRAME_REMOTE);
  std::string bits = "0";
  if (ext)
    bits += Bits(f.id >> 18, 11) + "1" + "1" + Bits(f.id & 0x3FFFF, 18) + (rtr ? "1" : "0");
  else
    bits += Bits(f.id, 11) + (rtr ? "1" : "0") + "0";
  int dlc = 0, bytes;
  size_t brsAt = 0;
  if (fd) {
    bits += "10";  // FDF, res
    brsAt = bits.size();
    bits += (f.flags & ADS841_FRAME_BRS) ? "1" : "0";
    bits += (f.flags & ADS841_FRAME_ESI) ? "1" : "0";
    while (kFdBytes[dlc] < f.len) ++dlc;
    bytes = kFdBytes[dlc];
  } else {
    bits += ext ? "00" : "0";  // r1 r0, or r0
    dlc = f.len == 8 && f.len8Dlc > 8 ? f.len8Dlc : f.len;
    bytes = rtr ? 0 : dlc > 8 ? 8 : dlc;
  }
  bits += Bits(dlc, 4);
  for (int i = 0; i < bytes; ++i) bits += Bits(f.data[i], 8);
  if (!fd) {
    const size_t wire = ClassicWire(bits).size();
    return {wire, 0, bits.size() + 15 + 1 + kAckToEnd.size(), bits.size() + 15};
  }
  // Stuff count and CRC: a fixed stuff bit (F) before each group of four, except that a dynamic
  // stuff bit just sent after the last data bit takes the first one's place.
  const Stuffed s = Stuff(bits);
  const bool endsInStuff = s.wire.size() > s.at.back() + 1;
  const int crc = bytes > 16 ? 21 : 17;
  std::string tail;
  for (int i = 0; i < 4 + crc; ++i) {
    if (i % 4 == 0 && !(i == 0 && endsInStuff)) tail += 'F';
    tail += 'x';
  }
  const size_t total = s.wire.size() + tail.size() + 1 + kAckToEnd.size();
  const size_t nominal = (f.flags & ADS841_FRAME_BRS) ? s.at[brsAt] + 1 + kAckToEnd.size() : total;
  const size_t fixed = (4 + crc + 3) / 4;
  const size_t fields = bits.size() + 4 + crc + fixed + 1 + kAckToEnd.size();
  return {nominal, total - nominal, fields, bits.size()};
}

enum Fill { kZero, kOnes, kAlternate, kRunsOfFour, kCounting };

Ads841Frame Record(uint8_t flags, uint32_t id, uint8_t len, Fill fill, uint8_t len8Dlc = 0) {
  static const uint8_t kRuns[8] = {0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E};
  Ads841Frame f;
  memset(&f, 0, sizeof(f));
  f.flags = flags;
  f.id = id;
  f.len = len;
  f.len8Dlc = len8Dlc;
  if (flags & (ADS841_FRAME_REMOTE | ADS841_FRAME_ERROR)) return f;
  for (int i = 0; i < len; ++i) {
    const uint8_t byFill[] = {0x00, 0xFF, (uint8_t)(i % 2 ? 0xAA : 0x55), kRuns[i % 8],
                              (uint8_t)(i * 37)};
    f.data[i] = byFill[fill];
  }
  return f;
}

constexpr uint8_t kExt = ADS841_FRAME_EXTENDED;
constexpr uint8_t kRtr = ADS841_FRAME_REMOTE;
constexpr uint8_t kFd = ADS841_FRAME_FD;
constexpr uint8_t kBrs = ADS841_FRAME_FD | ADS841_FRAME_BRS;
constexpr uint8_t kEsi = ADS841_FRAME_ESI;

struct KindCase {
  const char* what;
  Ads841Frame frame;
  size_t fields;  // from the field sizes: classic 47 + 8n (base) or 67 + 8n (extended); FD 22
                  // or 41 up to the data, then 4 + 17 + 6 or 4 + 21 + 7, then 13
};

// Zero data stuffs every fifth bit; runs of four every fourth; alternating bytes never.
const KindCase kKinds[] = {
    {"base, no data", Record(0, 0x000, 0, kZero), 47},
    {"base, 8 alternating", Record(0, 0x555, 8, kAlternate), 111},
    {"base, 8 zero", Record(0, 0x000, 8, kZero), 111},
    {"base, 8 runs of four", Record(0, 0x7C0, 8, kRunsOfFour), 111},
    {"base remote asking for 8", Record(kRtr, 0x7FF, 8, kZero), 47},
    {"base, code 9", Record(0, 0x123, 8, kCounting, 9), 111},
    {"base remote, code 15", Record(kRtr, 0x123, 8, kZero, 15), 47},
    {"extended, no data", Record(kExt, 0x00000000, 0, kZero), 67},
    {"extended, 8 zero", Record(kExt, 0x00000000, 8, kZero), 131},
    {"extended, 8 ones", Record(kExt, 0x1FFFFFFF, 8, kOnes), 131},
    {"extended, 8 runs of four", Record(kExt, 0x1F07C1F0, 8, kRunsOfFour), 131},
    {"extended remote asking for 3", Record(kExt | kRtr, 0x18DA00F1, 3, kZero), 67},
    {"extended, code 12", Record(kExt, 0x0CF00400, 8, kAlternate, 12), 131},
    {"FD base, no data", Record(kFd, 0x000, 0, kZero), 62},
    {"FD base, 12 counting", Record(kFd, 0x321, 12, kCounting), 158},
    {"FD base, 12 with BRS", Record(kBrs, 0x321, 12, kCounting), 158},
    {"FD base, 16 zero with BRS", Record(kBrs, 0x000, 16, kZero), 190},
    {"FD base, 13 padded to 16", Record(kFd, 0x100, 13, kOnes), 190},
    {"FD base, 20 runs of four", Record(kFd, 0x7C0, 20, kRunsOfFour), 227},
    {"FD base, 20 with BRS and ESI", Record(kBrs | kEsi, 0x7C0, 20, kRunsOfFour), 227},
    {"FD base, 64 zero", Record(kFd, 0x000, 64, kZero), 579},
    {"FD base, 64 zero with BRS", Record(kBrs, 0x000, 64, kZero), 579},
    {"FD base, 64 alternating with BRS", Record(kBrs, 0x2AA, 64, kAlternate), 579},
    {"FD extended, no data with BRS", Record(kExt | kBrs, 0x00000000, 0, kZero), 81},
    {"FD extended, 16 ones", Record(kExt | kFd, 0x1FFFFFFF, 16, kOnes), 209},
    {"FD extended, 64 runs of four, BRS", Record(kExt | kBrs, 0x1F07C1F0, 64, kRunsOfFour), 598},
    {"FD extended, 64, BRS and ESI", Record(kExt | kBrs | kEsi, 0x12345678, 64, kCounting), 598},
    {"error frame", Record(ADS841_FRAME_ERROR, 0x004, 8, kZero), 17},
};

TEST(CanWireBits, EveryKindAgainstTheModel) {
  for (const KindCase& k : kKinds) {
    const ModelLength m = Model(k.frame);
    EXPECT_EQ(m.fields, k.fields) << k.what << " (model)";
    // At most one stuff bit per four bits after the first of the stuffed part.
    EXPECT_LE(m.nominal + m.data, m.fields + (m.stuffable ? (m.stuffable - 1) / 4 : 0)) << k.what;
    const CanWireLength got = CanWireBits(k.frame);
    EXPECT_EQ(got.nominal, m.nominal) << k.what;
    EXPECT_EQ(got.data, m.data) << k.what;
  }
}

// Stuffed by hand. Zero identifier, no data: 14 dominant bits up to IDE (stuffed after the 5th
// and 10th), FDF; then res, BRS, ESI and the DLC: seven dominant bits without BRS (one stuff
// bit, 3 in all), five after a recessive BRS (a stuff bit due after the last DLC bit, standing
// in for the first fixed one). With BRS, SOF to BRS is 17 bits + 2 stuff bits, and ACK to the
// intermission 12, at the nominal rate.
TEST(CanWireBits, WorkedByHand) {
  struct Case {
    const char* what;
    Ads841Frame frame;
    uint32_t nominal, data;
  };
  const Case cases[] = {
      {"FD, no data, no BRS: 22 + 3 + 27 + 13", Record(kFd, 0x000, 0, kZero), 65, 0},
      {"FD, no data, BRS: 22 + 2 + 1 + 26 + 13", Record(kBrs, 0x000, 0, kZero), 31, 33},
      {"error frame", Record(ADS841_FRAME_ERROR, 0x040, 8, kZero), 17, 0},
  };
  for (const Case& c : cases) {
    const CanWireLength got = CanWireBits(c.frame);
    EXPECT_EQ(got.nominal, c.nominal) << c.what;
    EXPECT_EQ(got.data, c.data) << c.what;
    const ModelLength m = Model(c.frame);
    EXPECT_EQ(m.nominal, c.nominal) << c.what << " (model)";
    EXPECT_EQ(m.data, c.data) << c.what << " (model)";
  }
}

// Random records of every kind: identifiers, lengths, flags and bytes.
TEST(CanWireBits, RandomFramesAgreeWithTheModel) {
  srand(841);
  for (int n = 0; n < 5000; ++n) {
    const bool fd = rand() % 2;
    uint8_t flags = (rand() % 2 ? kExt : 0) | (fd ? kFd : 0);
    if (fd) flags |= (rand() % 2 ? kBrs : 0) | (rand() % 4 == 0 ? kEsi : 0);
    if (!fd && rand() % 8 == 0) flags |= kRtr;
    if (rand() % 32 == 0) flags = ADS841_FRAME_ERROR;
    const uint32_t idMax = (flags & kExt) ? ADS841_ID_EXTENDED_MAX : ADS841_ID_STANDARD_MAX;
    const uint32_t id = (uint32_t)rand() & idMax;
    const uint8_t len = fd ? (uint8_t)kFdBytes[rand() % 16] : (uint8_t)(rand() % 9);
    const uint8_t len8Dlc = !fd && len == 8 && rand() % 4 == 0 ? (uint8_t)(9 + rand() % 7) : 0;
    Ads841Frame f = Record(flags, id, len, (Fill)(rand() % 5), len8Dlc);
    if (rand() % 2)
      for (int i = 0; i < len && !(flags & (kRtr | ADS841_FRAME_ERROR)); ++i)
        f.data[i] = (uint8_t)(rand() % 3 == 0 ? 0 : rand() % 3 == 0 ? 0xFF : rand());
    const ModelLength m = Model(f);
    const CanWireLength got = CanWireBits(f);
    SCOPED_TRACE(testing::Message() << std::hex << "flags " << (int)flags << " id " << id
                                    << std::dec << " len " << (int)len << " code " << (int)len8Dlc);
    ASSERT_EQ(got.nominal, m.nominal);
    ASSERT_EQ(got.data, m.data);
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

// The BRS frame worked by hand above (31 nominal bits, 33 in the data phase) at 500 kbit/s and
// 2 Mbit/s takes 62 + 16.5 us; a classic frame of 125 bits 250 us.
TEST(BusLoadMeter, DataPhasesAtTheDataBitRate) {
  const Ads841Frame fd = Record(kBrs, 0x000, 0, kZero);
  ASSERT_EQ(CanWireBits(fd).nominal, 31u);
  ASSERT_EQ(CanWireBits(fd).data, 33u);
  BusLoadMeter m;
  BusLoadReset(&m);
  // A second of classic frames at 1000/s, then one of those and FD frames, then FD frames only.
  uint64_t t = kStart;
  for (int i = 0; i < 1000; ++i, t += 1000) BusLoadAdd(&m, t, 125);
  for (int i = 0; i < 1000; ++i, t += 1000) {
    BusLoadAdd(&m, t, 125);
    BusLoadAdd(&m, t + 500, CanWireBits(fd));
  }
  BusLoadFigures f = BusLoadRead(m, t, 500000, 2000000);
  EXPECT_DOUBLE_EQ(f.framesPerSecond, 2000);
  EXPECT_NEAR(f.loadPercent, 25 + 7.85, 1e-9);
  for (int i = 0; i < 1000; ++i, t += 1000) BusLoadAdd(&m, t, CanWireBits(fd));
  f = BusLoadRead(m, t, 500000, 2000000);
  EXPECT_NEAR(f.loadPercent, 7.85, 1e-9);
  EXPECT_NEAR(f.peakPercent, 25 + 7.85, 1e-9);
  // No switch: every bit at the nominal rate, 64 bits of 2 us.
  EXPECT_NEAR(BusLoadRead(m, t, 500000).loadPercent, 12.8, 1e-9);
  EXPECT_NEAR(BusLoadRead(m, t, 500000, 500000).loadPercent, 12.8, 1e-9);
  EXPECT_NEAR(BusLoadRead(m, t, 500000, 500000).peakPercent, 25 + 12.8, 1e-9);
}

}  // namespace

// The decoder: signal values computed by hand for both byte orders at every alignment, signed,
// scaled, float and double; simple, nested and extended multiplexing; identifiers by kind;
// frames shorter than their message; value-table labels.
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "app/dbc/dbc_decoder.h"
#include "app/dbc/dbc_reader.h"

namespace {

std::vector<uint8_t> Bytes(const char* hex) {
  std::vector<uint8_t> out;
  unsigned byte;
  for (int n; sscanf(hex, " %2x%n", &byte, &n) == 1; hex += n) out.push_back(uint8_t(byte));
  return out;
}

std::unique_ptr<DbcDatabase> Load(const std::string& text) {
  DbcError error;
  auto db = DbcLoadText(text, "t.dbc", &error);
  EXPECT_TRUE(db) << DbcErrorText(error) << "\n" << text;
  return db;
}

// Byte i holds i * 0x11: 00 11 22 ... over a whole FD frame.
std::vector<uint8_t> FdPayload() {
  std::vector<uint8_t> data(64);
  for (int i = 0; i < 64; ++i) data[size_t(i)] = uint8_t(i * 0x11);
  return data;
}

constexpr const char* kClassic = "01 23 45 67 89 AB CD EF";

struct SignalCase {
  const char* layout;  // start|length@order sign (factor,offset)
  const char* extra;   // more statements for the signal (SIG_VALTYPE_), or ""
  const char* payload; // 8 bytes in hex; null = the 64-byte FdPayload
  uint64_t raw;
  double value;
};

// Intel: the bits from start upwards, little-endian. Motorola: start is the most significant
// bit in the sawtooth numbering (7 is the top bit of byte 0, 8 the lowest of byte 1).
const SignalCase kSignalCases[] = {
    // Intel on 01 23 45 67 89 AB CD EF
    {"0|1@1+ (1,0)", "", kClassic, 1, 1},
    {"1|1@1+ (1,0)", "", kClassic, 0, 0},
    {"63|1@1+ (1,0)", "", kClassic, 1, 1},                        // last bit of the frame
    {"8|4@1+ (1,0)", "", kClassic, 0x3, 3},                       // within a byte
    {"4|8@1+ (1,0)", "", kClassic, 0x30, 0x30},                   // across two bytes
    {"12|12@1+ (1,0)", "", kClassic, 0x452, 0x452},               // across, unaligned
    {"20|12@1+ (1,0)", "", kClassic, 0x674, 0x674},               // ends on a byte boundary
    {"56|8@1+ (1,0)", "", kClassic, 0xEF, 0xEF},                  // the last byte
    {"60|4@1+ (1,0)", "", kClassic, 0xE, 0xE},
    {"0|64@1+ (1,0)", "", kClassic, 0xEFCDAB8967452301ull, double(0xEFCDAB8967452301ull)},
    {"8|8@1- (1,0)", "", kClassic, 35, 35},
    {"40|8@1- (1,0)", "", kClassic, uint64_t(-85), -85},
    {"44|16@1- (1,0)", "", kClassic, uint64_t(-806), -806},       // 0xFCDA
    {"0|64@1- (1,0)", "", "FF FF FF FF FF FF FF FF", uint64_t(-1), -1},
    // Motorola on the same bytes
    {"7|8@0+ (1,0)", "", kClassic, 0x01, 1},
    {"3|4@0+ (1,0)", "", kClassic, 0x1, 1},                       // low nibble of byte 0
    {"15|4@0+ (1,0)", "", kClassic, 0x2, 2},                      // high nibble of byte 1
    {"3|8@0+ (1,0)", "", kClassic, 0x12, 0x12},                   // across two bytes
    {"13|10@0+ (1,0)", "", kClassic, 0x234, 0x234},               // across, unaligned both ends
    {"7|16@0+ (1,0)", "", kClassic, 0x0123, 0x0123},
    {"11|12@0+ (1,0)", "", kClassic, 0x345, 0x345},               // ends on a byte boundary
    {"59|4@0+ (1,0)", "", kClassic, 0xF, 0xF},                    // the frame's last bits
    {"63|8@0+ (1,0)", "", kClassic, 0xEF, 0xEF},
    {"55|16@0+ (1,0)", "", kClassic, 0xCDEF, 0xCDEF},
    {"0|1@0+ (1,0)", "", kClassic, 1, 1},
    {"7|1@0+ (1,0)", "", kClassic, 0, 0},
    {"7|64@0+ (1,0)", "", kClassic, 0x0123456789ABCDEFull, double(0x0123456789ABCDEFull)},
    {"47|8@0- (1,0)", "", kClassic, uint64_t(-85), -85},
    {"41|12@0- (1,0)", "", kClassic, uint64_t(-201), -201},       // 11 of AB, CD, 11 of EF: 0xF37
    // scaled: negative factors, numbers written .25 and 1e1
    {"40|8@1- (-2,1)", "", kClassic, uint64_t(-85), 171},
    {"0|8@1+ (-0.5,10)", "", kClassic, 1, 9.5},
    {"8|8@1+ (.25,1e1)", "", kClassic, 35, 18.75},
    {"7|8@0+ (1E-1,-.5)", "", kClassic, 1, 0.1 - 0.5},
    // float and double
    {"0|32@1- (1,0)", "SIG_VALTYPE_ 100 S : 1;", "00 00 C0 3F 00 00 00 00", 0x3FC00000, 1.5},
    {"32|32@1+ (2,1)", "SIG_VALTYPE_ 100 S : 1;", "00 00 00 00 00 00 20 C1", 0xC1200000, -19},
    {"7|32@0+ (1,0)", "SIG_VALTYPE_ 100 S 1;", "3F C0 00 00 00 00 00 00", 0x3FC00000, 1.5},
    {"7|64@0- (1,0)", "SIG_VALTYPE_ 100 S : 2;", "40 09 21 FB 54 44 2D 18", 0x400921FB54442D18ull,
     3.141592653589793},
    {"0|64@1+ (1,0)", "SIG_VALTYPE_ 100 S : 2;", "18 2D 44 54 FB 21 09 40", 0x400921FB54442D18ull,
     3.141592653589793},
    // FD frame (byte i = i * 0x11, so byte 63 is 0x2F): nine-byte spans, the 64th byte
    {"4|64@1+ (1,0)", "", nullptr, 0x8776655443322110ull, double(0x8776655443322110ull)},
    {"3|64@0+ (1,0)", "", nullptr, 0x0112233445566778ull, double(0x0112233445566778ull)},
    {"504|8@1+ (1,0)", "", nullptr, 0x2F, 0x2F},
    {"511|8@0+ (1,0)", "", nullptr, 0x2F, 0x2F},
    {"496|16@1+ (1,0)", "", nullptr, 0x2F1E, 0x2F1E},
    {"503|16@0+ (1,0)", "", nullptr, 0x1E2F, 0x1E2F},
    {"511|1@1+ (1,0)", "", nullptr, 0, 0},
    {"500|12@1- (1,0)", "", nullptr, 0x2F1, 0x2F1},
    {"448|8@1- (1,0)", "", nullptr, uint64_t(-72), -72},             // byte 56: 0xB8
};

TEST(DbcDecoder, SignalValuesAtEveryAlignment) {
  for (const SignalCase& c : kSignalCases) {
    std::vector<uint8_t> data = c.payload ? Bytes(c.payload) : FdPayload();
    std::string text = "BO_ 100 M: " + std::to_string(data.size()) + " N\n SG_ S : " + c.layout +
                       " [0|0] \"\" N\n" + c.extra + "\n";
    auto db = Load(text);
    ASSERT_TRUE(db);
    DbcValue values[1];
    const DbcMessage* m = nullptr;
    ASSERT_EQ(DbcDecodeFrame(*db, 100, false, data.data(), int(data.size()), values, &m), 1) << c.layout;
    EXPECT_EQ(values[0].raw, c.raw) << c.layout;
    EXPECT_DOUBLE_EQ(values[0].value, c.value) << c.layout;
  }
}

// Signals in the file order Sel, A, B, Plain; Sel selects A (1) and B (2).
const char kSimpleMux[] = R"(BO_ 200 Mux: 8 N
 SG_ Sel M : 0|8@1+ (1,0) [0|0] "" N
 SG_ A m1 : 8|8@1+ (1,0) [0|0] "" N
 SG_ B m2 : 8|16@1+ (1,0) [0|0] "" N
 SG_ Plain : 56|8@1+ (1,0) [0|0] "" N
)";

// S0 selects S1 (0 and 7) and Y (3-4, 9); S1, itself a multiplexor, selects X (1-2, 5). X is
// written first so that decoding cannot follow the file's order.
const char kExtendedMux[] = R"(BO_ 2147484160 Ext: 16 N
 SG_ X m1 : 8|8@1+ (1,0) [0|0] "" N
 SG_ S0 M : 0|4@1+ (1,0) [0|0] "" N
 SG_ Y m3 : 16|8@1+ (1,0) [0|0] "" N
 SG_ S1 m0M : 4|4@1+ (1,0) [0|0] "" N
SG_MUL_VAL_ 2147484160 S1 S0 0-0, 7-7;
SG_MUL_VAL_ 2147484160 X S1 1-2, 5-5;
SG_MUL_VAL_ 2147484160 Y S0 3-4,9-9;
)";

struct MuxCase {
  const char* dbc;
  uint32_t id;
  bool extended;
  const char* payload;
  const char* present;  // names of the decoded signals, blank-separated, sorted
};

const MuxCase kMuxCases[] = {
    {kSimpleMux, 200, false, "01 05 00 00 00 00 00 09", "A Plain Sel"},
    {kSimpleMux, 200, false, "02 05 00 00 00 00 00 09", "B Plain Sel"},
    {kSimpleMux, 200, false, "03 05 00 00 00 00 00 09", "Plain Sel"},
    {kSimpleMux, 200, false, "01", "Sel"},  // A selected but not inside the frame
    {kSimpleMux, 200, false, "", ""},
    {kExtendedMux, 0x200, true, "10 AA BB 00 00 00 00 00 00 00 00 00 00 00 00 00", "S0 S1 X"},  // S0 0, S1 1
    {kExtendedMux, 0x200, true, "30 AA BB 00 00 00 00 00 00 00 00 00 00 00 00 00", "S0 S1"},    // S1 3
    {kExtendedMux, 0x200, true, "57 AA BB 00 00 00 00 00 00 00 00 00 00 00 00 00", "S0 S1 X"},  // S0 7, S1 5
    {kExtendedMux, 0x200, true, "11 AA BB 00 00 00 00 00 00 00 00 00 00 00 00 00", "S0"},  // S1 not selected, nor X
    {kExtendedMux, 0x200, true, "04 AA BB 00 00 00 00 00 00 00 00 00 00 00 00 00", "S0 Y"},
    {kExtendedMux, 0x200, true, "09 AA BB 00 00 00 00 00 00 00 00 00 00 00 00 00", "S0 Y"},
    {kExtendedMux, 0x200, true, "0A AA BB 00 00 00 00 00 00 00 00 00 00 00 00 00", "S0"},
};

std::string PresentNames(const DbcDatabase& db, const DbcValue* values, int n) {
  std::set<std::string> names;
  for (int i = 0; i < n; ++i) names.insert(std::string(db.signals[values[i].signal].name));
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

TEST(DbcDecoder, MultiplexedSignalsOnlyWhenSelected) {
  for (const MuxCase& c : kMuxCases) {
    auto db = Load(c.dbc);
    ASSERT_TRUE(db);
    std::vector<uint8_t> data = Bytes(c.payload);
    std::vector<DbcValue> values(db->maxSignals);
    const DbcMessage* m = nullptr;
    int n = DbcDecodeFrame(*db, c.id, c.extended, data.data(), int(data.size()), values.data(), &m);
    EXPECT_EQ(PresentNames(*db, values.data(), n), c.present) << c.payload;
    // Every value comes after the multiplexor that selected it.
    for (int i = 0; i < n; ++i) {
      uint32_t mux = db->signals[values[size_t(i)].signal].multiplexor;
      if (mux == kDbcNone) continue;
      bool before = false;
      for (int j = 0; j < i; ++j) before |= values[size_t(j)].signal == mux;
      EXPECT_TRUE(before) << c.payload;
    }
  }
}

TEST(DbcDecoder, IdentifiersByKindAndShortFrames) {
  auto db = Load(R"(BO_ 291 Std: 8 N
 SG_ A : 0|8@1+ (1,0) [0|0] "" N
BO_ 2147483939 Ext: 8 N
 SG_ B : 0|8@1+ (2,0) [0|0] "" N
BO_ 2048 High: 8 N
 SG_ C : 0|8@1+ (3,0) [0|0] "" N
BO_ 2281701375 Top: 64 N
 SG_ Head : 0|8@1+ (1,0) [0|0] "" N
 SG_ Tail : 504|8@1+ (1,0) [0|0] "" N
 SG_ Mid : 60|8@1+ (1,0) [0|0] "" N
)");
  ASSERT_TRUE(db);
  const DbcMessage* std123 = DbcFindMessage(*db, 0x123, false);
  const DbcMessage* ext123 = DbcFindMessage(*db, 0x123, true);
  ASSERT_TRUE(std123 && ext123);
  EXPECT_EQ(std123->name, "Std");
  EXPECT_EQ(ext123->name, "Ext");
  EXPECT_FALSE(DbcFindMessage(*db, 0x124, false));
  // A number above 0x7FF without bit 31 is a 29-bit identifier, with a warning.
  EXPECT_FALSE(DbcFindMessage(*db, 0x800, false));
  ASSERT_TRUE(DbcFindMessage(*db, 0x800, true));
  ASSERT_EQ(db->warnings.size(), 1u);
  EXPECT_EQ(db->warnings[0], "t.dbc:5:5: message number 2048 is above 0x7FF without bit 31: read as a 29-bit identifier");
  const DbcMessage* top = DbcFindMessage(*db, 0x87FFFFFF & kDbcExtendedIdMax, true);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->length, 64);

  uint8_t data[64] = {7};
  data[63] = 9;
  data[7] = 0x50;
  data[8] = 0x06;
  DbcValue values[3];
  const DbcMessage* m;
  ASSERT_EQ(DbcDecodeFrame(*db, 0x123, true, data, 8, values, &m), 1);
  EXPECT_EQ(values[0].value, 14);
  EXPECT_EQ(DbcDecodeFrame(*db, 0x7FF, false, data, 8, values, &m), 0);
  EXPECT_FALSE(m);
  // The whole FD frame, then one of 8 bytes (only Head fits) and one of 9 (Mid too).
  EXPECT_EQ(DbcDecodeFrame(*db, 0x07FFFFFF, true, data, 64, values, &m), 3);
  ASSERT_EQ(DbcDecodeFrame(*db, 0x07FFFFFF, true, data, 8, values, &m), 1);
  EXPECT_EQ(db->signals[values[0].signal].name, "Head");
  ASSERT_EQ(DbcDecodeFrame(*db, 0x07FFFFFF, true, data, 9, values, &m), 2);
  EXPECT_EQ(db->signals[values[1].signal].name, "Mid");
  EXPECT_EQ(values[1].raw, 0x65u);
}

TEST(DbcDecoder, ValueTableLabels) {
  auto db = Load(R"(BO_ 16 Gear: 2 N
 SG_ Pos : 0|4@1- (1,0) [0|0] "" N
 SG_ Mode : 8|8@1+ (1,0) [0|0] "" N
VAL_ 16 Pos -1 "Reverse" 0 "Neutral" 3 "Third" ;
VAL_ 16 Mode 2 "Sport" 0 "Off" 1 "Eco";
VAL_TABLE_ Modes 0 "Off" 1 "Eco" ;
)");
  ASSERT_TRUE(db);
  struct Case {
    const char* payload;
    const char* pos;
    const char* mode;
  } cases[] = {{"0F 02", "Reverse", "Sport"}, {"00 01", "Neutral", "Eco"}, {"05 09", "", ""}, {"03 00", "Third", "Off"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data = Bytes(c.payload);
    DbcValue values[2];
    const DbcMessage* m;
    ASSERT_EQ(DbcDecodeFrame(*db, 16, false, data.data(), 2, values, &m), 2);
    EXPECT_EQ(values[0].label, c.pos) << c.payload;
    EXPECT_EQ(values[1].label, c.mode) << c.payload;
  }
  ASSERT_EQ(db->valueTables.size(), 1u);
  EXPECT_EQ(db->valueTables[0].name, "Modes");
  EXPECT_EQ(db->valueTables[0].labelCount, 2u);
}

}  // namespace

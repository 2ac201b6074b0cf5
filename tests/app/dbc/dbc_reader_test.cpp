// The DBC reader: a file with every part it keeps and some it reads past, texts in UTF-8 and
// code page 1252, and refused files with their position and what was expected.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <iterator>
#include <string>

#include "app/dbc/dbc_reader.h"

namespace {

const char kRich[] = R"(VERSION "1.2"

NS_ :
	NS_DESC_
	CM_
	BA_DEF_
	VAL_
SIG_VALTYPE_
	SG_MUL_VAL_

BS_:

BU_: Engine Dash Gateway

VAL_TABLE_ OnOff 1 "On" 0 "Off" ;

BO_ 100 EngineData: 8 Engine
 SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] "km/h" Dash,Gateway
 SG_ Temp : 23|8@0- (.5,-40) [-40|87.5] "degC"  Dash Gateway
 SG_ Flags m0 : 32|2@1+ (1,0) [0|3] "" Vector__XXX
 SG_ Mode M : 40|8@1+ (1,0) [0|255] "" Vector__XXX

BO_ 2147487744 Diag: 64 Gateway
 SG_ Payload : 7|64@0+ (1e3,0) [0|1E3] "" Engine

BO_TX_BU_ 100 : Engine,Gateway;
EV_ Ignition: 0 [0|1] "" 0 1 DUMMY_NODE_VECTOR0 Vector__XXX;

BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX
 SG_ Orphan : 0|8@1+ (1,0) [0|0] "" Vector__XXX

CM_ "The network";
CM_ BU_ Engine "Engine control";
CM_ BO_ 100 "Engine data";
CM_ SG_ 100 Speed "Vehicle speed
over two lines";
CM_ SG_ 100 Temp "Coolant \"main\" loop";
CM_ EV_ Ignition "read past";
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535;
BA_DEF_ SG_ "GenSigStartValue" FLOAT -1e9 1e9;
BA_DEF_ BU_ "NodeLayer" ENUM "App","Diag";
BA_DEF_ "BusType" STRING ;
BA_DEF_REL_ BU_SG_REL_ "Relation" INT 0 1;
BA_DEF_DEF_ "GenMsgCycleTime" 100;
BA_DEF_DEF_ "NodeLayer" "App";
BA_DEF_DEF_ "BusType" "CAN FD";
BA_ "GenMsgCycleTime" BO_ 2147487744 20;
BA_ "GenSigStartValue" SG_ 100 Speed 2.5;
BA_ "NodeLayer" BU_ Gateway 1;
BA_ "BusType" "CAN";
VAL_ 100 Mode 0 "Idle" 1 "Run" ;
VAL_ Ignition 0 "Off" 1 "On";
SIG_GROUP_ 100 Engine 1 : Speed Temp;
)";

TEST(DbcReader, ReadsEveryPartItKeeps) {
  DbcError error;
  auto db = DbcLoadText(kRich, "rich.dbc", &error);
  ASSERT_TRUE(db) << DbcErrorText(error);
  EXPECT_EQ(db->version, "1.2");
  EXPECT_EQ(db->comment, "The network");
  ASSERT_EQ(db->nodes.size(), 3u);
  EXPECT_EQ(db->nodes[0].comment, "Engine control");

  // The pseudo message of unplaced signals is dropped with its signals.
  ASSERT_EQ(db->messages.size(), 2u);
  ASSERT_EQ(db->signals.size(), 5u);
  const DbcMessage& engine = db->messages[0];
  EXPECT_EQ(engine.name, "EngineData");
  EXPECT_EQ(engine.transmitter, "Engine");
  EXPECT_EQ(engine.comment, "Engine data");
  EXPECT_EQ(engine.cycleTimeMs, 100u);              // the default
  const DbcMessage& diag = db->messages[1];
  EXPECT_TRUE(diag.extended);
  EXPECT_EQ(diag.id, 0x1000u);
  EXPECT_EQ(diag.length, 64);
  EXPECT_EQ(diag.cycleTimeMs, 20u);

  const DbcSignal& speed = db->signals[0];
  EXPECT_EQ(speed.name, "Speed");
  EXPECT_EQ(speed.unit, "km/h");
  EXPECT_EQ(speed.byteOrder, DBC_INTEL);
  EXPECT_FALSE(speed.isSigned);
  EXPECT_DOUBLE_EQ(speed.factor, 0.01);
  EXPECT_DOUBLE_EQ(speed.maximum, 655.35);
  EXPECT_EQ(speed.comment, "Vehicle speed\nover two lines");
  ASSERT_EQ(speed.receiverCount, 2u);
  EXPECT_EQ(db->receivers[speed.firstReceiver + 1], "Gateway");
  const DbcSignal& temp = db->signals[1];
  EXPECT_EQ(temp.byteOrder, DBC_MOTOROLA);
  EXPECT_TRUE(temp.isSigned);
  EXPECT_DOUBLE_EQ(temp.factor, 0.5);
  EXPECT_DOUBLE_EQ(temp.offset, -40);
  EXPECT_DOUBLE_EQ(temp.minimum, -40);
  EXPECT_EQ(temp.comment, "Coolant \"main\" loop");
  EXPECT_EQ(temp.receiverCount, 2u);
  const DbcSignal& flags = db->signals[2];
  const DbcSignal& mode = db->signals[3];
  EXPECT_TRUE(mode.isMultiplexor);
  EXPECT_EQ(flags.multiplexor, 3u);
  ASSERT_EQ(flags.rangeCount, 1u);
  EXPECT_EQ(db->ranges[flags.firstRange].low, 0u);
  ASSERT_EQ(mode.labelCount, 2u);
  EXPECT_EQ(db->labels[mode.firstLabel + 1].text, "Run");
  EXPECT_DOUBLE_EQ(db->signals[4].maximum, 1000);

  double number = 0;
  std::string_view text;
  ASSERT_TRUE(DbcAttribute(*db, "GenSigStartValue", DBC_OBJ_SIGNAL, 0, &number, nullptr));
  EXPECT_DOUBLE_EQ(number, 2.5);
  EXPECT_FALSE(DbcAttribute(*db, "GenSigStartValue", DBC_OBJ_SIGNAL, 1, &number, nullptr));
  ASSERT_TRUE(DbcAttribute(*db, "NodeLayer", DBC_OBJ_NODE, 2, &number, &text));
  EXPECT_EQ(text, "Diag");
  ASSERT_TRUE(DbcAttribute(*db, "NodeLayer", DBC_OBJ_NODE, 0, &number, &text));
  EXPECT_EQ(text, "App");
  EXPECT_EQ(number, 0);
  ASSERT_TRUE(DbcAttribute(*db, "BusType", DBC_OBJ_NETWORK, 0, nullptr, &text));
  EXPECT_EQ(text, "CAN");

  ASSERT_EQ(db->groups.size(), 1u);
  EXPECT_EQ(db->groups[0].name, "Engine");
  ASSERT_EQ(db->groups[0].memberCount, 2u);
  EXPECT_EQ(db->groupMembers[db->groups[0].firstMember + 1], 1u);
  EXPECT_TRUE(db->warnings.empty()) << db->warnings[0];
}

// The same unit and label in a UTF-8 file and in a code page 1252 file.
TEST(DbcReader, TextsInUtf8AndCodePage1252) {
  const std::string body = "BO_ 1 M: 1 N\n SG_ T : 0|8@1+ (1,0) [0|0] \"%\" N\nVAL_ 1 T 1 \"%uro\";\n";
  for (const char* degree : {"\xC2\xB0", "\xB0"}) {
    std::string text = body;
    text.replace(text.find('%'), 1, std::string(degree) + "C");
    text.replace(text.find('%'), 1, degree[1] ? "\xE2\x82\xAC" : "\x80");  // the euro sign
    DbcError error;
    auto db = DbcLoadText(text, "t.dbc", &error);
    ASSERT_TRUE(db) << DbcErrorText(error);
    EXPECT_EQ(db->signals[0].unit, "\xC2\xB0""C");
    EXPECT_EQ(db->labels[0].text, "\xE2\x82\xAC""uro");
  }
}

struct BadCase {
  const char* text;
  const char* error;
};

const BadCase kBadCases[] = {
    {"BO_ 1 M: 8 N\n SG_ S 0|8@1+ (1,0) [0|0] \"\" N\n", "t.dbc:2:8: expected ':' after the signal name"},
    {"BO_ 1 M: 8 N\n SG_ S x : 0|8@1+ (1,0) [0|0] \"\" N\n",
     "t.dbc:2:8: expected ':' or a multiplexer indicator (M, mN, mNM) after the signal name"},
    {"BO_ 1 M: 8 N\n SG_ S : 0|65@1+ (1,0) [0|0] \"\" N\n", "t.dbc:2:12: expected a signal length of 1 to 64 bits"},
    {"BO_ 1 M: 8 N\n SG_ S : 0|8@2+ (1,0) [0|0] \"\" N\n", "t.dbc:2:14: expected the byte order 0 or 1 after '@'"},
    {"BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (1;0) [0|0] \"\" N\n", "t.dbc:2:19: expected ',' after the factor"},
    {"BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (1,0) [0|x] \"\" N\n", "t.dbc:2:26: expected the maximum"},
    {"BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (1,0) [0|0] \"unit N\n", "t.dbc:2:29: expected '\"' at the end of the text"},
    {"BO_ 1 M: 8 N\n SG_ S : 505|16@0+ (1,0) [0|0] \"\" N\n", "t.dbc:2:10: expected a signal that ends within 64 bytes"},
    {"BO_ 1 M: 65 N\n", "t.dbc:1:10: expected a message length of 0 to 64 bytes"},
    {"BO_ 4294967295 M: 8 N\n", "t.dbc:1:5: expected a message number of 11 bits, or 29 bits with bit 31 set"},
    {"VERSION \"\"\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" N\n", "t.dbc:2:5: expected a message (BO_) before this signal"},
    {"BO_ 1 M: 8 N\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" N\nSIG_VALTYPE_ 1 S : 1;\n",
     "t.dbc:3:20: expected a 32-bit signal for value type 1"},
    {"BO_ 1 M: 8 N\n SG_ S m1 : 0|8@1+ (1,0) [0|0] \"\" N\n",
     "t.dbc:2:6: expected a multiplexor (M) in the message of this multiplexed signal"},
    {"BO_ 1 M: 8 N\n SG_ A m1M : 0|8@1+ (1,0) [0|0] \"\" N\n SG_ B m1M : 8|8@1+ (1,0) [0|0] \"\" N\n"
     "SG_MUL_VAL_ 1 A B 1-1;\nSG_MUL_VAL_ 1 B A 1-1;\n",
     "t.dbc:2:6: expected multiplexors that do not select each other in a ring"},
    {"BO_ 1 M: 8 N\n SG_ A M : 0|8@1+ (1,0) [0|0] \"\" N\nSG_MUL_VAL_ 1 A Z 1-1;\n",
     "t.dbc:3:17: expected a multiplexor of the signal's message"},
    {"BO_ 1 M: 8 N\n SG_ A M : 0|8@1+ (1,0) [0|0] \"\" N\n SG_ B m1 : 8|8@1+ (1,0) [0|0] \"\" N\n"
     "SG_MUL_VAL_ 1 B A 5-2;\n", "t.dbc:4:19: expected a range whose upper end is not below its lower"},
    {"BA_DEF_ BO_ \"X\" INT 0 10", "t.dbc:1:25: expected ';' after the attribute definition"},
    {"BA_DEF_ BO_ \"X\" NUMBER 0 10;", "t.dbc:1:17: expected the attribute type (INT, HEX, FLOAT, STRING, ENUM)"},
    {"CM_ XX_ 1 \"text\";", "t.dbc:1:5: expected the comment's text or its object (BU_, BO_, SG_, EV_)"},
    {"BO_TX_BU_ 1 : A,B\n", "t.dbc:1:1: expected ';' at the end of this statement"},
    {"VAL_ 1 S 1.5 \"x\";", "t.dbc:1:10: expected a value or ';' (a whole number)"},
    {"BU_: A\n123\n", "t.dbc:2:1: expected a keyword at the start of a statement"},
};

TEST(DbcReader, RefusesWhatItCannotReadWithItsPosition) {
  for (const BadCase& c : kBadCases) {
    DbcError error;
    EXPECT_FALSE(DbcLoadText(c.text, "t.dbc", &error)) << c.text;
    EXPECT_EQ(DbcErrorText(error), c.error) << c.text;
  }
}

// Doubtful content loads, and each doubt is named with its position.
TEST(DbcReader, WarnsAboutDoubtfulContent) {
  const char text[] = R"(BO_ 1 M: 2 N
 SG_ S : 0|8@1+ (1,0) [0|0] "" N
 SG_ S : 8|8@1+ (2,0) [0|0] "" N
 SG_ Long : 8|16@1+ (1,0) [0|0] "" N
BO_ 1 Again: 8 N
BA_ "Unknown" BO_ 1 3;
CM_ SG_ 1 Nothing "x";
)";
  DbcError error;
  auto db = DbcLoadText(text, "w.dbc", &error);
  ASSERT_TRUE(db) << DbcErrorText(error);
  const char* expected[] = {
      "w.dbc:3:6: a second signal S in this message: references name the first",
      "w.dbc:4:6: signal Long ends beyond the message's 2 bytes",
      "w.dbc:5:5: a second message with number 1: references name the first",
      "w.dbc:6:5: no attribute Unknown for this kind of object: the value is ignored",
      "w.dbc:7:11: no signal Nothing in message M: the statement is ignored",
  };
  ASSERT_EQ(db->warnings.size(), std::size(expected));
  for (size_t i = 0; i < db->warnings.size(); ++i) EXPECT_EQ(db->warnings[i], expected[i]);
  const DbcMessage* m = DbcFindMessage(*db, 1, false);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "M");
  EXPECT_DOUBLE_EQ(DbcFindSignal(*db, *m, "S")->factor, 1);
}

TEST(DbcReader, LoadsFilesAndNamesTheUnreadable) {
  char path[] = "/tmp/torvik_dbc_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fputs("\xEF\xBB\xBF" "BO_ 5 M: 8 N\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" N\nCM_ SG_ 6 S \"no such message\";\n", f);
  fclose(f);
  DbcError error;
  auto db = DbcLoadFile(path, &error);
  ASSERT_TRUE(db) << DbcErrorText(error);
  EXPECT_EQ(db->file, path);
  ASSERT_EQ(db->warnings.size(), 1u);
  EXPECT_EQ(db->warnings[0], std::string(path) + ":3:9: no message 6: the statement is ignored");
  unlink(path);
  EXPECT_FALSE(DbcLoadFile(path, &error));
  EXPECT_EQ(DbcErrorText(error), std::string(path) + ": expected a readable file (No such file or directory)");
}

}  // namespace

// Filter expressions: what each term takes and refuses, how and/or/not bind, and the messages
// of bad expressions with their positions.
#include "app/trace/trace_filter.h"

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "app/dbc/dbc_reader.h"
#include "trace_test_support.h"

namespace {

// Compiles filter text with TraceFilterCompile and runs accepted filters over fixed frames with
// TraceFilterMatch. The first test spells each outcome as a row of digits, one per frame in
// kFrames; the second feeds in text that must be refused and compares the message. Both build the
// same small database, because msg= names are looked up while the expression is compiled.
const CanFrame kStd100 = ClassicFrame(1, 0x100, false, 3, {0x11, 0x22, 0x33});
// Only two bytes long, so data=11 takes it as a prefix while data=11..33, which needs a third
// byte, does not.
const CanFrame kStd1FF = ClassicFrame(1, 0x1FF, false, 2, {0x11, 0x00});
const CanFrame kStd200Tx = ClassicFrame(1, 0x200, false, 8, {1, 2, 3, 4, 5, 6, 7, 8}, CAN_DIR_TX);
const CanFrame kRemote100 = ClassicFrame(1, 0x100, true, 3);
const CanFrame kExt = KindFrame(1, 0x18FEF1AB, ADS841_FRAME_EXTENDED, {0x11, 0x99, 0x33});
// Shares its number with kStd100 but is 29-bit: id=100 takes it, while msg=EngineData, an 11-bit
// message, must not.
const CanFrame kExt100 = KindFrame(1, 0x100, ADS841_FRAME_EXTENDED, {});
const CanFrame kFd = KindFrame(1, 0x123, ADS841_FRAME_FD | ADS841_FRAME_BRS, std::vector<uint8_t>(12, 0xAA));
// An error frame whose class bits read as identifier 0x100 must not pass id=100.
const CanFrame kError = KindFrame(1, 0x100, ADS841_FRAME_ERROR, {0, 0, 0, 0, 0, 0, 0, 0});

// BO_ 256 is 0x100. 2550136832 is 0x98000000: bit 31 marks a 29-bit identifier, leaving
// 0x18000000, which none of the frames carries, so msg=Ext0 compiles but matches nothing.
const char kDbc[] =
    "VERSION \"\"\n\nBU_: A\n\n"
    "BO_ 256 EngineData: 8 A\n SG_ Speed : 0|16@1+ (1,0) [0|65535] \"rpm\" A\n\n"
    "BO_ 2550136832 Ext0: 8 A\n SG_ X : 0|8@1+ (1,0) [0|255] \"\" A\n";

// A failed load is reported but does not stop the caller, which goes on with a null database.
std::unique_ptr<DbcDatabase> Database() {
  DbcError error{};
  auto db = DbcLoadText(kDbc, "filter.dbc", &error);
  EXPECT_TRUE(db) << DbcErrorText(error);
  return db;
}

struct MatchCase {
  const char* expr;
  // Expected result for each of kFrames, as a string of 0/1.
  const char* expect;
};
// The order here is the digit order of every expect string, so a frame added or moved means
// editing all of them.
const CanFrame* const kFrames[] = {&kStd100, &kStd1FF, &kStd200Tx, &kRemote100, &kExt, &kExt100, &kFd, &kError};

// An id term is false for an error frame, so "not id=100" is true for it. Kinds overlap: kind=std
// also takes the remote and FD frames. "not" binds to the nearest term: "not id=100 and kind=std"
// gives 01100010, where negating the whole would give 01101111.
TEST(TraceFilter, TermsAndOperatorsSelectTheRightFrames) {
  auto db = Database();
  const MatchCase cases[] = {
      //                                 100 1FF 200 R100 ext e100 fd err
      {"", "11111111"},
      {"   ", "11111111"},
      {"id=100", "10010100"},
      {"ID=0x100", "10010100"},
      {"id=100-1FF", "11010110"},
      {"id=0x18FEF100/0x00FFFF00", "00001000"},
      {"id=0/0", "11111110"},
      {"kind=std", "11110010"},
      {"kind=ext", "00001100"},
      {"kind=fd", "00000010"},
      {"kind=rtr", "00010000"},
      {"kind=err", "00000001"},
      {"kind=FD|err", "00000011"},
      {"dir=tx", "00100000"},
      {"dir=rx", "11011111"},
      {"data=11..33", "10001000"},
      {"data=11", "11001000"},
      {"data=aaaaaaaaaaaaaaaaaaaaaaaa", "00000010"},  // 12 bytes: FD data beyond the eighth
      {"data=0000000000000000", "00000001"},
      {"msg=EngineData", "10010000"},
      {"msg=Ext0", "00000000"},
      {"not id=100", "01101011"},
      {"id=100 or id=200", "10110100"},
      {"kind=std and not kind=rtr", "11100010"},
      // and binds tighter than or; not tighter than both.
      {"id=200 or id=100 and kind=rtr", "00110000"},
      {"(id=200 or id=100) and kind=rtr", "00010000"},
      {"not id=100 and kind=std", "01100010"},
      {"not (id=100 or kind=ext) and dir=rx", "01000011"},
      {"((id=1ff))", "01000000"},
  };
  for (const MatchCase& c : cases) {
    TraceFilter f;
    char error[kTraceFilterErrorMax];
    ASSERT_EQ(TraceFilterCompile(c.expr, db.get(), &f, error, sizeof error), 1) << c.expr << ": " << error;
    std::string got;
    for (const CanFrame* frame : kFrames) got += TraceFilterMatch(f, *frame) ? '1' : '0';
    EXPECT_EQ(got, c.expect) << c.expr;
  }
}

// Positions count from 1. Text that stops too early is reported one past its end: "id=100 and" has
// 10 characters, hence 11.
TEST(TraceFilter, BadExpressionsNameWhatAndWhere) {
  auto db = Database();
  const struct {
    const char* expr;
    const char* error;
  } cases[] = {
      {"kin=fd", "unknown word 'kin' (id, kind, dir, data, msg) at 1"},
      {"id=100 and", "expression ends where a term was expected at 11"},
      {"id=10G", "expected '-' or '/' and a hex identifier, not 'G' at 6"},
      {"id=zz", "expected a hex identifier up to 1FFFFFFF, not 'zz' at 4"},
      {"id=20000000", "expected a hex identifier up to 1FFFFFFF, not '20000000' at 4"},
      {"id=200-100", "range '200-100' ends below its start at 4"},
      {"kind=fd|xx", "unknown kind 'xx' (std, ext, fd, rtr, err) at 9"},
      {"dir=up", "expected tx or rx, not 'up' at 5"},
      {"data=11.33", "expected a hex byte or '..', not '.3' at 8"},
      {"data=1", "expected a hex byte or '..', not '1' at 6"},
      {"data=", "expected data bytes at 6"},
      {"msg=Nope", "no message 'Nope' in the database at 5"},
      {"(id=100", "expected ')' at 8"},
      {"id=100)", "unexpected ')' (and, or, not join terms) at 7"},
      {"id=100 id=200", "unexpected 'id=200' (and, or, not join terms) at 8"},
      {"and id=1", "expected a term, not 'and' at 1"},
      {"fd", "expected a term such as id=100, not 'fd' at 1"},
  };
  for (const auto& c : cases) {
    TraceFilter f{};
    f.count = 7;  // a refused expression leaves the filter as it was
    char error[kTraceFilterErrorMax];
    EXPECT_EQ(TraceFilterCompile(c.expr, db.get(), &f, error, sizeof error), 0) << c.expr;
    EXPECT_STREQ(error, c.error) << c.expr;
    EXPECT_EQ(f.count, 7) << c.expr;
  }
  TraceFilter f;
  char error[kTraceFilterErrorMax];
  EXPECT_EQ(TraceFilterCompile("msg=EngineData", nullptr, &f, error, sizeof error), 0);
  EXPECT_STREQ(error, "msg= needs a database at 5");
  // 41 id terms joined by 40 "or" make 81, so the limit of 64 is passed only if operators count
  // too.
  std::string longExpr = "id=1";
  for (int i = 0; i < 40; ++i) longExpr += " or id=1";
  EXPECT_EQ(TraceFilterCompile(longExpr.c_str(), nullptr, &f, error, sizeof error), 0);
  EXPECT_NE(strstr(error, "more than 64 terms"), nullptr) << error;
}

}  // namespace

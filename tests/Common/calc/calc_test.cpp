// The evaluator: results with their integer or real type, errors with code and message, the
// number lexer's notes, and the exception guard.
#include "Common/calc/calc.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "Common/calc/calc_math.h"
#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"

namespace {

// Runs the calculator on expression texts and checks what it leaves in the context: the result
// with its type, or the error code, message, failing operator and note. The table tests use one
// context for all their rows, so a row also runs on top of whatever the row before it left. The
// context starts zeroed and is released by the destructor, also when a failed ASSERT leaves the
// test early. The exception test swaps the global function table and has to put it back for the
// tests that follow.
struct Evaluator {
  CalcContext ctx{};
  ~Evaluator() { calcRelease(&ctx); }
};

struct IntCase {
  const char* text;
  int64_t value;
};

TEST(Calc, IntegerResults) {
  // Division truncates towards zero and the remainder takes the sign of the left operand: "-7/2"
  // is -3, "-7%3" is -1 and "7%-3" is 1. Several rows show where reading stops: for "2 3", "2=3"
  // and "2@3" the leading value is the result and the rest of the text is ignored. An opening
  // parenthesis after a value multiplies instead, so "2(3+4)" is 14.
  const IntCase cases[] = {
      {"7/2", 3},
      {"-7/2", -3},
      {"-7%3", -1},
      {"7%-3", 1},
      {"0%5", 0},
      {"1+2<3", 2},  // the comparison binds tighter than "+"
      {"2+3*4", 14},
      {"10-2-3", 5},
      {"2(3+4)", 14},
      {"(2)(3)", 6},
      {"0x1F", 31},
      {"0X1f", 31},
      {"017", 15},
      {"09", 0},  // octal 0; the "9" ends the expression
      {"12abc", 12},
      {"~0", -1},
      {"!0", 1},
      {"!7", 0},
      {"3*~1", -6},
      {"2**~-1>1", 0},  // "~" after an operator token
      {"2 3", 2},
      {"5!", 5},
      {"2=3", 2},
      {"2<>3", 2},
      {"+5", 5},
      {"--5", 5},
      {"-(3)", -3},
      {"1 # comment", 1},
      {"1 // comment", 1},
      {"2;3", 2},
      {"2@3", 2},
      {"12&10", 8},
      {"12|3", 15},
      {"12^10", 6},
      {"2.9&3", 2},        // reals are truncated for bitwise operators
      {"-2.9|0", -2},
      {"1e300&1", 1},      // saturated to the largest integer, not undefined
      {"~1e300", INT64_MIN},
      {"1<<3", 8},
      {"1<<63", INT64_MIN},
      {"1<<64", INT64_MIN},  // counts above 63 shift by 63
      {"1<<-1", 0},          // a negative count shifts everything out
      {"-8>>1", -4},
      {"-8>>-1", -1},
      {"8>>-5", 0},
      {"-1>>100", -1},
      {"1.5<2", 1},
      {"2==2.0", 1},
      {"2!=2.0", 0},
      {"3<=3", 1},
      {"3>=4", 0},
      {"3&&0", 0},
      {"3&&0.5", 1},
      {"0||0", 0},
      {"0||2", 1},
      {"9223372036854775807+1", INT64_MIN},  // integers wrap modulo 2^64
      {"-9223372036854775807-2", INT64_MAX},
      {"4611686018427387904*4", 0},
      {"(-9223372036854775807-1)/-1", INT64_MIN},
      {"(-9223372036854775807-1)%-1", 0},
      {"-(-9223372036854775807-1)", INT64_MIN},
      {"99999999999999999999", INT64_MAX},  // the integer reader saturates
      {"abs(-3)", 3},
      {"abs(-9223372036854775807-1)", INT64_MIN},
      {"sign(0)", 1},
      {"sign(-4)", -1},
      {"zsign(0)", 0},
      {"zsign(-4)", -1},
      {"floor(7)", 7},
      {"ceil(-7)", -7},
      {"round(7)", 7},
      {"truncate(7)", 7},
  };
  Evaluator ev;
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(calc(&ev.ctx, c.text), 1) << (ev.ctx.message ? ev.ctx.message : "");
    // The type says which result field is valid, so it is checked before the value. Comparisons
    // and bitwise operators must give an integer even for real operands, as in "1.5<2" and
    // "2.9&3".
    EXPECT_EQ(ev.ctx.result.type, CALC_INT);
    EXPECT_EQ(ev.ctx.result.integer, c.value);
    EXPECT_EQ(ev.ctx.errorCode, 0);
  }
}

struct RealCase {
  const char* text;
  double value;
};

// Digits directly after "gamma" select the function, so "gamma5" is 4! = 24, while "gamma(0.5)"
// multiplies the constant. The row round(0.49999999999999994) catches rounding done as floor(x +
// 0.5): that sum already rounds up to 1.0 in a double, and the answer would be 1 instead of 0.
TEST(Calc, RealResults) {
  // Power gives a real even for integer operands, hence 1024.0 for "2**10". It groups from the
  // left and does not come before "*": "2*3**2" is (2*3)**2 = 36 and "2**3**2" is (2**3)**2 = 64.
  // Since the minus sign binds first, "-2**2" is (-2)**2 = 4.
  const RealCase cases[] = {
      {"7/2.0", 3.5},
      {"1,5", 1.5},
      {",5", 0.5},
      {".5", 0.5},
      {"1e3", 1000.0},
      {"1.5E+2", 150.0},
      {"1e-2", 0.01},
      {"1e-400", 0.0},
      {"019+0.5", 1.5},  // the real lexer reads "019", whose octal value is 1
      {"2*3**2", 36.0},  // one precedence for all infix operators, left to right
      {"2**3**2", 64.0},
      {"-2**2", 4.0},    // unary operators bind tighter
      {"2**10", 1024.0},
      {"2**-2", 0.25},
      {"(-2)**3", -8.0},
      {"4**0.5", 2.0},
      {"2.0**-1", 0.5},
      {"!2.5", 0.0},
      {"!0.0", 1.0},
      {"-(1.5)", -1.5},
      {"5.5%2", 1.5},
      {"-5.5%2", -1.5},
      {"1e-310%3", 0.0},
      {"pi", 3.141592653589793},
      {"PI", 3.141592653589793},
      {"e", 2.718281828459045},
      {"gamma", 0.5772156649015329},
      {"twopi", 6.283185307179586},
      {"gamma(0.5)", 0.5772156649015329 * 0.5},  // the constant times 0.5
      {"gamma5", 24.0},
      {"sin30", sin(30.0)},
      {"Sin30", sin(30.0)},
      {"SIN(30)", sin(30.0)},
      {"sin 1", sin(1.0)},
      {"sin-1", sin(-1.0)},
      {"sin(pi/2)", 1.0},
      {"log5", log(5.0)},
      {"LOG5", log(5.0)},
      {"lg2(8)", 3.0},
      {"lg10(1000)", 3.0},
      {"ln(1)", 0.0},
      {"log2(8)", 3.0},      // second names taken as whole names
      {"log10(100)", 2.0},
      {"Log10 1000", 3.0},
      {"log100", log(100.0)},  // "log" followed by digits stays ln
      {"mbes(0)", 1.0},
      {"i0(0)", 1.0},
      {"abs(-2.5)", 2.5},
      {"sign(-2.5)", -1.0},
      {"sign(0.0)", 1.0},
      {"zsign(0.0)", 0.0},
      {"round(2.5)", 3.0},
      {"round(-2.5)", -3.0},
      {"round(0.49999999999999994)", 0.0},
      {"truncate(-2.7)", -2.0},
      {"truncate(2.7)", 2.0},
      {"floor(-2.5)", -3.0},
      {"ceil(-2.5)", -2.0},
      {"sinc(0)", 1.0},
      {"sqrt(16)", 4.0},
      {"exp(0)", 1.0},
      {"asin(1)", 3.141592653589793 / 2},
      {"acos(1)", 0.0},
      {"j0(0)", 1.0},
      {"10**400", DBL_MAX},  // clamped, with a note
      {"(-10)**401", -DBL_MAX},
      {"0.5**-2000", DBL_MAX},
      {"10**-400", 0.0},
  };
  Evaluator ev;
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(calc(&ev.ctx, c.text), 1) << (ev.ctx.message ? ev.ctx.message : "");
    EXPECT_EQ(ev.ctx.result.type, CALC_REAL);
    // This comparison allows four units in the last place, so a value that went through constants
    // or library functions, such as "asin(1)", need not match bit for bit. It also takes -0.0 as
    // equal to 0.0.
    EXPECT_DOUBLE_EQ(ev.ctx.result.real, c.value);
  }
}

// A double cannot hold pi/2 exactly, so the argument lies slightly beside the pole and the tangent
// is huge instead of infinite. Only a lower bound is checked, because the digits depend strongly
// on that tiny distance.
TEST(Calc, TangentNearItsPoleIsLargeButFinite) {
  Evaluator ev;
  ASSERT_EQ(calc(&ev.ctx, "tang(pi/2)"), 1);
  EXPECT_GT(fabs(ev.ctx.result.real), 1e15);
}

struct ErrorCase {
  const char* text;
  int code;
  const char* message;
};

// The code depends on where the failure arises: operators give CALC_ERR_ARITH, while a function
// that refuses its argument gives CALC_ERR_SYNTAX, so "1/0" and "sqrt(-1)" differ. Very small
// operands can count as zero: 1e-308 as a divisor gives "div zero", and "ln(1e-20)" is refused
// just like "ln(0)".
TEST(Calc, Errors) {
  // Whether digits or a parenthesis may follow depends on the name: "log(100)" is an error
  // although "log100" works, and "lg28" and "mbes5" fail although "lg2(8)" and "mbes(0)" work.
  // Messages are compared byte by byte, including the single byte 0xF1 in the one for "ctang";
  // that escape ends by itself, as "t" is no hex digit.
  const ErrorCase cases[] = {
      {"", CALC_ERR_EMPTY, "No Expression"},
      {"2+", CALC_ERR_SYNTAX, "There is no correct expression"},
      {"!", CALC_ERR_SYNTAX, "There is no correct expression"},
      {"   ", CALC_ERR_SYNTAX, "There is no correct expression"},
      {"# only a comment", CALC_ERR_SYNTAX, "There is no correct expression"},
      {"$", CALC_ERR_SYNTAX, "There is no correct expression"},
      {"\xC0", CALC_ERR_SYNTAX, "There is no correct expression"},  // a Cyrillic letter
      {".x", CALC_ERR_SYNTAX, "There is no correct expression"},
      {"0xZ", CALC_ERR_SYNTAX, "There is no correct expression"},
      {"%%1", CALC_ERR_SYNTAX, "There is no correct expression"},
      {"(1+2", CALC_ERR_SYNTAX, ") expected"},
      {"(1+2]", CALC_ERR_SYNTAX, ") expected"},
      {"*3", CALC_ERR_SYNTAX, "Incorrect operator"},
      {"**3", CALC_ERR_SYNTAX, "Incorrect operator"},
      {")", CALC_ERR_SYNTAX, "Incorrect operator"},
      {"=5", CALC_ERR_SYNTAX, "Incorrect operator"},
      {"foo", CALC_ERR_SYNTAX, "Incorrect expression"},
      {"log(100)", CALC_ERR_SYNTAX, "Incorrect expression"},
      {"lg28", CALC_ERR_SYNTAX, "Incorrect expression"},
      {"mbes5", CALC_ERR_SYNTAX, "Incorrect expression"},
      {"1e400", CALC_ERR_SYNTAX, "bad value"},
      {"1/0", CALC_ERR_ARITH, "div zero"},
      {"1/0.0", CALC_ERR_ARITH, "div zero"},
      {"1/1e-308", CALC_ERR_ARITH, "div zero"},
      {"1%0", CALC_ERR_ARITH, "div zero"},
      {"1.5%0", CALC_ERR_ARITH, "div zero"},
      {"1e308*10", CALC_ERR_ARITH, "infinite or nan"},
      {"1e308+1e308", CALC_ERR_ARITH, "infinite or nan"},
      {"0**0", CALC_ERR_ARITH, "Raising zero into y that is not greater than 0"},
      {"0**-1.5", CALC_ERR_ARITH, "Raising zero into y that is not greater than 0"},
      {"(-8)**0.5", CALC_ERR_ARITH, "Raising number, that is less than zero into not integer y"},
      {"10**5000000000", CALC_ERR_ARITH, "owerflow"},
      {"1.5**1e300", CALC_ERR_ARITH, "infinite or nan"},
      {"sqrt(-1)", CALC_ERR_SYNTAX, "argument of sqrt is < zero"},
      {"ln(0)", CALC_ERR_SYNTAX, "argument of log is <= zero"},
      {"ln(1e-20)", CALC_ERR_SYNTAX, "argument of log is <= zero"},
      {"lg2(0)", CALC_ERR_SYNTAX, "argument of log2 is <= zero"},
      {"lg10(-1)", CALC_ERR_SYNTAX, "argument of log10 is <= zero"},
      {"asin(1.5)", CALC_ERR_SYNTAX, "argument of asin() is out of ranges"},
      {"acos(-2)", CALC_ERR_SYNTAX, "argument of acos() is out of ranges"},
      {"ctang(0)", CALC_ERR_SYNTAX, "can't calculate \xF1tg"},
      {"gamma0", CALC_ERR_SYNTAX, "can't calculate gamma functions"},
      {"gamma0.5", CALC_ERR_SYNTAX, "can't calculate gamma functions"},  // gamma(0), then ".5"
      {"gamma200", CALC_ERR_SYNTAX, "can't calculate gamma functions"},
      {"y0(0)", CALC_ERR_SYNTAX, "can't calculate Bessel functions of the second kind: orders 0"},
      {"y1(-1)", CALC_ERR_SYNTAX, "can't calculate Bessel functions of the second kind: orders 1"},
      {"i0(1000)", CALC_ERR_SYNTAX, "can't calculate modified Bessel"},
  };
  Evaluator ev;
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(calc(&ev.ctx, c.text), 0);
    EXPECT_EQ(ev.ctx.errorCode, c.code);
    EXPECT_STREQ(ev.ctx.message, c.message);
  }
  // A null text is reported with the same code as an empty one.
  EXPECT_EQ(calc(&ev.ctx, nullptr), 0);
  EXPECT_EQ(ev.ctx.errorCode, CALC_ERR_EMPTY);
}

// Division and remainder share the message "div zero", so a caller that wants to know which of
// them failed has to look at failingOp.
TEST(Calc, ArithmeticErrorNamesTheOperator) {
  const struct {
    const char* text;
    int op;
  } cases[] = {{"1/0", CALC_OP_DIV}, {"1%0.0", CALC_OP_MOD}, {"1e308*10", CALC_OP_MUL}, {"0**0", CALC_OP_POW}};
  Evaluator ev;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(calc(&ev.ctx, c.text), 0);
    EXPECT_EQ(ev.ctx.failingOp, c.op);
  }
}

// A function whose real result is not finite fails with code 3, naming the function.
TEST(Calc, NonFiniteFunctionResultNamesTheFunction) {
  const struct {
    const char* text;
    const char* function;
  } cases[] = {{"exp(1000)", "exp"}, {"SINH(1000)", "sinh"}, {"cosh1000", "cosh"}};
  Evaluator ev;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(calc(&ev.ctx, c.text), 0);
    EXPECT_EQ(ev.ctx.errorCode, CALC_ERR_FUNCTION);
    EXPECT_STREQ(ev.ctx.message, "infinite or nan");
    // The note carries the name as the function table spells it, not as it was typed: "SINH(1000)"
    // is reported as "sinh".
    EXPECT_STREQ(ev.ctx.note, c.function);
  }
}

struct NoteCase {
  const char* text;
  const char* note;
};

// A note does not mean failure: every row here must return 1, and the note is the only sign that
// part of a number was not taken as written or that a power was clamped.
TEST(Calc, Notes) {
  const NoteCase cases[] = {
      {"09", "bad digit found: here OCT: [0,7]; 10: [0,,9]; HEX: [0,F]"},
      {"0x1G", "bad digit found: here OCT: [0,7]; 10: [0,,9]; HEX: [0,F]"},
      {"1.2.3", "repeating symbol"},
      {"1,2,3", "repeating symbol"},
      {"1e5e3", "repeating symbol"},
      {"1ex", "bad symbol: here [0,9] [.,eE+-]"},
      {"5!", "There is no correct expression"},
      {"10**400", "possible owerflow"},
      {"0.5**-5000000000", "possible owerflow"},
      {"1+1", nullptr},
  };
  Evaluator ev;
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(calc(&ev.ctx, c.text), 1) << (ev.ctx.message ? ev.ctx.message : "");
    // EXPECT_STREQ accepts two null pointers as equal but not a null and an empty string. The last
    // row therefore needs a note that is really null, although the row before it has just set one.
    EXPECT_STREQ(ev.ctx.note, c.note);
  }
  // A bad hex digit is fatal if no good one came before it: "0x1G" still has the 1 as its value,
  // but "0xZ" has nothing after the prefix. The note is set on this failed call as well.
  EXPECT_EQ(calc(&ev.ctx, "0xZ"), 0);
  EXPECT_STREQ(ev.ctx.note, "symbol not digit: here [0,F]");
}

TEST(Calc, LongTokensAreCut) {
  Evaluator ev;
  std::string digits(300, '7');
  ASSERT_EQ(calc(&ev.ctx, digits.c_str()), 1);
  EXPECT_STREQ(ev.ctx.note, "very big string");
  EXPECT_EQ(ev.ctx.result.integer, INT64_MAX);  // 256 sevens saturate

  std::string real = "1." + std::string(300, '5');
  ASSERT_EQ(calc(&ev.ctx, real.c_str()), 1);
  EXPECT_STREQ(ev.ctx.note, "very big string");
  // Cutting the fraction costs nothing here, because a double holds only about 17 significant
  // digits and the dropped fives lie far behind them.
  EXPECT_DOUBLE_EQ(ev.ctx.result.real, 1.5555555555555556);

  // A name of 401 letters has to end in the ordinary message for an unknown name, the one "foo"
  // gets, and not in a note about its length alone.
  std::string name = "x" + std::string(400, 'y');
  EXPECT_EQ(calc(&ev.ctx, name.c_str()), 0);
  EXPECT_STREQ(ev.ctx.message, "Incorrect expression");
}

TEST(Calc, DeepNestingFailsInsteadOfExhaustingTheStack) {
  Evaluator ev;
  // Each of these characters opens a new level before any value is complete, so a reader that
  // recurses without a limit would go 100000 levels deep.
  for (char c : {'(', '-', '!'}) {
    std::string text(100000, c);
    text += "1";
    SCOPED_TRACE(c);
    EXPECT_EQ(calc(&ev.ctx, text.c_str()), 0);
    EXPECT_EQ(ev.ctx.errorCode, CALC_ERR_SYNTAX);
  }
  // The depth limit has a lower bound too: 200 nested parentheses must still work. The 1000 names
  // below must fail, and they nest because each "sin" takes the following one as its argument.
  std::string nested = std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_EQ(calc(&ev.ctx, nested.c_str()), 1);
  std::string calls;
  for (int i = 0; i < 1000; ++i) calls += "sin ";
  calls += "1";
  EXPECT_EQ(calc(&ev.ctx, calls.c_str()), 0);
}

// Every call starts from a clean state: nothing of a failed call leaks into the next.
TEST(Calc, ContextIsResetByEveryCall) {
  // The order matters. "1/0" leaves a code, an operator and a message, "09" then succeeds but
  // leaves a note, and "2+2" must show none of these.
  Evaluator ev;
  EXPECT_EQ(calc(&ev.ctx, "1/0"), 0);
  EXPECT_EQ(calc(&ev.ctx, "09"), 1);
  EXPECT_EQ(calc(&ev.ctx, "2+2"), 1);
  EXPECT_EQ(ev.ctx.errorCode, 0);
  EXPECT_EQ(ev.ctx.failingOp, CALC_OP_NONE);
  EXPECT_EQ(ev.ctx.message, nullptr);
  EXPECT_EQ(ev.ctx.note, nullptr);
  EXPECT_EQ(ev.ctx.result.integer, 4);
  char* buffer = ev.ctx.tokenText;
  // Without this check the comparison below would also pass for two null pointers.
  EXPECT_NE(buffer, nullptr);
  EXPECT_EQ(calc(&ev.ctx, "3"), 1);
  EXPECT_EQ(ev.ctx.tokenText, buffer);  // the token buffer is kept
}

// ---- The exception guard -------------------------------------------------------------------

int Throwing(CalcContext*) { throw 42; }

// calcFunctionTable is a bare pointer and carries no length, so the row of nulls marks the end of
// the table.
const CalcFunction kThrowingTable[] = {
    {"boom", nullptr, CALC_ALIAS_NONE, Throwing},
    {nullptr, nullptr, CALC_ALIAS_NONE, nullptr},
};

// The opener is a plain function without arguments, so the path has to reach it through a global.
std::string gLogPath;
FILE* OpenTestLog() { return fopen(gLogPath.c_str(), "w"); }

TEST(Calc, ExceptionBecomesErrorFourAndAReport) {
  char path[] = "/tmp/calc_test_log_XXXXXX";
  // mkstemp writes the final name into the array, which is why path is not a pointer to a literal.
  // The descriptor is not needed, as the opener opens the file again by name.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  gLogPath = path;
  // The first opener given to ClibInit stays in force, so the reset has to come first or the
  // report could go to an earlier test's log.
  ClibTestReset();
  ClibInit(OpenTestLog);

  Evaluator ev;
  // Nothing may leave the test between the swap and the restore. The return value is therefore
  // kept in ok and checked afterwards, when the ordinary table is back.
  calcFunctionTable = kThrowingTable;
  int ok = calc(&ev.ctx, "boom(1)");
  calcFunctionTable = kCalcFunctions;
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(ev.ctx.errorCode, CALC_ERR_EXCEPTION);
  EXPECT_STREQ(ev.ctx.message, "calc error: exeption");
  EXPECT_EQ(calc(&ev.ctx, "sin(0)"), 1);  // the table is back

  // A null text closes the log, so the report is in the file before it is read back.
  LogMessage(nullptr);
  ClibTestReset();
  char line[128] = {};
  FILE* f = fopen(path, "r");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  fclose(f);
  unlink(path);
  // fgets keeps the line end, so the expected text has one too.
  EXPECT_STREQ(line, "@ calc(): expection\n");
}

}  // namespace

// torvikctl calc: the real program run with one expression; its output, notes and exit code.
#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

// calc reads no registry.
const std::string kNoRegistry = "/nonexistent/registry.reg";

// Errors are expected on standard output, with exit code 1. Two integer operands divide as
// integers, so 7/2 gives 3, while one decimal operand makes it 3.5. 1<<63 sets the sign bit of a
// 64-bit integer and so prints negative.
TEST(ToolsCalc, PrintsResultsAndErrors) {
  const struct {
    const char* expression;
    int exitCode;
    const char* out;
  } cases[] = {
      {"7/2", 0, "3\n"},
      {"7/2.0", 0, "3.5\n"},
      {"0x10 + 2*(3-1)", 0, "20\n"},
      {"0.1", 0, "0.10000000000000001\n"},  // 17 significant digits
      {"1<<63", 0, "-9223372036854775808\n"},
      {"1/0", 1, "error 2: div zero\n"},
      {"lg28", 1, "error 1: Incorrect expression\n"},
      {"", 1, "error 10: No Expression\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    CtlRun run;
    run.Run(kNoRegistry, {"calc", c.expression});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(ToolsCalc, NotesGoToStandardError) {
  CtlRun run;
  // 10**400 is beyond the range of a double: the largest finite value is printed and the exit code
  // stays 0.
  run.Run(kNoRegistry, {"calc", "10**400"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "1.7976931348623157e+308\n");
  EXPECT_EQ(run.err, "note: possible owerflow\n");
}

TEST(ToolsCalc, UsageErrors) {
  // The first element names its type because the list's type cannot be deduced from bare braces.
  for (std::vector<std::string> args : {std::vector<std::string>{"calc"}, {"calc", "1", "2"}}) {
    CtlRun run;
    run.Run(kNoRegistry, args);
    EXPECT_EQ(run.exitCode, 2);
  }
}

}  // namespace

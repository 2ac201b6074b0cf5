// torvikctl's standard output that cannot be written: the command fails with a message instead
// of reporting success over lost output.
#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

TEST(CtlOutput, AFullDiskFailsTheCommand) {
  const std::vector<std::vector<std::string>> cases = {
      {"calc", "1+2"},
      {"devices"},
      {"script", "fmt", Fixture("script_sample.s")},
      {"dump", "--count", "3"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    CtlRun run;
    run.stdoutPath = "/dev/full";
    run.Run(Fixture("enum_dump.reg"), args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("torvikctl: cannot write standard output: No space left on device\n"),
              std::string::npos)
        << run.err;
  }
}

// A dump into a pipe whose reader has gone ends at once with a message instead of being killed
// by SIGPIPE or running on.
TEST(CtlOutput, AClosedPipeEndsTheDump) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  CtlRun run;
  run.stdoutFd = fds[1];
  run.Start(Fixture("enum_dump.reg"), {"dump"});
  close(fds[1]);
  run.Wait();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("torvikctl: cannot write standard output: Broken pipe\n"), std::string::npos) << run.err;
}

}  // namespace

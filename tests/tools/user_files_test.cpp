// torvikctl's file arguments: a FIFO (or anything but a regular file) is refused at once with
// the reason, never waited on.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

TEST(CtlUserFiles, AFifoIsRefusedWithoutWaiting) {
  char tmpl[] = "/tmp/torvikctl_fifoXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string fifo = std::string(tmpl) + "/fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::string err;  // part of standard error
  } cases[] = {
      {{"ids", "--expect", fifo}, "torvikctl: " + fifo + ": not a regular file\n"},
      {{"dump", "--count", "1", "--output", fifo}, "torvikctl: " + fifo + ": not a regular file\n"},
      {{"script", "check", fifo}, "torvikctl: " + fifo + ": nothing loaded\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    CtlRun run;
    run.Start(Fixture("enum_dump.reg"), c.args);
    int status = 0;
    const bool ended = CtlWaitFor([&] { return waitpid(run.pid, &status, WNOHANG) == run.pid; });
    if (!ended) {
      kill(run.pid, SIGKILL);
      run.Wait();
    } else {
      run.err = run.File("err.txt");
    }
    EXPECT_TRUE(ended) << "torvikctl waited on the FIFO";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  EXPECT_EQ(system(("rm -rf '" + std::string(tmpl) + "'").c_str()), 0);
}

}  // namespace

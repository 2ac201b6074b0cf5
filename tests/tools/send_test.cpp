// torvikctl send: a list run on the simulated card with the other registered ports listening,
// its counts and exit codes, and a looping list ended by a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

TEST(CtlSend, RunsTheListOnce) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;
  } cases[] = {
      {{"send", Fixture("script_sample.s")}, 0, "sent 4 failed 0\n"},  // port 2, port 1 listens
      {{"send", Fixture("script_sample.s"), "--port", "1"}, 0, "sent 4 failed 0\n"},
      {{"send", "--port", "3", Fixture("script_sample.s")}, 1, "sent 0 failed 4\n"},  // nobody acknowledges
      {{"send", Fixture("no_such_script.s")}, 1, ""},
      {{"send", Fixture("script_sample.s"), "--port", "9"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(CtlSend, LoopingListRunsUntilInterrupted) {
  CtlRun run;
  run.Start(Fixture("send_bus.reg"), {"send", Fixture("script_loop.s")});
  // Once the three ports of the fixture are set up, the stop signals are blocked and wait for
  // the run's end.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::string log = run.File("torvikctl.log");
    size_t inits = 0;
    for (size_t at = 0; (at = log.find("*** CANInit() OK!", at)) != std::string::npos; ++at) ++inits;
    if (inits >= 3 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(run.pid, SIGINT);
  run.Wait();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  unsigned long sent = 0, failed = 1;
  ASSERT_EQ(sscanf(run.out.c_str(), "sent %lu failed %lu", &sent, &failed), 2) << run.out;
  EXPECT_EQ(failed, 0u);
  EXPECT_LE(sent, 2u);  // counted from the start of the last pass
}

TEST(CtlSend, Usage) {
  const std::vector<std::vector<std::string>> cases = {
      {"send"}, {"send", "a.s", "b.s"}, {"send", "a.s", "--port"}, {"send", "a.s", "--port", "x"}};
  for (const auto& args : cases) {
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), args);
    EXPECT_EQ(run.exitCode, 2);
  }
}

}  // namespace

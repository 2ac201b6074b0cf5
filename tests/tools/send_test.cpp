// torvikctl send: a list run on the simulated card with a listener in another process (a
// torvikctl dump), its counts and exit codes, and a looping list ended by a signal.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

// The frames of script_sample.s as a dump prints them, after the time stamp: the first line, then
// the block of one line that runs three times; the inactive and malformed lines send nothing.
const char* const kSampleFrames[] = {"093#1122", "0D5#", "0D5#", "0D5#"};

// A dump on listenPort that takes count frames; it is ready when it returns.
void StartListener(CtlRun* dump, const char* listenPort, const char* count) {
  dump->Start(Fixture("send_bus.reg"), {"dump", "--port", listenPort, "--count", count, "--seconds", "20"});
  ASSERT_TRUE(dump->WaitPortsReady()) << dump->File("torvikctl.log");
}

TEST(CtlSend, RunsTheListOnceToAListenerInAnotherProcess) {
  struct Case {
    std::vector<std::string> args;
    const char* listenPort;  // a dump listens there; null: nobody listens
    int exitCode;
    const char* out;
  } cases[] = {
      {{"send", Fixture("script_sample.s")}, "1", 0, "sent 4 failed 0\n"},
      {{"send", Fixture("script_sample.s"), "--port", "1"}, "2", 0, "sent 4 failed 0\n"},
      // The sender does not acknowledge itself: alone on the bus, every send fails.
      {{"send", Fixture("script_sample.s")}, nullptr, 1, "sent 0 failed 4\n"},
      {{"send", "--port", "3", Fixture("script_sample.s")}, "1", 1, "sent 0 failed 4\n"},  // another bus
      {{"send", Fixture("no_such_script.s")}, nullptr, 1, ""},
      {{"send", Fixture("script_sample.s"), "--port", "9"}, nullptr, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + (c.listenPort ? std::string(" heard on ") + c.listenPort : ""));
    CtlRun dump;
    if (c.listenPort) StartListener(&dump, c.listenPort, "4");
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (!c.listenPort) continue;
    bool heard = run.exitCode == 0;
    if (!heard) kill(dump.pid, SIGINT);
    dump.Wait();
    std::vector<std::string> lines = CtlLines(dump.out);
    ASSERT_EQ(lines.size(), heard ? 4u : 0u) << dump.out;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string frame = lines[i].substr(lines[i].find(' ') + 1);
      EXPECT_EQ(frame, std::string("port") + c.listenPort + " " + kSampleFrames[i]);
    }
  }
}

// A FIFO as the script: refused at once (a reader's open would wait for a writer), with the
// reason in the log.
TEST(CtlSend, FifoScriptIsRefusedWithoutWaiting) {
  char tmpl[] = "/tmp/torvikctl_fifoXXXXXX";
  const std::string fifo = std::string(mkdtemp(tmpl)) + "/fifo.s";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CtlRun run;
  run.Start(Fixture("send_bus.reg"), {"send", fifo});
  int status = 0;
  const bool ended = CtlWaitFor([&] { return waitpid(run.pid, &status, WNOHANG) == run.pid; });
  if (!ended) kill(run.pid, SIGKILL);
  run.Wait();
  EXPECT_TRUE(ended) << "torvikctl send blocked on the FIFO";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << run.err;
  EXPECT_NE(run.File("torvikctl.log").find("Read file: \"" + fifo + "\" is not a regular file, nothing read"),
            std::string::npos)
      << run.File("torvikctl.log");
  unlink(fifo.c_str());
  rmdir(fifo.substr(0, fifo.rfind('/')).c_str());
}

// The run is interrupted while its list loops: it says so, counts the frames of all passes, and
// the listener received exactly the frames that were acknowledged.
// Sends nobody acknowledges drive the controller to error-passive (each failure adds 8 to the
// transmit error counter): the run ends with the bus line. Four failures leave it error-active
// without an error frame, and then there is no such line.
TEST(CtlSend, BusLineWhenTheControllerIsNoLongerErrorActive) {
  CtlRun few;
  few.Run(Fixture("send_bus.reg"), {"send", Fixture("script_sample.s")});
  EXPECT_EQ(few.out, "sent 0 failed 4\n");
  EXPECT_EQ(few.err.find("bus "), std::string::npos) << few.err;

  CtlRun run;
  run.Start(Fixture("send_bus.reg"), {"send", Fixture("script_loop_unheard.s")});
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // 5 ms a frame: some 200 sends
  kill(run.pid, SIGINT);
  run.Wait();
  unsigned long sent = 1, failed = 0;
  ASSERT_EQ(sscanf(run.out.c_str(), "sent %lu failed %lu", &sent, &failed), 2) << run.out;
  EXPECT_EQ(sent, 0u);
  ASSERT_GE(failed, 16u) << run.err;
  // error-warning at 96, error-passive at 128: two state changes, two error frames
  EXPECT_NE(run.err.find("bus error-passive tec 128 rec 0 error-frames 2\n"), std::string::npos) << run.err;
}

TEST(CtlSend, LoopingListRunsUntilInterrupted) {
  CtlRun dump;
  StartListener(&dump, "1", "0");
  CtlRun run;
  run.Start(Fixture("send_bus.reg"), {"send", Fixture("script_loop.s")});
  // Several passes of the two-line list.
  ASSERT_TRUE(CtlWaitFor([&] { return CtlCount(CtlReadFile(dump.dir + "/out.txt"), "\n") >= 7; }));
  kill(run.pid, SIGINT);
  run.Wait();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  unsigned long sent = 0, failed = 1;
  ASSERT_EQ(sscanf(run.out.c_str(), "sent %lu failed %lu", &sent, &failed), 2) << run.out;
  EXPECT_EQ(failed, 0u);
  EXPECT_GE(sent, 7u);
  EXPECT_NE(run.err.find("send interrupted by Interrupt: " + std::to_string(sent) + " frames sent in all passes"),
            std::string::npos)
      << run.err;
  kill(dump.pid, SIGINT);
  dump.Wait();
  EXPECT_EQ(CtlLines(dump.out).size(), sent);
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

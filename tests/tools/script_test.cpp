// torvikctl script check|fmt: the reader's messages with the number of lines loaded, and the
// list as the writer lays it out.
#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

TEST(CtlScript, CheckPrintsMessagesAndCount) {
  struct Case {
    const char* file;
    // A partial load still exits 1: the sample loads 3 items but has two bad lines. A file that
    // does not exist also gives 1, with a count of 0.
    int exitCode;
    // Built at run time because the messages quote the script's full path.
    std::string out;
  } cases[] = {
      {"script_sample.s", 1,
       "$bad raw ID, dlen 2: line 11, file \"" + Fixture("script_sample.s") + "\"\n" +
           "$bad line 12, file \"" + Fixture("script_sample.s") + "\"\n3 items loaded\n"},
      {"script_loop.s", 0, "2 items loaded\n"},
      {"no_such_script.s", 1, "0 items loaded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), {"script", "check", Fixture(c.file)});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(CtlScript, FmtPrintsTheListAsSaved) {
  CtlRun run;
  run.Run(Fixture("send_bus.reg"), {"script", "fmt", Fixture("script_sample.s")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // An identifier is split into its high part and low three bits: (12 3 0 2) is 0x12 * 8 + 3 =
  // 0x093. The N line is kept and is one of the 3 items check counts.
  EXPECT_EQ(run.out,
            ";script file\n;ID transfer code\t: (ID8 ID3 RTR1 DLen) or raw (ID16)\n"
            ";Data transfer code\t: (data8 data8 data8 data8 ... data8), count = 0-8\n\n"
            "DELAY=00:00:00:100\nLOOP=0\nBACKWARD=0\n"
            "ERROR=2\t; Response on an error of data transfer: 0 - to stop; 1 - up to success; 2 - next msg send\n"
            "Wait=0\t; for future use\n\n\nDATA\n"
            "U (12 3 0 2) (11 22) 00:00:00:010\n"
            "N (1 0 0 0) 00:00:00:000\n"
            "LOOP 2\nU (1A 5 0 0) 00:00:00:000\nEND\n");
  // Unlike check, fmt reports bad lines on standard error and still exits 0, so standard output
  // holds only the list.
  EXPECT_NE(run.err.find("$bad line 12"), std::string::npos);
}

TEST(CtlScript, Usage) {
  const std::vector<std::vector<std::string>> cases = {
      {"script"}, {"script", "check"}, {"script", "lint", "x.s"}, {"script", "fmt", "a.s", "b.s"}};
  for (const auto& args : cases) {
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), args);
    // The cases have one to four arguments, so the size tells which one failed.
    EXPECT_EQ(run.exitCode, 2) << args.size();
  }
}

}  // namespace

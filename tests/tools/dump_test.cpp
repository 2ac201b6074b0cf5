// torvikctl dump: frames in the can-utils log format, the three ways a dump ends, and the
// closing counts.
#include <ctype.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

// The line after its "(sec.usec) " time stamp, or "" when the stamp is malformed.
std::string WithoutStamp(const std::string& line) {
  size_t dot = line.find('.'), close = line.find(") ");
  if (line.empty() || line[0] != '(' || dot == std::string::npos || close != dot + 7) return "";
  for (size_t i = 1; i < close; ++i)
    if (i != dot && !isdigit((unsigned char)line[i])) return "";
  return line.substr(close + 2);
}

// received, lost, numbered from the closing line.
void ExpectCounts(const std::string& err, unsigned long* received, unsigned long* numbered) {
  size_t at = err.find("received ");
  ASSERT_NE(at, std::string::npos) << err;
  char lost[32] = "";
  ASSERT_EQ(sscanf(err.c_str() + at, "received %lu lost %31s numbered %lu", received, lost, numbered), 3) << err;
  EXPECT_STREQ(lost, "0");
  EXPECT_GE(*numbered, *received);
}

TEST(CtlDump, CountEndsTheDump) {
  struct FormatCase {
    const char* registry;
    const char* port;
    const char* line;  // after the time stamp
  };
  const std::string fd64 = "port4 00ABCDEF##40102030405060708" + std::string(2 * 56, '0');
  const FormatCase cases[] = {{"enum_dump.reg", "1", "port1 123#1122334455667788"},
                              {"enum_dump.reg", "2", "port2 7FF#R"},
                              {"enum_dump.reg", "3", "port3 100#R3"},
                              {"enum_dump_kinds.reg", "1", "port1 1ABCDEF0#1122"},
                              {"enum_dump_kinds.reg", "2", "port2 00012345#R5"},
                              {"enum_dump_kinds.reg", "3", "port3 123##500112233445566778899AABB"},
                              {"enum_dump_kinds.reg", "4", fd64.c_str()}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.line);
    CtlRun run;
    run.Run(Fixture(c.registry), {"dump", "--port", c.port, "--count", "25"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines = CtlLines(run.out);
    ASSERT_EQ(lines.size(), 25u);
    for (const std::string& line : lines) EXPECT_EQ(WithoutStamp(line), c.line) << line;
    unsigned long received, numbered;
    ExpectCounts(run.err, &received, &numbered);
    EXPECT_EQ(received, 25u);
  }
}

TEST(CtlDump, SecondsEndTheDump) {
  CtlRun run;
  run.Run(Fixture("enum_dump.reg"), {"dump", "--seconds", "0.3"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  unsigned long received, numbered;
  ExpectCounts(run.err, &received, &numbered);
  EXPECT_EQ(CtlLines(run.out).size(), received);
  EXPECT_EQ(numbered, received);
  EXPECT_GT(received, 100u);  // 1000 frames/s for 0.3 s
}

TEST(CtlDump, SignalsEndTheDump) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    CtlRun run;
    run.Start(Fixture("enum_dump.reg"), {"dump"});
    for (int i = 0; i < 500 && CtlReadFile(run.dir + "/out.txt").empty(); ++i) usleep(10000);
    kill(run.pid, sig);
    run.Wait();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    unsigned long received, numbered;
    ExpectCounts(run.err, &received, &numbered);
    EXPECT_EQ(CtlLines(run.out).size(), received);
  }
}

// Dumps of different ports started in the same instant all open their ports, round after round:
// the devices each one opens for a moment while it enumerates are not busy to the others.
TEST(CtlDump, DumpsStartedTogetherAllOpenTheirPorts) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    CtlRun runs[3];
    for (int i = 0; i < 3; ++i)
      runs[i].Start(Fixture("enum_dump.reg"), {"dump", "--port", std::to_string(i + 1), "--count", "1"});
    for (CtlRun& run : runs) {
      run.Wait();
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(CtlLines(run.out).size(), 1u);
    }
  }
}

TEST(CtlDump, Refusals) {
  struct RefusalCase {
    std::vector<std::string> args;
    int exitCode;
  };
  const RefusalCase cases[] = {
      {{"dump", "--port"}, 2},
      {{"dump", "--count", "-1"}, 2},
      {{"dump", "--speed", "1"}, 2},
      {{"dump", "--port", "9", "--count", "1"}, 1},  // no device serves port 9
      {{"dump", "--output", "trace.txt"}, 2},         // no trace format by that name
      {{"dump", "--format", "asc"}, 2},                // a format without a file
      {{"dump", "--output", "t.log", "--format", "csv"}, 2},
      {{"dump", "--interface", "two words"}, 2},
      {{"dump", "--count", "1", "--output", "/no/such/folder/t.log"}, 1},
      // A device (one that is always full) is no trace file: refused before any frame.
      {{"dump", "--count", "5000", "--output", "/dev/full", "--format", "asc"}, 1},
  };
  for (const RefusalCase& c : cases) {
    CtlRun run;
    run.Run(Fixture("enum_dump.reg"), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace

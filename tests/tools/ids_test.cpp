// torvikctl ids: the per-identifier lines and the load line against generators of known
// identifiers and rates, blocks every interval, and expected periods from a file.
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

struct IdLine {
  unsigned id, dlc;
  unsigned long count;
  double rate, period, jitter;
  char state[16];
  char data[32];
};

bool ParseIdLine(const std::string& line, IdLine* out) {
  int used = 0;
  return sscanf(line.c_str(), "%3x %u %lu %lf %lf %lf %15s %31s%n", &out->id, &out->dlc, &out->count, &out->rate,
                &out->period, &out->jitter, out->state, out->data, &used) == 8 &&
         (size_t)used == line.size() && line[3] == ' ';
}

struct LoadLine {
  double load, peak, frames;
  unsigned bitRate;
};

bool ParseLoadLine(const std::string& line, LoadLine* out) {
  int used = 0;
  return sscanf(line.c_str(), "load %lf%% peak %lf%% frames/s %lf at %u bit/s%n", &out->load, &out->peak, &out->frames,
                &out->bitRate, &used) == 4 &&
         (size_t)used == line.size();
}

// Eight identifiers at 100 frames/s for two seconds: exact counts, rates and periods within
// 1 %, and silent for longer than three periods at the end.
TEST(CtlIds, CountsRatesAndMissingSources) {
  CtlRun run;
  run.Run(Fixture("ids_bus.reg"), {"ids", "--port", "1", "--seconds", "2.6"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = CtlLines(run.out);
  ASSERT_EQ(lines.size(), 9u) << run.out;
  for (unsigned i = 0; i < 8; ++i) {
    IdLine l;
    ASSERT_TRUE(ParseIdLine(lines[i], &l)) << lines[i];
    EXPECT_EQ(l.id, 0x100 + i);
    EXPECT_EQ(l.dlc, 8u);
    EXPECT_EQ(l.count, 200u);
    EXPECT_NEAR(l.rate, 100.0, 1.0) << lines[i];
    EXPECT_NEAR(l.period, 10.0, 0.1) << lines[i];
    EXPECT_STREQ(l.state, "missing");
    EXPECT_EQ(strlen(l.data), 16u);
  }
  LoadLine load;
  ASSERT_TRUE(ParseLoadLine(lines[8], &load)) << lines[8];
  EXPECT_EQ(load.bitRate, 250000u);
  EXPECT_NE(run.err.find("received 1600 lost 0"), std::string::npos) << run.err;
}

// Two identifiers at 100 frames/s against expected periods of 100 ms (early) and 5 ms (late, or
// missing once silent for 15 ms): a block every second and one at the end.
TEST(CtlIds, IntervalBlocksAndExpectedPeriods) {
  char dir[] = "/tmp/torvik_ids_expectXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string expect = std::string(dir) + "/periods.txt";
  FILE* f = fopen(expect.c_str(), "w");
  fputs("# expected periods\n200 100\n201 5\n", f);
  fclose(f);
  CtlRun run;
  run.Run(Fixture("ids_bus.reg"), {"ids", "--port", "2", "--seconds", "2.3", "--interval", "1", "--expect", expect});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = CtlLines(run.out);
  ASSERT_EQ(lines.size(), 9u) << run.out;  // three blocks of two identifiers and the load
  for (int block = 0; block < 3; ++block) {
    IdLine a, b;
    ASSERT_TRUE(ParseIdLine(lines[3 * block], &a)) << lines[3 * block];
    ASSERT_TRUE(ParseIdLine(lines[3 * block + 1], &b)) << lines[3 * block + 1];
    EXPECT_EQ(a.id, 0x200u);
    EXPECT_EQ(b.id, 0x201u);
    EXPECT_STREQ(a.state, "early");
    // A loaded machine's generator catches up on slots it owes in a burst, whose frames come
    // early against any period: 0x201 is never ok, whichever verdict the latest frame had.
    EXPECT_STRNE(b.state, "ok");
    EXPECT_STREQ(a.data, "1122");
    LoadLine load;
    ASSERT_TRUE(ParseLoadLine(lines[3 * block + 2], &load)) << lines[3 * block + 2];
  }
  LoadLine load;
  ASSERT_TRUE(ParseLoadLine(lines[8], &load));
  EXPECT_NEAR(load.frames, 200, 4);
  // Two-byte frames of 0x200/0x201: 65 to 80 bits on the wire each.
  EXPECT_GE(load.load, 200 * 65 * 100.0 / 250000 - 0.2);
  EXPECT_LT(load.load, 200 * 80 * 100.0 / 250000);
  EXPECT_GE(load.peak, load.load);

  // A bad line loads nothing and ends the command before it opens the port.
  f = fopen(expect.c_str(), "w");
  fputs("200 25\n900 4\n", f);
  fclose(f);
  CtlRun bad;
  bad.Run(Fixture("ids_bus.reg"), {"ids", "--port", "2", "--expect", expect});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "torvikctl: " + expect + ": line 2: identifier above 7FF\n");
  unlink(expect.c_str());
  rmdir(dir);
}

TEST(CtlIds, Usage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"ids", "--interval", "0"}, {"ids", "--port"}, {"ids", "--bogus", "1"}, {"ids", "--seconds", "-1"}}) {
    CtlRun run;
    run.Run(Fixture("ids_bus.reg"), args);
    EXPECT_EQ(run.exitCode, 2) << args[1];
  }
}

}  // namespace

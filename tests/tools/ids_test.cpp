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

// A block of the eight identifiers of port 1 and the load line ends with `last`: whether each
// has the generator's 200 frames and is missing.
bool AllInAndSilent(const std::vector<std::string>& lines, size_t last) {
  if (last < 8) return false;
  for (size_t i = last - 8; i < last; ++i) {
    IdLine l;
    if (!ParseIdLine(lines[i], &l) || l.count != 200 || strcmp(l.state, "missing") != 0) return false;
  }
  return true;
}

// Eight identifiers at 100 frames/s for two seconds: exact counts, rates and periods near the
// generator's, and silent for longer than three periods at the end. The command runs, printing
// a block every 0.1 s, until a block shows that (a loaded machine's generator may need longer
// than its two seconds), then ends on SIGINT with the block the test reads. (The generator
// stamps a frame when it sends it: a late start or end moves the span its 200 frames take by
// tens of milliseconds, so the rate is held to 3 % here; the statistics' own accuracy, within
// 1 % of the frames as delivered, is IdStatsBusTest's.)
TEST(CtlIds, CountsRatesAndMissingSources) {
  CtlRun run;
  run.Start(Fixture("ids_bus.reg"), {"ids", "--port", "1", "--interval", "0.1"});
  EXPECT_TRUE(CtlWaitFor([&] {
    std::vector<std::string> lines = CtlLines(run.File("out.txt"));
    return lines.size() >= 9 && AllInAndSilent(lines, lines.size() - 1);
  }));
  kill(run.pid, SIGINT);
  run.Wait();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> all = CtlLines(run.out);
  ASSERT_GE(all.size(), 9u) << run.out;
  const std::vector<std::string> lines(all.end() - 9, all.end());  // the block at the end
  for (unsigned i = 0; i < 8; ++i) {
    IdLine l;
    ASSERT_TRUE(ParseIdLine(lines[i], &l)) << lines[i];
    EXPECT_EQ(l.id, 0x100 + i);
    EXPECT_EQ(l.dlc, 8u);
    EXPECT_EQ(l.count, 200u);
    EXPECT_NEAR(l.rate, 100.0, 3.0) << lines[i];
    EXPECT_NEAR(l.period, 10.0, 0.3) << lines[i];
    EXPECT_STREQ(l.state, "missing");
    EXPECT_EQ(strlen(l.data), 16u);
  }
  LoadLine load;
  ASSERT_TRUE(ParseLoadLine(lines[8], &load)) << lines[8];
  EXPECT_EQ(load.bitRate, 250000u);
  EXPECT_NE(run.err.find("received 1600 lost 0"), std::string::npos) << run.err;
}

// Identifiers 200 ms apart against expected periods of 2 s for 0x200 (early: below 1 s) and
// 90 ms for 0x201 (late: 135 to 270 ms); the other eighteen are still learning theirs (25
// frames), so they stay ok. A block every second and one at the end. The margins of the
// verdicts, some 65 ms either way, absorb a loaded machine's late wake-ups, whose intervals
// the generator then shortens again as it catches up.
TEST(CtlIds, IntervalBlocksAndExpectedPeriods) {
  char dir[] = "/tmp/torvik_ids_expectXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string expect = std::string(dir) + "/periods.txt";
  FILE* f = fopen(expect.c_str(), "w");
  fputs("# expected periods\n200 2000\n201 90\n", f);
  fclose(f);
  CtlRun run;
  run.Run(Fixture("ids_bus.reg"), {"ids", "--port", "2", "--seconds", "2.3", "--interval", "1", "--expect", expect});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = CtlLines(run.out);
  constexpr size_t kIds = 20, kBlock = kIds + 1;
  ASSERT_EQ(lines.size(), 3 * kBlock) << run.out;  // three blocks of twenty identifiers and the load
  for (size_t block = 0; block < 3; ++block) {
    for (size_t i = 0; i < kIds; ++i) {
      IdLine l;
      const std::string& line = lines[block * kBlock + i];
      ASSERT_TRUE(ParseIdLine(line, &l)) << line;
      EXPECT_EQ(l.id, 0x200u + i);
      EXPECT_STREQ(l.state, i == 0 ? "early" : i == 1 ? "late" : "ok") << line;
      EXPECT_STREQ(l.data, "1122");
    }
    LoadLine load;
    ASSERT_TRUE(ParseLoadLine(lines[block * kBlock + kIds], &load)) << lines[block * kBlock + kIds];
  }
  // The frames of the last second are what the generator managed to send in it (a loaded
  // machine's generator falls behind, then catches up); the load is theirs: two-byte frames of
  // 0x200..0x213 take 65 to 80 bits on the wire each (the figures are rounded to 0.1).
  LoadLine load;
  ASSERT_TRUE(ParseLoadLine(lines.back(), &load));
  EXPECT_NEAR(load.frames, 100, 15);
  EXPECT_GE(load.load, load.frames * 65 * 100.0 / 250000 - 0.05);
  EXPECT_LE(load.load, load.frames * 80 * 100.0 / 250000 + 0.05);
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

// Rows of the other kinds: a 29-bit identifier as 8 hex digits, an FD frame's length as "fdN"
// and all of its bytes.
TEST(CtlIds, RowsOfEveryKind) {
  struct Case {
    const char* port;
    const char* id;
    const char* length;
    std::string data;
  };
  const Case cases[] = {
      {"1", "1ABCDEF0", "2", "1122"},
      {"2", "00012345", "5", "R5"},
      {"3", "123", "fd12", "00112233445566778899AABB"},
      {"4", "00ABCDEF", "fd64", "0102030405060708" + std::string(2 * 56, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CtlRun run;
    run.Run(Fixture("enum_dump_kinds.reg"), {"ids", "--port", c.port, "--seconds", "0.3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines = CtlLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    char id[16], length[16], state[16], data[160];
    unsigned long count = 0;
    double rate, period, jitter;
    ASSERT_EQ(sscanf(lines[0].c_str(), "%15s %15s %lu %lf %lf %lf %15s %159s", id, length, &count, &rate, &period,
                     &jitter, state, data),
              8)
        << lines[0];
    EXPECT_STREQ(id, c.id);
    EXPECT_STREQ(length, c.length);
    EXPECT_GT(count, 10u);
    EXPECT_EQ(data, c.data);
    LoadLine load;
    EXPECT_TRUE(ParseLoadLine(lines[1], &load)) << lines[1];
    EXPECT_GT(load.frames, 0);
  }
}

}  // namespace

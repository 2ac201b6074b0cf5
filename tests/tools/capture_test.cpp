// torvikctl capture: a generated trace replayed onto the simulated bus with trigger frames at
// known places gives files with exactly the frames before each trigger, the trigger and the
// frames after it, in order: in the middle, before the frames before have come, and triggers
// closer together than the frames after; bad arguments are refused before the port opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

// A .log trace of `frames` frames 200 µs apart: identifier 100 with the frame's number in its
// first two data bytes, 7FF at the trigger places.
std::string Trace(int frames, const std::vector<int>& triggers) {
  std::string text;
  for (int n = 0; n < frames; ++n) {
    bool t = false;
    for (int at : triggers) t = t || at == n;
    char line[80];
    snprintf(line, sizeof line, "(1000.%06d) can0 %s#%02X%02X\n", n * 200, t ? "7FF" : "100", n & 0xFF, n >> 8);
    text += line;
  }
  return text;
}

// The numbers in a capture file, in order: "(time) port1 100#LLHH" lines.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  for (const std::string& line : CtlLines(text)) {
    const size_t hash = line.find('#');
    if (hash == std::string::npos || line.size() < hash + 5) return {-1};
    numbers.push_back(int(strtol(line.substr(hash + 3, 2).c_str(), nullptr, 16) << 8 |
                          strtol(line.substr(hash + 1, 2).c_str(), nullptr, 16)));
  }
  return numbers;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int n = first; n <= last; ++n) v.push_back(n);
  return v;
}

TEST(Capture, ReplayedTriggersGiveExactlyTheFramesAroundThem) {
  const struct {
    const char* name;
    std::vector<int> triggers;
    const char *pre, *post, *count;
    std::vector<std::vector<int>> files;
  } cases[] = {
      {"middle", {1234}, "100", "50", "1", {Range(1134, 1284)}},
      {"near the start", {5}, "100", "50", "1", {Range(0, 55)}},
      {"closer together than the frames after", {600, 630, 651, 900}, "20", "50", "3",
       {Range(580, 650), Range(631, 701), Range(880, 950)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CtlRun capture;
    capture.Start(Fixture("send_bus.reg"), {"capture", "--port", "1", "--trigger", "id=0x7FF", "--pre", c.pre, "--post",
                                            c.post, "--output", "cap.log", "--count", c.count, "--seconds", "30"});
    ASSERT_TRUE(capture.WaitPortsReady()) << capture.File("torvikctl.log");
    const std::string trace = capture.dir + "/generated.log";
    FILE* f = fopen(trace.c_str(), "w");
    ASSERT_TRUE(f);
    const std::string text = Trace(2000, c.triggers);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    CtlRun replay;
    replay.Run(Fixture("send_bus.reg"), {"replay", trace, "--port", "2", "--speed", "4"});
    // The capture closes its port after its last file, so later frames find nobody listening.
    EXPECT_GT(atoi(replay.out.c_str() + 5), c.files.back().back()) << replay.out << replay.err;
    capture.Wait();
    EXPECT_EQ(capture.exitCode, 0) << capture.err;
    std::string listed;
    for (size_t k = 0; k < c.files.size(); ++k) {
      const std::string name = k == 0 ? "cap.log" : "cap-" + std::to_string(k + 1) + ".log";
      listed += "capture " + std::to_string(k + 1) + ": cap" + (k ? "-" + std::to_string(k + 1) : "") + ".log\n";
      EXPECT_EQ(Numbers(capture.File(name.c_str())), c.files[k]) << name;
    }
    EXPECT_EQ(capture.out, listed);
    EXPECT_NE(capture.err.find("captures " + std::to_string(c.files.size()) + " received "), std::string::npos) << capture.err;
  }
}

TEST(Capture, BadArgumentsAreRefused) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* err;
  } cases[] = {
      {{"capture", "--trigger", "id=1", "--pre", "1", "--post", "1"}, 2, "usage: torvikctl capture"},
      {{"capture", "--trigger", "id=1", "--pre", "-1", "--post", "1", "--output", "a.log"}, 2, "usage"},
      {{"capture", "--trigger", "id=1", "--pre", "1", "--post", "1", "--output", "a.txt"}, 2, "a.txt: not a trace file name"},
      {{"capture", "--trigger", "idd=1", "--pre", "1", "--post", "1", "--output", "a.log"}, 2,
       "torvikctl: trigger: unknown word 'idd' (id, kind, dir, data, msg) at 1"},
      {{"capture", "--trigger", "msg=X", "--pre", "1", "--post", "1", "--output", "a.log"}, 2, "msg= needs a database at 5"},
      {{"capture", "--trigger", "id=1", "--pre", "2000000", "--post", "1", "--output", "a.log"}, 1,
       "frames before and after: at most 1000000 each"},
      {{"capture", "--trigger", "id=1", "--pre", "1", "--post", "1", "--output", "a.log", "--port", "9"}, 1,
       "no device serves card port 9"},
  };
  for (const auto& c : cases) {
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[2] << " " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

}  // namespace

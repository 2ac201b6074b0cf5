// Traces with torvikctl and with the field's other tools: dump --output in both formats read by
// python-can (Debian's python3-can) and by can-utils' log2asc and asc2log, the same frames in
// both formats as python-can reads them, and replay into a listener in another process with
// its counts, exit codes and messages on bad input.
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>

#include "app/trace/trace_format.h"
#include "app/trace/trace_reader.h"
#include "tests/app/trace/trace_test_support.h"
#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

// The frames of a trace as this program's reader sees them, in the form trace_read.py prints.
std::vector<std::string> OwnReading(const std::string& path) {
  std::vector<std::string> out;
  std::unique_ptr<TraceReader> r(new TraceReader);
  if (!TraceReaderOpen(r.get(), path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr)) return out;
  CanFrame f;
  while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME) out.push_back(TraceFrameText(f));
  TraceReaderClose(r.get());
  return out;
}

// Standard output of a shell command; *status its exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// What python-can reads from path; with copy, python-can's writer also writes the frames there.
std::vector<std::string> PythonReading(const std::string& path, const std::string& copy = "") {
  int status = -1;
  std::vector<std::string> lines = CtlLines(Shell("/usr/bin/python3 " + std::string(TORVIK_TESTS) +
                                                      "/tools/trace_read.py '" + path + "'" +
                                                      (copy.empty() ? "" : " '" + copy + "'"),
                                                  &status));
  EXPECT_EQ(status, 0) << path;
  return lines;
}

// A line without its time stamp (the first field) and direction.
std::string FrameOnly(const std::string& line) {
  const size_t from = line.find(' ');
  return line.substr(from + 1, line.rfind(' ') - from - 1);
}

uint64_t TimeOf(const std::string& line) { return strtoull(line.c_str(), nullptr, 10); }

// Time stamps relative to the first frame: what survives a tool that restarts the clock.
std::vector<uint64_t> Gaps(const std::vector<std::string>& lines) {
  std::vector<uint64_t> gaps;
  for (const std::string& l : lines) gaps.push_back(TimeOf(l) - TimeOf(lines[0]));
  return gaps;
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// ---- Files for other tools -------------------------------------------------------------------

// The same frames of every kind written as .log and .asc: python-can reads both with every
// field and the time stamps to the microsecond, and so does this program's own reader; what
// python-can's writers make of them, in both formats, this program reads as python-can does.
TEST(TraceTools, PythonReadsBothFormats) {
  CtlRun scratch;
  scratch.Run(Fixture("send_bus.reg"), {"calc", "1"});
  const CanFrame frames[] = {
      ClassicFrame(1797369184123456ull, 0x123, false, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
      ClassicFrame(1797369184123457ull, 0x7FF, true, 0),
      ClassicFrame(1797369184999999ull, 0x000, false, 0),
      ClassicFrame(1797369190000001ull, 0x100, true, 3, {}, CAN_DIR_TX, 2),
      ClassicFrame(1797372784000000ull, 0x2AB, false, 5, {0, 0xFF, 1, 2, 3}, CAN_DIR_TX, 2),  // an hour later
  };
  std::vector<CanFrame> every(std::begin(frames), std::end(frames));
  for (const CanFrame& f : TraceKindFrames(1797372785000000ull)) every.push_back(f);
  std::vector<std::string> expected;
  for (const CanFrame& f : every) expected.push_back(TraceFrameText(f));
  for (const char* name : {"/t.log", "/t.asc"}) {
    SCOPED_TRACE(name);
    const std::string path = scratch.dir + name;
    std::unique_ptr<TraceWriter> w(new TraceWriter);
    ASSERT_EQ(TraceWriterOpen(w.get(), path.c_str(), TraceFormatOfPath(name)), 1);
    for (const CanFrame& f : every) TraceWriterAdd(w.get(), f);
    ASSERT_EQ(TraceWriterClose(w.get()), 1);
    EXPECT_EQ(OwnReading(path), expected);
    for (const char* copy : {"/p.log", "/p.asc"}) {
      SCOPED_TRACE(copy);
      EXPECT_EQ(PythonReading(path, scratch.dir + copy), expected);
      const std::vector<std::string> python = PythonReading(scratch.dir + copy);
      EXPECT_EQ(python.size(), expected.size());
      EXPECT_EQ(OwnReading(scratch.dir + copy), python);
    }
  }
}

// An .asc file of two trigger blocks, each with its own date, with 29-bit, error and FD frames
// between the classic ones and a length code above 8: frame for frame and time for time what
// python-can reads.
TEST(TraceTools, PythonReadsTheSameAscTimes) {
  CtlRun scratch;
  scratch.Run(Fixture("send_bus.reg"), {"calc", "1"});
  const std::string path = scratch.dir + "/blocks.asc";
  WriteFile(path,
            "date Tue Dec 15 09:13:04.000 pm 2026\nbase hex  timestamps absolute\nno internal events logged\n"
            "Begin TriggerBlock Tue Dec 15 09:13:04.000 pm 2026\n"
            "   1.000000 1  100             Rx   d 1 01\n"
            "   2.000000 1  1234567x        Rx   d 1 11\n"
            "   3.000000 1  ErrorFrame\n"
            "   4.000000 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88\n"
            "   5.000000 1  101             Tx   d F 01 02 03 04 05 06 07 08\n"
            "End TriggerBlock\n"
            "Begin TriggerBlock Tue Dec 15 09:13:14.000 pm 2026\n"
            "   9.900000 1  102             Rx   r 2\n"
            "End TriggerBlock\n");
  const std::vector<std::string> python = PythonReading(path);
  EXPECT_EQ(python.size(), 6u);
  EXPECT_EQ(OwnReading(path), python);
}

// Traces of other loggers with every kind of line they write (events, statistics, chip states,
// transport-protocol lines, symbolic names, the fields after the data, FD lines of 64 bytes, FD
// error frames): this program's reader takes every line and finds what python-can finds.
TEST(TraceTools, ReadsOtherLoggersAsPythonDoes) {
  for (const char* name : {"other_logger_kinds.asc", "other_logger_kinds.log"}) {
    SCOPED_TRACE(name);
    const std::string path = Fixture(name);
    std::unique_ptr<TraceReader> r(new TraceReader);
    ASSERT_EQ(TraceReaderOpen(r.get(), path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr), 1);
    CanFrame f;
    std::vector<std::string> own;
    while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME) own.push_back(TraceFrameText(f));
    TraceReaderClose(r.get());
    EXPECT_EQ(r->badLines, 0u);
    EXPECT_EQ(r->symbolic, 0u);
    const std::vector<std::string> python = PythonReading(path);
    EXPECT_GE(python.size(), 11u);
    EXPECT_EQ(own, python);
  }
}

// A dump into a file of each format, of data frames, remote frames and remote frames asking
// for bytes: python-can reads as many frames as the dump counted, each as the generator sent
// it, with the time stamps this program's reader finds.
TEST(TraceTools, DumpOutputReadByPython) {
  struct Case {
    const char* port;
    const char* frame;
  } cases[] = {{"1", "123 d8 1122334455667788"}, {"2", "7FF r0 0000000000000000"}, {"3", "100 r3 0000000000000000"}};
  for (const Case& c : cases) {
    for (const char* name : {"out.log", "out.asc"}) {
      SCOPED_TRACE(std::string(name) + " port " + c.port);
      CtlRun run;
      run.Run(Fixture("enum_dump.reg"), {"dump", "--port", c.port, "--count", "40", "--output", name});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("received 40 lost 0"), std::string::npos) << run.err;
      const std::string path = run.dir + "/" + name;
      std::vector<std::string> python = PythonReading(path);
      ASSERT_EQ(python.size(), 40u);
      for (const std::string& line : python) EXPECT_EQ(FrameOnly(line), c.frame);
      EXPECT_EQ(python, OwnReading(path));
    }
  }
}

// A recording holds every kind of frame the port hears: 29-bit, remote, FD with and without BRS.
TEST(TraceTools, DumpOutputRecordsEveryKind) {
  const struct {
    const char* port;
    const char* frame;  // as the .log line holds it
  } cases[] = {{"1", " 1ABCDEF0#1122\n"},
               {"2", " 00012345#R5\n"},
               {"3", " 123##500112233445566778899AABB\n"},
               {"4", " 00ABCDEF##40102030405060708"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    CtlRun run;
    run.Run(Fixture("enum_dump_kinds.reg"), {"dump", "--port", c.port, "--count", "5", "--output", "out.log"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string log = run.File("out.log");
    EXPECT_NE(log.find(c.frame), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
  }
}

// can-utils: log2asc turns the .log into ASC and asc2log back, with the same frames and gaps;
// asc2log also takes this program's own .asc. (asc2log cannot parse a date line without an
// installed English locale and then starts its clock anew: the gaps are compared.)
TEST(TraceTools, CanUtilsRoundTrip) {
  CtlRun run;
  run.Run(Fixture("enum_dump.reg"), {"dump", "--port", "3", "--count", "30", "--output", "d.log"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  CtlRun data;
  data.Run(Fixture("enum_dump.reg"), {"dump", "--count", "30", "--output", "d.asc"});
  ASSERT_EQ(data.exitCode, 0) << data.err;
  for (const CtlRun* r : {&run, &data}) {
    const std::string& dir = r->dir;
    const bool log = r == &run;
    std::string asc = dir + "/d.asc";
    if (log) {
      int status = -1;
      Shell("log2asc -I '" + dir + "/d.log' -O '" + asc + "' port3", &status);
      ASSERT_EQ(status, 0);
    }
    int status = -1;
    Shell("asc2log -I '" + asc + "' -O '" + dir + "/back.log' 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> original = OwnReading(dir + (log ? "/d.log" : "/d.asc"));
    std::vector<std::string> back = PythonReading(dir + "/back.log");
    ASSERT_EQ(back.size(), 30u);
    ASSERT_EQ(original.size(), 30u);
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(FrameOnly(back[i]), FrameOnly(original[i])) << i;
    EXPECT_EQ(Gaps(back), Gaps(original));
  }
}

// ---- Replay ----------------------------------------------------------------------------------

// A dump on listenPort of send_bus.reg taking count frames into out.log; ready when it returns.
void StartListener(CtlRun* dump, const char* count) {
  dump->Start(Fixture("send_bus.reg"), {"dump", "--port", "1", "--count", count, "--seconds", "20", "--output",
                                        "heard.log"});
  ASSERT_TRUE(dump->WaitPortsReady()) << dump->File("torvikctl.log");
}

// The trace's frames reach the listener in order, with their gaps (scaled by the speed) within
// the simulated bus's delivery; passes repeat the file.
TEST(TraceReplay, SendsTheFramesWithTheirGaps) {
  CtlRun scratch;
  scratch.Run(Fixture("send_bus.reg"), {"calc", "1"});
  const std::string trace = scratch.dir + "/t.log";
  WriteFile(trace,
            "(1000.000000) can0 123#1122\n(1000.100000) can0 7FF#R2\n(1000.100000) can0 12345678#11\n"
            "(1000.300000) can0 001# T\n");
  struct Case {
    std::vector<std::string> extra;
    const char* count;  // frames heard (sent)
    uint64_t spanUs;    // first to last frame of a pass
  } cases[] = {{{}, "4", 300000}, {{"--speed", "2"}, "4", 150000}, {{"--loop", "2"}, "8", 300000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    CtlRun dump;
    StartListener(&dump, c.count);
    std::vector<std::string> args = {"replay", trace};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("sent ") + c.count + " failed 0\n");
    EXPECT_EQ(run.err.find("skipped"), std::string::npos) << run.err;
    dump.Wait();
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    std::vector<std::string> heard = OwnReading(dump.dir + "/heard.log");
    ASSERT_EQ(heard.size(), size_t(atoi(c.count)));
    const char* const kSent[] = {"123 d2 1122000000000000", "7FF r2 0000000000000000", "12345678x d1 1100000000000000",
                                 "001 d0 0000000000000000"};
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(FrameOnly(heard[i]), kSent[i % 4]);
    // Deadlines count from the pass's start, so a first frame that leaves late (a busy
    // machine) shortens the span a little; no gaps at all would shorten it to nothing.
    const uint64_t span = TimeOf(heard[3]) - TimeOf(heard[0]);
    EXPECT_GE(span, c.spanUs - 10000);
    EXPECT_LE(span, c.spanUs + 20000);
  }
}

TEST(TraceReplay, FailuresAndBadInput) {
  CtlRun scratch;
  scratch.Run(Fixture("send_bus.reg"), {"calc", "1"});
  const std::string bad = scratch.dir + "/bad.log";
  WriteFile(bad, "(1.0) can0 123#11\nhello\n(1.001) can0 12#\n(1.002) can0 124#22\n");
  const std::string errors = scratch.dir + "/errors.log";
  WriteFile(errors, "(1.0) can0 20000080#0000000000000000\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;
    const char* err;  // a part of standard error
  } cases[] = {
      // Nobody listens: every send fails.
      {{"replay", bad}, 1, "sent 0 failed 2\n", "bad trace line 2 (not a frame line)"},
      {{"replay", bad, "--port", "3"}, 1, "sent 0 failed 2\n", "bad trace line 3 (bad identifier)"},
      {{"replay", "/dev/zero"}, 1, "sent 0 failed 0\n", "not a trace file name"},
      {{"replay", scratch.dir + "/none.asc"}, 1, "sent 0 failed 0\n", "cannot open"},
      {{"replay", scratch.dir}, 1, "sent 0 failed 0\n", "not a trace file name"},
      {{"replay", bad, "--port", "9"}, 1, "", "no device serves card port 9"},
      {{"replay"}, 2, "", "usage"},
      {{"replay", bad, "--speed", "0"}, 2, "", "usage"},
      {{"replay", bad, "--loop", "-1"}, 2, "", "usage"},
      // Nothing the port takes: an endless run ends after its first pass.
      {{"replay", errors, "--loop", "0"}, 0, "sent 0 failed 0\n", "skipped 0 extended, 1 error and 0 FD frames"},
      {{"replay", bad, bad}, 2, "", "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

// Bad input replayed into a listener: each file in turn, then a last frame of its own. The
// listener hears exactly the valid frames of the files and then that last frame, so nothing
// was sent that a file did not hold; the messages name the lines.
TEST(TraceReplay, OnlyWhatTheFileHoldsIsSent) {
  CtlRun scratch;
  scratch.Run(Fixture("send_bus.reg"), {"calc", "1"});
  const std::string dir = scratch.dir;
  ASSERT_EQ(mkfifo((dir + "/fifo.log").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string text;  // empty: the file is made otherwise
    int exitCode;
    std::vector<const char*> heard;  // identifier, length and first byte of each frame sent
    std::vector<const char*> err;    // parts of standard error
  } cases[] = {
      {"mixed.log",
       "(1.000) can0 101#01\nhello world\n(1.001) can0 102#" + std::string(600, '2') +
           "\n(0.500) can0 103#03\n(1.002) can0 12345678#11\n(1.003) can0 104##1112233\n"
           "(1.004) can0 20000080#0000000000000000\n(1.005) can0 105#R3\n(1.006) can0 9999#\n",
       0,
       {"101 d1 01", "103 d1 03", "12345678x", "104 f3B 1", "105 r3 00"},
       {"line 2 (not a frame line)", "line 3 (line too long)", "line 4: time runs backwards",
        "line 9 (bad identifier)", "skipped 0 extended, 1 error and 0 FD frames"}},
      {"mixed.asc",
       "base hex  timestamps absolute\n1.0 1 106 Rx d 1 06\n"
       "1.1 1 1234567x Rx d 1 11\n1.2 1 ErrorFrame\n1.3 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88\n"
       "garbage\n1.4 1 107 Rx d 3 07\n1.5 1 108 Tx r 2\n",
       0,
       {"106 d1 06", "01234567x", "123 f8B 1", "108 r2 00"},
       {"line 6 (not a frame line)", "line 7 (data shorter than its length)",
        "skipped 0 extended, 1 error and 0 FD frames"}},
      {"nul.log", "(1.0) can0 109#09\n(1.1) can0 10A#0" + std::string(2, '\0') + "\n(1.2) can0 10B#0B\n", 1,
       {"109 d1 09"}, {"line 2 holds a byte no text file has"}},
      {"fifo.log", "", 1, {}, {"not a regular file"}},
      {"/dev/zero", "", 1, {}, {"not a trace file name"}},
  };
  size_t total = 0;
  for (const Case& c : cases) total += c.heard.size();
  CtlRun dump;
  StartListener(&dump, std::to_string(total + 1).c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name[0] == '/' ? c.name : dir + "/" + c.name;
    if (!c.text.empty()) WriteFile(path, c.text);
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), {"replay", path});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "sent " + std::to_string(c.heard.size()) + " failed 0\n");
    for (const char* part : c.err) EXPECT_NE(run.err.find(part), std::string::npos) << part << " in " << run.err;
  }
  WriteFile(dir + "/last.log", "(1.0) can0 7AB#AB\n");
  CtlRun last;
  last.Run(Fixture("send_bus.reg"), {"replay", dir + "/last.log"});
  EXPECT_EQ(last.out, "sent 1 failed 0\n");
  dump.Wait();
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::vector<std::string> expected;
  for (const Case& c : cases)
    for (const char* h : c.heard) expected.push_back(h);
  expected.push_back("7AB d1 AB");
  std::vector<std::string> heard;
  for (const std::string& line : OwnReading(dump.dir + "/heard.log"))
    heard.push_back(FrameOnly(line).substr(0, 9));  // identifier, length, first byte
  EXPECT_EQ(heard, expected);
}

// A trace of several channels is sent one channel at a time: the monitor's own recording (sent
// frames on port2, their copies received on port1) sends each frame once, an .asc channel is
// named by its number, and without --channel the command names the channels and sends nothing.
TEST(TraceReplay, OneChannelOfSeveral) {
  CtlRun scratch;
  scratch.Run(Fixture("send_bus.reg"), {"calc", "1"});
  const std::string own = scratch.dir + "/own.log", asc = scratch.dir + "/two.asc";
  WriteFile(own, "(1.0) port2 123#11 T\n(1.0) port1 123#11\n(1.1) port1 555#55\n(1.2) port2 124#22 T\n(1.2) port1 124#22\n");
  WriteFile(asc, "base hex  timestamps absolute\n1.0 1 201 Rx d 1 01\n1.1 2 202 Rx d 1 02\n1.2 1 203 Rx d 1 03\n");
  struct Refused {
    std::vector<std::string> args;
    const char* err;
  } refused[] = {
      {{"replay", own}, "holds frames of several channels: port2, port1; choose one with --channel (port2 holds the frames sent)"},
      {{"replay", asc}, "holds frames of several channels: 1, 2; choose one with --channel\n"},
      {{"replay", asc, "--channel", "3"}, "has no frames of channel 3 (its channels: 1, 2)"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.args.back());
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), c.args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  CtlRun dump;
  StartListener(&dump, "4");
  for (const auto& [path, channel, count] : {std::tuple{own, "port2", "2"}, std::tuple{asc, "02", "1"}}) {
    CtlRun run;
    run.Run(Fixture("send_bus.reg"), {"replay", path, "--channel", channel});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("sent ") + count + " failed 0\n");
  }
  WriteFile(scratch.dir + "/last.log", "(1.0) can0 7AB#AB\n");
  CtlRun last;
  last.Run(Fixture("send_bus.reg"), {"replay", scratch.dir + "/last.log"});
  dump.Wait();
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::vector<std::string> heard;
  for (const std::string& line : OwnReading(dump.dir + "/heard.log")) heard.push_back(FrameOnly(line).substr(0, 9));
  EXPECT_EQ(heard, (std::vector<std::string>{"123 d1 11", "124 d1 22", "202 d1 02", "7AB d1 AB"}));
}

// A day's gap in a trace: --max-gap shortens it; a long wait is announced.
TEST(TraceReplay, LongGaps) {
  CtlRun scratch;
  scratch.Run(Fixture("send_bus.reg"), {"calc", "1"});
  const std::string trace = scratch.dir + "/day.log";
  WriteFile(trace, "(1000.000000) can0 301#01\n(87400.000000) can0 302#02\n(87400.100000) can0 303#03\n");
  CtlRun dump;
  StartListener(&dump, "3");
  CtlRun run;
  run.Run(Fixture("send_bus.reg"), {"replay", trace, "--max-gap", "0.2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "sent 3 failed 0\n");
  dump.Wait();
  std::vector<std::string> heard = OwnReading(dump.dir + "/heard.log");
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_GE(TimeOf(heard[2]) - TimeOf(heard[0]), 290000u);
  EXPECT_LE(TimeOf(heard[2]) - TimeOf(heard[0]), 320000u);
  // Unshortened, the wait is said before it starts (the listener is gone: the sends fail).
  CtlRun waiting;
  waiting.Start(Fixture("send_bus.reg"), {"replay", trace});
  const char kSaid[] = "line 2 waits 86400.0 s after the frame before";
  EXPECT_TRUE(CtlWaitFor([&] { return waiting.File("err.txt").find(kSaid) != std::string::npos; }))
      << waiting.File("err.txt");
  kill(waiting.pid, SIGTERM);
  waiting.Wait();
  EXPECT_NE(waiting.err.find("replay interrupted"), std::string::npos) << waiting.err;
}

// --output that names no trace file says what it names instead.
TEST(TraceTools, DumpOutputThatIsNoTraceFile) {
  CtlRun scratch;
  scratch.Run(Fixture("enum_dump.reg"), {"calc", "1"});
  for (const auto& [output, err] : {std::pair{scratch.dir, "a folder; --output names a trace file (.log or .asc)"},
                                    std::pair{scratch.dir + "/frames.txt", "not a trace file name (.log or .asc, or --format log|asc)"}}) {
    CtlRun run;
    run.Run(Fixture("enum_dump.reg"), {"dump", "--count", "1", "--output", output});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(output + ": " + err), std::string::npos) << run.err;
  }
}

}  // namespace

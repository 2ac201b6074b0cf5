// torvikctl decode: frames of a trace or of standard input through a database, as text and as
// JSON objects (read back by Python's json module), and its errors.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }
const std::string kDbc = Fixture("dbc/powertrain.dbc");
const std::string kTrace = Fixture("decode_powertrain.log");

// Every line of out read by json.loads and written back with sorted keys: integers stay
// integers, floats keep their fraction.
std::vector<std::string> JsonReadBack(const CtlRun& run) {
  const std::string script =
      "import json, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    print(json.dumps(json.loads(line), sort_keys=True, ensure_ascii=False))\n";
  const std::string command = "/usr/bin/python3 -c '" + script + "' " + run.dir + "/out.txt";
  std::string text;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << run.out;
  return CtlLines(text);
}

TEST(CtlDecode, TextLinesNameMessagesSignalsUnitsAndLabels) {
  CtlRun run;
  run.Run("", {"decode", "--dbc", kDbc, kTrace});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> expected = {
      "(1700000000.123456) can0 100#A00F51000000C403 EngineStatus EngineSpeed=1000 rpm CoolantTemp=0.5 degC "
      "Throttle=0 % Torque=100 Nm Flags=0 Counter=0 Gear=\"S\"",
      "(1700000000.200000) can0 501#204D3CFF6A00 Transmission GearSel=\"Neutral\" Ratio=1.234 OilTemp=20 degC "
      "Slip=-1.5 %",
      "(1700000000.300000) can0 19000000#0000C03F40000000 ChassisExt YawRate=1.5 deg/s LatAccel=2.0 m/s2",
      "(1700000000.400000) can0 505#1122",
      "(1700000000.500000) can0 100#R EngineStatus",
      "(1700000000.600000) can0 20000004#0000000000000000",
      "(1700000000.700000) can1 4FF#FEFFFFFFFFFFFFFF T WideCounters All=18446744073709551614",
  };
  EXPECT_EQ(CtlLines(run.out), expected);
}

TEST(CtlDecode, JsonObjectsCarryExactValues) {
  CtlRun run;
  run.Run("", {"decode", "--dbc", kDbc, "--json", kTrace});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Integer signals whole (scaled EngineSpeed too), scaled fractions shortest (Ratio 1.234, not
  // 1.2340000000000000), float signals with a fraction (LatAccel 2.0), a 64-bit raw exact.
  const std::vector<std::string> expected = {
      R"({"extended": false, "id": "100", "labels": {"Gear": "S"}, "message": "EngineStatus", "signals": )"
      R"({"CoolantTemp": 0.5, "Counter": 0, "EngineSpeed": 1000, "Flags": 0, "Gear": 4, "Throttle": 0, )"
      R"("Torque": 100}, "time": 1700000000.123456})",
      R"({"extended": false, "id": "501", "labels": {"GearSel": "Neutral"}, "message": "Transmission", )"
      R"("signals": {"GearSel": 0, "OilTemp": 20, "Ratio": 1.234, "Slip": -1.5}, "time": 1700000000.2})",
      R"({"extended": true, "id": "19000000", "labels": {}, "message": "ChassisExt", "signals": )"
      R"({"LatAccel": 2.0, "YawRate": 1.5}, "time": 1700000000.3})",
      R"({"extended": false, "id": "505", "labels": {}, "message": null, "signals": {}, "time": 1700000000.4})",
      R"({"extended": false, "id": "100", "labels": {}, "message": "EngineStatus", "signals": {}, "time": 1700000000.5})",
      R"({"extended": false, "id": "20000004", "labels": {}, "message": null, "signals": {}, "time": 1700000000.6})",
      R"({"extended": false, "id": "4FF", "labels": {}, "message": "WideCounters", "signals": )"
      R"({"All": 18446744073709551614}, "time": 1700000000.7})",
  };
  EXPECT_EQ(JsonReadBack(run), expected);
}

// FD frames of 24 bytes (29-bit) and 12 bytes (BRS and ESI set) against values worked by hand:
// A = 0x234 from byte 0 and byte 1's low half; B (Motorola, signed, 20 bits from byte 1's top
// bit) = 0xF2001 = -57343, * 0.25 - 3; C, D in the last two bytes; Y (Motorola, 32 bits) = -2.
TEST(CtlDecode, FdFramesDecodePastTheEighthByte) {
  const std::string dbc = Fixture("dbc/body_fd.dbc"), trace = Fixture("decode_fd.log");
  CtlRun text;
  text.Run("", {"decode", "--dbc", dbc, trace});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  const std::vector<std::string> lines = {
      "(1700000001.000000) can0 00000600##434F20010" + std::string(36, '0') + "0088 FdExt24 A=564 B=-14338.75 C=-2048 D=1",
      "(1700000001.250000) can0 601##7FFFFFFFE000000000000002A FdFrame12 X=42 Y=-2",
  };
  EXPECT_EQ(CtlLines(text.out), lines);
  CtlRun json;
  json.Run("", {"decode", "--json", "--dbc", dbc, trace});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const std::vector<std::string> objects = {
      R"({"extended": true, "id": "00000600", "labels": {}, "message": "FdExt24", "signals": )"
      R"({"A": 564, "B": -14338.75, "C": -2048, "D": 1}, "time": 1700000001.0})",
      R"({"extended": false, "id": "601", "labels": {}, "message": "FdFrame12", "signals": {"X": 42, "Y": -2}, )"
      R"("time": 1700000001.25})",
  };
  EXPECT_EQ(JsonReadBack(json), objects);
}

TEST(CtlDecode, TextsAreEscapedInJson) {
  CtlRun run;
  char tmpl[] = "/tmp/decode_dbcXXXXXX";
  const std::string dir = mkdtemp(tmpl), dbc = dir + "/odd.dbc";
  FILE* f = fopen(dbc.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("VERSION \"\"\nBO_ 16 Odd: 1 N\n SG_ State : 0|8@1+ (1,0) [0|255] \"\xC2\xB0" "C\" N\n"
        "VAL_ 16 State 1 \"say \\\"hi\\\"\\\\\" ;\n", f);
  fclose(f);
  run.Run("", {"decode", "--json", "--dbc", dbc, Fixture("decode_odd.log")});
  system(("rm -rf '" + dir + "'").c_str());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> expected = {
      R"({"extended": false, "id": "010", "labels": {"State": "say \"hi\"\\"}, "message": "Odd", "signals": )"
      R"({"State": 1}, "time": 1.0})"};
  EXPECT_EQ(JsonReadBack(run), expected) << run.out;
}

// A live pipe: each frame's line comes out while the writer still holds the pipe open.
TEST(CtlDecode, StandardInputIsDecodedLineByLine) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);  // the child keeps no write end open
  CtlRun run;
  run.stdinFd = pipeFds[0];
  run.Start("", {"decode", "--dbc", kDbc, "-"});
  close(pipeFds[0]);
  const char* lines[] = {"(1700000000.123456) can0 100#A00F51000000C403\n", "(1700000001.000000) can0 505#\n"};
  const char* decoded[] = {"EngineStatus EngineSpeed=1000 rpm", "(1700000001.000000) can0 505#\n"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(write(pipeFds[1], lines[i], strlen(lines[i])), (ssize_t)strlen(lines[i]));
    EXPECT_TRUE(CtlWaitFor([&] { return run.File("out.txt").find(decoded[i]) != std::string::npos; }))
        << run.File("out.txt");
  }
  close(pipeFds[1]);
  run.Wait();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(CtlLines(run.out).size(), 2u);
}

TEST(CtlDecode, BadDatabaseAndUsage) {
  {
    CtlRun run;
    run.Run("", {"decode", "--dbc", Fixture("decode_powertrain.log"), kTrace});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("torvikctl: " + Fixture("decode_powertrain.log") + ":1:1: expected"), 0u) << run.err;
  }
  {
    CtlRun run;
    run.Run("", {"decode", "--dbc", kDbc, Fixture("no_such.log")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot open"), std::string::npos) << run.err;
  }
  const std::vector<std::vector<std::string>> usages = {
      {"decode", kTrace}, {"decode", "--dbc"}, {"decode", "--dbc", kDbc, kTrace, kTrace}, {"decode", "--dbc", kDbc, "--csv"}};
  for (const std::vector<std::string>& args : usages) {
    CtlRun run;
    run.Run("", args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_NE(run.err.find("usage: torvikctl decode --dbc FILE"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace

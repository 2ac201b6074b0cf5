// torvikctl devices: the devices of the registry, one line each, and its log file.
#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

// Goes up from the fixtures folder, so data/ must stay two levels above it.
std::string Data(const char* name) { return std::string(TORVIK_FIXTURES) + "/../../data/" + name; }
std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

TEST(CtlDevices, ListsTheDefaultRegistry) {
  CtlRun run;
  run.Run(Data("registry.reg"), {"devices"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "device 0 port 1 host 7 SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device000:PCL-841 port 1\n"
            "device 1 port 2 host 7 SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device001:PCL-841 port 2\n");
  // The log is read from the run's own fresh directory, so the line cannot come from an earlier
  // run.
  std::string log = run.File("torvikctl.log");
  EXPECT_NE(log.find("Find [2] Can Devices End\n"), std::string::npos) << log;
}

TEST(CtlDevices, ListsAtMostFour) {
  CtlRun run;
  run.Run(Fixture("enum_six.reg"), {"devices"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Each device takes one line, so the newlines count the devices.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4);
}

TEST(CtlDevices, NoDevicesFails) {
  CtlRun run;
  run.Run(Fixture("enum_none.reg"), {"devices"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.File("torvikctl.log").find("*** Reg. key [ADSDAQ] not exist..."), std::string::npos);
}

// Every device that does not open says why, on standard error and in the log after the
// enumeration's own lines.
TEST(CtlDevices, ExplainsDevicesThatDoNotOpen) {
  // Each entry below completes this prefix with its device number; 000 is the device that opens.
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device";
  const char* const lines[] = {
      "001: \"Generator\"=\"rate=fast\": not a traffic description (rate=N;ids=...;data=...;dlc=...)",
      "002: \"Backend\"=\"parallel\": unknown backend (sim, socketcan)",
      "003: \"Port\"=65536: out of range 0..65535",
      "004: \"HostID\"=131072: out of range 0..65535",
      "005: \"Baud\"=4294967295: out of range 0..65535",
      "006: \"Interface\"=\"nosuchcan0\": ",  // the reason depends on the kernel's CAN support
      "007: \"Port\": missing",
  };
  CtlRun run;
  run.Run(Fixture("open_failures.reg"), {"devices"});
  // One device that opens is enough for exit code 0, although seven others fail.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "device 0 port 1 host 0 " + key + "000:good\n");
  std::string log = run.File("torvikctl.log");
  // The position of the enumeration's closing line; each reason must start after it in the log.
  size_t end = log.find("Find [1] Can Devices End\n");
  ASSERT_NE(end, std::string::npos) << log;
  for (const char* line : lines) {
    EXPECT_NE(run.err.find("torvikctl: " + key + line), std::string::npos) << line << "\n" << run.err;
    // The leading newline ties the match to the start of a line: the log has the reasons without
    // the "torvikctl: " that standard error puts before them.
    size_t at = log.find("\n" + key + line);
    EXPECT_TRUE(at != std::string::npos && at > end) << line << "\n" << log;
  }
  // Seven reasons and seven newlines: nothing else may appear on standard error.
  EXPECT_EQ(CtlCount(run.err, "\n"), std::size(lines));
}

// A device that another process holds is busy until that process ends, however it ends.
TEST(CtlDevices, ADeviceHeldElsewhereIsBusyUntilItsHolderDies) {
  CtlRun dump;
  // Without --count or --seconds this dump keeps running, and holds the device, until it is killed
  // below.
  dump.Start(Data("registry.reg"), {"dump", "--port", "1"});
  // Without this wait the next run could open the device before the dump does.
  ASSERT_TRUE(dump.WaitPortsReady());
  const std::string busyLine =
      "torvikctl: SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device000: \"Port\"=1: device open in "
      "another process\n";
  CtlRun busy;
  busy.Run(Data("registry.reg"), {"devices"});
  // The registry's other device still opens, so the listing succeeds with device 0 left out.
  EXPECT_EQ(busy.exitCode, 0);
  EXPECT_EQ(busy.out.find("device 0 "), std::string::npos) << busy.out;
  EXPECT_EQ(busy.err, busyLine);
  CtlRun second;
  // Here the held port is the only one asked for, so the run fails with 1. The count of 1 would
  // end the dump soon if the port did open.
  second.Run(Data("registry.reg"), {"dump", "--port", "1", "--count", "1"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find(busyLine), std::string::npos) << second.err;

  // SIGKILL leaves the holder no chance to clean up, so the device must become free through the
  // end of the process alone. Wait returns once the process has ended, which keeps the next run
  // from starting too early.
  kill(dump.pid, SIGKILL);
  dump.Wait();
  CtlRun again;
  again.Run(Data("registry.reg"), {"devices"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.out.find("device 0 port 1 "), std::string::npos) << again.out;
  EXPECT_EQ(again.err, "");
}

TEST(CtlDevices, Usage) {
  CtlRun run;
  run.Run(Data("registry.reg"), {"devices", "extra"});
  EXPECT_EQ(run.exitCode, 2);
}

}  // namespace

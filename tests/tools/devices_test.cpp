// torvikctl devices: the devices of the registry, one line each, and its log file.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/tools/ctl_capture.h"

namespace {

std::string Data(const char* name) { return std::string(TORVIK_FIXTURES) + "/../../data/" + name; }
std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

TEST(CtlDevices, ListsTheDefaultRegistry) {
  CtlRun run;
  run.Run(Data("registry.reg"), {"devices"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "device 0 port 1 host 7 SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device000:PCL-841 port 1\n"
            "device 1 port 2 host 7 SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device001:PCL-841 port 2\n");
  std::string log = run.File("torvikctl.log");
  EXPECT_NE(log.find("Find [2] Can Devices End\n"), std::string::npos) << log;
}

TEST(CtlDevices, ListsAtMostFour) {
  CtlRun run;
  run.Run(Fixture("enum_six.reg"), {"devices"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4);
}

TEST(CtlDevices, NoDevicesFails) {
  CtlRun run;
  run.Run(Fixture("enum_none.reg"), {"devices"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.File("torvikctl.log").find("*** Reg. key [ADSDAQ] not exist..."), std::string::npos);
}

TEST(CtlDevices, Usage) {
  CtlRun run;
  run.Run(Data("registry.reg"), {"devices", "extra"});
  EXPECT_EQ(run.exitCode, 2);
}

}  // namespace

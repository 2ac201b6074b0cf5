// window_fixture.h - the toolkit started for one test, a pump that waits for a condition, and
// a log sink that tests can read.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/pump_messages.h"
#include "Common/clib/common_lib.h"
#include "gw/gw.h"
#include "gw/toolkit.h"
#include "gw/window_calls.h"

namespace gwtest {

using torviktest::kPumpTimer;
using torviktest::PumpUntil;

// The common library's log goes to a file of this test program, in the runtime folder each test
// program has of its own (tests/test_env.cpp), so that no file an earlier process left is read.
inline const std::string& LogPath() {
  static const std::string path = [] {
    const char* dir = getenv("XDG_RUNTIME_DIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/torvik_gw_gui_test_" + std::to_string(getpid()) + ".log";
    unlink(p.c_str());
    return p;
  }();
  return path;
}
// The log is appended to: the common library opens it again after a test closed it, and an
// offset taken before must still mark the same place.
inline FILE* OpenLog() { return fopen(LogPath().c_str(), "a"); }
inline std::string ReadLog() {
  std::ifstream in(LogPath());
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}
inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Toolkit : ::testing::Test {
  gwApi* api = nullptr;

  void SetUp() override {
    setenv("TORVIK_MSGBOX", "stderr", 1);  // failure boxes are read from standard error
    ClibInit(OpenLog);
    api = gwInit();
    ASSERT_NE(api, nullptr);
  }
  void TearDown() override {
    gwShutdown();
    gwWindowSysRestore();
  }

  gwWindow* Open(uint32_t style = 0, gwWindow* owner = nullptr, int x = 20, int y = 20) {
    gwWindow* w = gwWindowCreate(x, y, 160, 100, owner, nullptr, style);
    EXPECT_NE(w, nullptr);
    if (w && w->hwnd) platSetTimer(w->hwnd, kPumpTimer, 20);
    return w;
  }
};

}  // namespace gwtest

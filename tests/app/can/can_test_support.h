// can_test_support.h - shared set-up of the card-access tests: a registry fixture loaded into
// both the monitor's registry reader and the simulated card, and the log captured in a file.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"
#include "ads841/ads841_test.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "plat/registry.h"

// The log of a configuration sequence in which every call succeeds.
inline const std::string kConfigureOk =
    "*** CANInit() OK!\n*** CANSetNormal() OK!\n*** CANSetBaudRate() OK!\n*** CANSetAcp() OK\n"
    "*** CANSetOutCtrl() OK\n*** CANSetNormal() OK!\n";

inline void ExpectDefaults(const CanPortSettings& s) {
  EXPECT_EQ(s.acceptanceCode, 0x00u);
  EXPECT_EQ(s.acceptanceMask, 0xFFu);
  EXPECT_EQ(s.outputControl, 0xFA);
  EXPECT_EQ(s.baudIndex, 9u);
  EXPECT_EQ(s.busTiming0, 0x01);
  EXPECT_EQ(s.busTiming1, 0x1C);
  EXPECT_EQ(s.interruptMask, 0xFF);
}

// Waits up to ms milliseconds for cond(); its last answer.
template <typename Cond>
bool WaitFor(Cond cond, int ms = 2000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string FixturePath(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

// Points the monitor's reader and the card library at one registry file and starts a fresh
// card and a fresh log.
class CanTest : public ::testing::Test {
 protected:
  static std::string& LogPath() {
    static std::string path;
    return path;
  }
  static FILE* OpenLog() { return fopen(LogPath().c_str(), "w"); }

  void UseRegistry(const char* fixture) {
    std::string path = FixturePath(fixture);
    setenv("TORVIK_REGISTRY", path.c_str(), 1);
    platRegistryLoad(path.c_str());
    ads841TestReset(path.c_str());
  }

  void SetUp() override {
    char dir[] = "/tmp/torvik_can_logXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    logDir_ = dir;
    LogPath() = logDir_ + "/test.log";
    ClibTestReset();
    ClibInit(OpenLog);
  }

  void TearDown() override {
    ads841TestReset(nullptr);
    ClibTestReset();
    unlink(LogPath().c_str());
    rmdir(logDir_.c_str());
  }

  // Everything logged so far (every line is flushed as it is written).
  std::string Log() {
    std::string text;
    if (FILE* f = fopen(LogPath().c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
      fclose(f);
    }
    return text;
  }
  // What was logged since the last call.
  std::string NewLog() {
    std::string all = Log();
    std::string fresh = all.substr(seen_ < all.size() ? seen_ : all.size());
    seen_ = all.size();
    return fresh;
  }

 private:
  std::string logDir_;
  size_t seen_ = 0;
};

// Port 1 of enum_six.reg opened with its receive thread running: the fixture of the tests that
// watch what the receive path makes of the simulated bus.
class ReceivingPortTest : public CanTest {
 protected:
  void SetUp() override {
    CanTest::SetUp();
    UseRegistry("enum_six.reg");
    port = new CanPort{};
    ASSERT_EQ(CanPortInit(port, 0), 1);
    ASSERT_EQ(CanReceiveStart(port), 1);
  }
  void TearDown() override {
    CanPortDestroy(port);
    delete port;
    CanTest::TearDown();
  }
  CanPort* port = nullptr;
};

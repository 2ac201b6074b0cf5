// Programs started detached: they start as any program does, whatever this process ignores.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "plat/process.h"

namespace {

// The monitor ignores SIGPIPE for its own writes; the log viewer it starts must not inherit
// that (a pager in a pipeline would run on after its reader went).
TEST(SpawnDetached, ProgramGetsSigpipeBack) {
  char tmpl[] = "/tmp/torvik_spawnXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = std::string(tmpl) + "/status";
  const std::string command = "grep SigIgn /proc/self/status > " + out + ".part && mv " + out + ".part " + out;
  struct sigaction ignore {}, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  const int started = platSpawnDetached(argv);
  sigaction(SIGPIPE, &saved, nullptr);
  ASSERT_EQ(started, 1);
  std::string line;
  for (int i = 0; i < 500 && line.empty(); ++i) {
    std::ifstream in(out);
    std::getline(in, line);
    if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
  EXPECT_EQ(system(("rm -rf '" + std::string(tmpl) + "'").c_str()), 0);
}

}  // namespace

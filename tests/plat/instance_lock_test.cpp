// Tests of the single-instance lock: a second process cannot take it while the first holds it,
// and the lock goes with a process that dies.
#include "plat/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Runs body in a forked child; returns its exit status (or 128 + signal).
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each test uses its own runtime directory, so parallel test runs never meet.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/torvik_lock_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    platInstanceLockRelease();
    unsetenv("XDG_RUNTIME_DIR");
    std::string cmd = "rm -rf " + dir_;
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir_;
};

TEST_F(InstanceLockTest, SecondProcessIsRefusedWhileTheFirstHoldsIt) {
  ASSERT_EQ(platInstanceLockTake(), PLAT_INSTANCE_FIRST);
  EXPECT_EQ(platInstanceLockTake(), PLAT_INSTANCE_FIRST);  // taking again is harmless
  EXPECT_EQ(InChild([] { return platInstanceLockTake(); }), PLAT_INSTANCE_OTHER);
  // A child that gives up its inherited copy must not free the parent's lock.
  EXPECT_EQ(InChild([] {
              platInstanceLockRelease();
              return 0;
            }),
            0);
  EXPECT_EQ(InChild([] { return platInstanceLockTake(); }), PLAT_INSTANCE_OTHER);
  platInstanceLockRelease();
  EXPECT_EQ(InChild([] { return platInstanceLockTake(); }), PLAT_INSTANCE_FIRST);
}

TEST_F(InstanceLockTest, ACrashedHolderLeavesNoStaleLock) {
  EXPECT_EQ(InChild([] {
              if (platInstanceLockTake() != PLAT_INSTANCE_FIRST) return 1;
              raise(SIGKILL);
              return 2;
            }),
            128 + SIGKILL);
  EXPECT_EQ(platInstanceLockTake(), PLAT_INSTANCE_FIRST);
}

TEST_F(InstanceLockTest, UnusableDirectoryIsAnError) {
  setenv("XDG_RUNTIME_DIR", (dir_ + "/missing").c_str(), 1);
  EXPECT_EQ(platInstanceLockTake(), PLAT_INSTANCE_ERROR);
}

}  // namespace

// Tests of the single-instance lock: a second process cannot take it while the first holds it,
// and the lock goes with a process that dies.
#include "plat/instance_lock.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "plat/plat_state.h"
#include "plat/plat_sys.h"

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
    const char* old = getenv("XDG_RUNTIME_DIR");
    oldRuntimeDir_ = old ? old : "";
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    PlatSysRestore();
    platStateReset();
    if (oldRuntimeDir_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", oldRuntimeDir_.c_str(), 1);
    }
    std::string cmd = "rm -rf " + dir_;
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir_;
  std::string oldRuntimeDir_;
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
  EXPECT_NE(std::string(platInstanceLockError()).find(dir_ + "/missing/torvik-"), std::string::npos);
}

// Only a lock held elsewhere means another instance; every other failure is an error with its
// reason, and nothing stays taken.
TEST_F(InstanceLockTest, FailuresOfTheLockCallsAreErrors) {
  static int failure;
  struct Case {
    int open;   // errno of a failing open, 0: the real call
    int flock;  // errno of a failing flock, 0: the real call
    int result;
  } cases[] = {
      {EROFS, 0, PLAT_INSTANCE_ERROR},       {ENOSPC, 0, PLAT_INSTANCE_ERROR},
      {0, ENOLCK, PLAT_INSTANCE_ERROR},      {0, EINTR, PLAT_INSTANCE_ERROR},
      {0, EWOULDBLOCK, PLAT_INSTANCE_OTHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strerror(c.open ? c.open : c.flock));
    PlatSysRestore();
    failure = c.open ? c.open : c.flock;
    if (c.open)
      platSys.open = [](const char*, int, mode_t) {
        errno = failure;
        return -1;
      };
    if (c.flock)
      platSys.flock = [](int, int) {
        errno = failure;
        return -1;
      };
    EXPECT_EQ(platInstanceLockTake(), c.result);
    if (c.result == PLAT_INSTANCE_ERROR) {
      EXPECT_NE(std::string(platInstanceLockError()).find(strerror(failure)), std::string::npos);
    }
    PlatSysRestore();
    EXPECT_EQ(InChild([] { return platInstanceLockTake(); }), PLAT_INSTANCE_FIRST);
  }
}

}  // namespace

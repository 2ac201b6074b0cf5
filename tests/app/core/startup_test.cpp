// Start-up and shutdown: the single-instance rule, the log file, the status text of the device
// start, the end-of-run message and the message hook.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"
#include "ads841/ads841_test.h"
#include "app/core/log_file.h"
#include "app/core/monitor_app.h"
#include "app/core/startup.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"
#include "plat/instance_lock.h"
#include "plat/plat_sys.h"
#include "plat/registry.h"

namespace {

struct Box {
  std::string text;
  std::string caption;
  unsigned type;
  int appFlag;  // the message-box-open flag while the box was up
};
std::vector<Box> gBoxes;

int RecordBox(void*, const char* text, const char* caption, unsigned type) {
  gBoxes.push_back({text ? text : "", caption ? caption : "", type, gMonitorApp.messageBoxOpen});
  return IDOK;
}

const char kLogName[] = "app_core_tests.log";

// Each case runs in a fresh directory with a fresh common library and card.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/torvik_startupXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    ASSERT_NE(getcwd(oldDir_, sizeof(oldDir_)), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    UseRegistry("registry.reg");
    ClibTestReset();
    ClibSetSystemMessageBox(RecordBox);
    gBoxes.clear();
  }
  void TearDown() override {
    ClibTestReset();
    ads841TestReset(nullptr);
    unlink(kLogName);
    EXPECT_EQ(chdir(oldDir_), 0);
    rmdir(dir_.c_str());
  }
  void UseRegistry(const char* name) {
    std::string path = std::string(TORVIK_FIXTURES) + "/../../data/" + name;
    if (access(path.c_str(), R_OK) != 0) path = std::string(TORVIK_FIXTURES) + "/" + name;
    setenv("TORVIK_REGISTRY", path.c_str(), 1);
    platRegistryLoad(path.c_str());
    ads841TestReset(path.c_str());
  }
  static std::string ReadFile(const char* name) {
    std::string text;
    if (FILE* f = fopen(name, "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
      fclose(f);
    }
    return text;
  }
  std::string dir_;
  char oldDir_[4096];
};

// Whether another process could take the instance lock now.
bool LockFreeForOthers() {
  pid_t pid = fork();
  if (pid == 0) _exit(platInstanceLockTake() == PLAT_INSTANCE_FIRST ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(StartupTest, LogFileIsNamedAfterTheProgram) { EXPECT_STREQ(LogFileName(), kLogName); }

TEST_F(StartupTest, StartupAttachesThePortsAndShutdownReleasesThem) {
  FILE* old = fopen(kLogName, "w");
  fputs("previous run\n", old);
  fclose(old);
  ASSERT_EQ(platInstanceLockTake(), PLAT_INSTANCE_FIRST);
  ASSERT_EQ(MonitorStartup(), 1);
  EXPECT_FALSE(LockFreeForOthers());
  EXPECT_STREQ(gMonitorApp.statusBuffer, "Can Devices 2, can cangui init 2");
  EXPECT_EQ(gMonitorApp.mainStatus.statusLevel, 0);
  EXPECT_STREQ(gMonitorApp.startDirectory, dir_.c_str());
  EXPECT_EQ(gMonitorApp.slots[0].port.active, 1);
  EXPECT_EQ(gMonitorApp.slots[1].port.active, 1);
  std::string log = ReadFile(kLogName);
  EXPECT_EQ(log.find("previous run"), std::string::npos);
  EXPECT_EQ(log.rfind("---------------------------\nFind Can Devices [max 4] Begin:\n", 0), 0u) << log;
  EXPECT_NE(log.find("Find [2] Can Devices End\n"), std::string::npos);

  MonitorShutdown();
  EXPECT_TRUE(LockFreeForOthers());
  EXPECT_EQ(gMonitorApp.statusBuffer, nullptr);
  EXPECT_EQ(gMonitorApp.startDirectory, nullptr);
  EXPECT_EQ(gMonitorApp.slots[0].port.active, 0);
  EXPECT_EQ(gMonitorApp.devices.count, 0);
  EXPECT_TRUE(gBoxes.empty());
}

// Shutdown leaves the record as it was at program load: a second start-up meets nothing of
// the first (no stale marker, view, status or name).
TEST_F(StartupTest, ShutdownResetsTheWholeRecord) {
  static const MonitorApp atLoad{};
  ASSERT_EQ(MonitorStartup(), 1);
  gMonitorApp.messageBoxOpen = 1;
  gMonitorApp.columnWidth = 12.5f;
  ASSERT_NE(LogFileName(), nullptr);
  MonitorShutdown();
  const MonitorApp& app = gMonitorApp;
  for (int i = 0; i < kPortSlots; ++i) {
    EXPECT_EQ(app.slots[i].marker, 0u);
    EXPECT_EQ(app.slots[i].port.initialised, 0);
  }
  for (const MonitorView& view : app.views) {
    EXPECT_EQ(view.marker, 0u);
    EXPECT_EQ(view.port, nullptr);
  }
  EXPECT_EQ(app.mainStatus.statusLevel, atLoad.mainStatus.statusLevel);
  EXPECT_EQ(app.messageBoxOpen, 0);
  EXPECT_EQ(app.columnWidth, 0.0f);
  EXPECT_EQ(app.devices.count, 0);
  EXPECT_EQ(app.textBlock, nullptr);
  EXPECT_EQ(app.pathBuffer, nullptr);
  EXPECT_EQ(app.statusBuffer, nullptr);
  EXPECT_STREQ(app.logName, "");
  EXPECT_STREQ(app.modulePath, "");
}

TEST_F(StartupTest, NoDevices) {
  UseRegistry("enum_none.reg");
  ASSERT_EQ(MonitorStartup(), 1);
  EXPECT_STREQ(gMonitorApp.statusBuffer, "Can`t open devices...");
  EXPECT_EQ(gMonitorApp.mainStatus.statusLevel, 3);
  MonitorShutdown();
  EXPECT_NE(ReadFile(kLogName).find("*** Reg. key [ADSDAQ] not exist..."), std::string::npos);
}

// The closing message comes exactly when an error was reported during the run.
TEST_F(StartupTest, EndOfRunMessage) {
  for (bool error : {false, true}) {
    SCOPED_TRACE(error);
    ClibTestReset();
    ClibSetSystemMessageBox(RecordBox);
    gBoxes.clear();
    ASSERT_EQ(MonitorStartup(), 1);
    if (error) ReportError("test", CLIB_ERR_ALLOC);
    MonitorShutdown();
    if (!error) {
      EXPECT_TRUE(gBoxes.empty());
      continue;
    }
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "accepted of errors in the application: please check log file...");
    EXPECT_EQ(gBoxes[0].type, (unsigned)(MB_ICONQUESTION | MB_SETFOREGROUND));
    EXPECT_EQ(gBoxes[0].appFlag, 1);
    EXPECT_EQ(gMonitorApp.messageBoxOpen, 0);
  }
}

TEST_F(StartupTest, CommonLibraryRefusal) {
  ClibTestSetBuildFlavour(0x60000000);  // a debug build
  EXPECT_EQ(MonitorMain(nullptr), 1);
  ASSERT_FALSE(gBoxes.empty());
  EXPECT_EQ(gBoxes.back().text, "Can`t init common lib...");
  EXPECT_EQ(gBoxes.back().caption, "Error");
  EXPECT_EQ(gBoxes.back().type, (unsigned)MB_ICONERROR);
  EXPECT_TRUE(LockFreeForOthers());
  EXPECT_NE(access(kLogName, F_OK), 0);
}

TEST_F(StartupTest, FullRunWithoutWindows) {
  EXPECT_EQ(MonitorMain(nullptr), 0);
  EXPECT_TRUE(LockFreeForOthers());
  std::string log = ReadFile(kLogName);
  EXPECT_NE(log.find("Vendor Name: "), std::string::npos) << log;
  EXPECT_TRUE(gBoxes.empty());
}

// A forked child that ends with the test, whatever its result: killed and reaped at the end of
// the scope unless it has been reaped already.
struct ChildGuard {
  pid_t pid = -1;
  int Wait() {
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
    return status;
  }
  ~ChildGuard() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// A second instance leaves at once with 0 while the first runs: no log, no message.
TEST_F(StartupTest, SecondInstanceLeaves) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  ChildGuard first;
  first.pid = fork();
  if (first.pid == 0) {
    // The child keeps only its ends: the end of the test (even a failed one) closes the
    // parent's write end, and its read returns.
    close(ready[0]);
    close(release[1]);
    char c = platInstanceLockTake() == PLAT_INSTANCE_FIRST ? '1' : '0';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(release[0], &c, 1) < 0) _exit(2);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  struct Ends {
    int fds[2];
    ~Ends() {
      for (int fd : fds) close(fd);
    }
  } ends{{ready[0], release[1]}};
  ASSERT_GT(first.pid, 0);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  EXPECT_EQ(MonitorMain(nullptr), 0);
  EXPECT_NE(access(kLogName, F_OK), 0);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(write(release[1], "x", 1), 1);
  int status = first.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A lock file that cannot be had is not another instance: the user is told, the exit code is 1.
TEST_F(StartupTest, InstanceLockErrorIsShown) {
  platSys.flock = [](int, int) {
    errno = ENOLCK;
    return -1;
  };
  EXPECT_EQ(MonitorMain(nullptr), 1);
  PlatSysRestore();
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].text.rfind("Can`t take the instance lock ", 0), 0u) << gBoxes[0].text;
  EXPECT_NE(gBoxes[0].text.find(strerror(ENOLCK)), std::string::npos);
  EXPECT_EQ(gBoxes[0].type, (unsigned)MB_ICONERROR);
  EXPECT_NE(access(kLogName, F_OK), 0);
  EXPECT_TRUE(LockFreeForOthers());
}

// The instance lock is given up last: while the ports are being destroyed (a send run ending
// in the destroy step notifies), no second instance can start on them.
std::atomic<int> gLockFreeDuringDestroy{-1};

void NoteLockAtRunEnd(SendList*, int) {
  if (gLockFreeDuringDestroy.load() < 0) gLockFreeDuringDestroy = LockFreeForOthers() ? 1 : 0;
}

TEST_F(StartupTest, InstanceLockIsReleasedAfterThePorts) {
  ASSERT_EQ(platInstanceLockTake(), PLAT_INSTANCE_FIRST);
  ASSERT_EQ(MonitorStartup(), 1);
  CanPort* port = &gMonitorApp.slots[0].port;
  ASSERT_EQ(SendListInsert(&gMonitorApp.slots[0].send, -1, 0), 1);
  gMonitorApp.slots[0].send.loop.store(1);
  gMonitorApp.slots[0].send.errorPolicy.store(SEND_POLICY_NEXT);
  gLockFreeDuringDestroy = -1;
  SendNotifyHook previous = SendSetNotifyHook(NoteLockAtRunEnd);
  ASSERT_EQ(SendStart(&gMonitorApp.slots[0].send, CanPortSendTarget(port)), SEND_START_OK);
  MonitorShutdown();
  SendSetNotifyHook(previous);
  EXPECT_EQ(gLockFreeDuringDestroy.load(), 0);
  EXPECT_TRUE(LockFreeForOthers());
}

TEST_F(StartupTest, MessageHookSetsTheOpenFlag) {
  gMonitorApp.messageBoxOpen = 0;
  EXPECT_EQ(MonitorMessageBox(nullptr, "t", "c", MB_YESNO), IDOK);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].type, (unsigned)(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND));
  EXPECT_EQ(gBoxes[0].appFlag, 1);
  EXPECT_EQ(gMonitorApp.messageBoxOpen, 0);
}

// REINIT runs the device start again while both ports are open: they stay attached and active.
TEST_F(StartupTest, DevicesInitAgainKeepsThePorts) {
  ASSERT_EQ(MonitorStartup(), 1);
  CanDevicesInit();
  EXPECT_STREQ(gMonitorApp.statusBuffer, "Can Devices 2, can cangui init 2");
  EXPECT_EQ(gMonitorApp.slots[0].port.cardPort, 1u);
  EXPECT_EQ(gMonitorApp.slots[1].port.cardPort, 2u);
  EXPECT_EQ(gMonitorApp.slots[0].port.active, 1);
  EXPECT_EQ(gMonitorApp.slots[1].port.active, 1);
  MonitorShutdown();
}

}  // namespace

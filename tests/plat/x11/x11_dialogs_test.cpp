// Message boxes without a display to click on, and closing another program's window by its
// exact title.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "Common/clib/common_lib.h"
#include "plat/gui/message_box.h"
#include "plat/gui/window.h"
#include "plat/gui/window_close.h"
#include "gtest/gtest.h"
#include "tests/programs/close_request.h"  // after gtest: Xlib defines None and Bool
#include "x11_fixture.h"

// Checks message boxes in two modes chosen by TORVIK_MSGBOX: with "stderr" the text is printed and
// a default answer returned, and without it a real dialog opens that xdotool finds by caption and
// answers by key. platMessageBox blocks, so the dialog tests put either the box or its user on a
// second thread. The variable belongs to the whole process, so tests that unset it set it again at
// their end. The last test starts xmessage and closes it by title.
extern char** environ;

namespace {

TEST(MessageBox, StderrFallbackPrintsAndGivesTheDefaultAnswer) {
  setenv("TORVIK_MSGBOX", "stderr", 1);
  // The icon and foreground flags are mixed in with the button sets and must not change the
  // answer.
  struct Case {
    unsigned type;
    int answer;
  } const cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL | MB_ICONQUESTION, IDOK}, {MB_YESNO | MB_SETFOREGROUND, IDYES}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(platMessageBox(nullptr, "Cannot find a suitable pixel format.", "Error", c.type), c.answer);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot find a suitable pixel format."),
              std::string::npos);
  }
}

TEST(MessageBox, OpeningTheDisplayInstallsTheSystemBox) {
  setenv("TORVIK_MSGBOX", "stderr", 1);
  ASSERT_TRUE(platOpen());
  testing::internal::CaptureStderr();
  // Called through the library, not platMessageBox, so the captured text shows that platOpen
  // connected the two.
  EXPECT_EQ(ClibSystemMessageBox(nullptr, "through the library", "Box", MB_YESNO), IDYES);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[Box] through the library"), std::string::npos);
  platClose();
}

TEST(MessageBox, DialogAnswersByItsKeys) {
  unsetenv("TORVIK_MSGBOX");
  struct Case {
    unsigned type;
    const char* key;
    int answer;
  } const cases[] = {
      {MB_YESNO, "Return", IDYES}, {MB_YESNO, "Escape", IDNO},
      {MB_OKCANCEL, "Escape", IDCANCEL}, {MB_OK, "Escape", IDOK},
  };
  for (const Case& c : cases) {
    // The process id keeps boxes of parallel runs apart. The cases can share one caption because
    // each box has answered before the next opens.
    const std::string caption = "torvik box " + std::to_string(getpid());
    std::future<int> answer = std::async(std::launch::async, [&] {
      return platMessageBox(nullptr, "Proceed?\nSecond line", caption.c_str(), c.type);
    });
    // --sync waits until the box exists, and the anchors make the name pattern match the full
    // caption. Only a key press is sent, so the box has to answer without a release.
    const std::string command = "xdotool search --sync --name '^" + caption +
                                "$' keydown --window %@ " + c.key + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.key;
    EXPECT_EQ(answer.get(), c.answer) << c.key;
  }
  setenv("TORVIK_MSGBOX", "stderr", 1);
}

// While a box is up the program's other windows go on answering: a close asked for meanwhile
// reaches the window now (its procedure here accepts it), not once the box is gone.
using BoxOverWindow = x11test::WindowFixture;
TEST_F(BoxOverWindow, CloseAskedForWhileTheBoxIsUpReachesTheWindowMeanwhile) {
  unsetenv("TORVIK_MSGBOX");
  const std::string caption = "torvik modal box " + std::to_string(getpid());
  const Window target = platWindowId(hwnd);
  std::atomic<bool> closedMeanwhile{false};
  std::thread user([&] {
    const std::string find = "xdotool search --sync --name '^" + caption + "$' >/dev/null";
    if (std::system(find.c_str()) != 0) return;
    SendCloseRequest(outside, target);
    XFlush(outside);
    // The window procedure passes the close on: the window goes while the box is still up.
    const std::string gone = "xdotool search --name '^x11 test$' >/dev/null 2>&1";
    for (int i = 0; i < 100 && !closedMeanwhile; ++i) {
      // xdotool search exits with a non-zero status when no window has the fixture's title, which
      // means the window is gone.
      closedMeanwhile = std::system(gone.c_str()) != 0;
      if (!closedMeanwhile) usleep(50000);
    }
    // Sent after the wait, whether or not the window went, so the box stays up during the check
    // and the blocked call below still returns.
    std::system(("xdotool search --name '^" + caption + "$' keydown --window %@ Escape >/dev/null").c_str());
  });
  // Runs on the thread that owns the fixture window, so the close can reach its procedure only
  // from inside this call.
  EXPECT_EQ(platMessageBox(nullptr, "Busy", caption.c_str(), MB_OKCANCEL), IDCANCEL);
  user.join();
  setenv("TORVIK_MSGBOX", "stderr", 1);
  EXPECT_TRUE(closedMeanwhile);
  EXPECT_TRUE(Seen(WM_CLOSE));
  EXPECT_FALSE(platIsWindow(hwnd));
}

TEST(WindowClose, ClosesAnotherProcessWindowByExactTitle) {
  const std::string title = "torvik close test " + std::to_string(getpid());
  char arg0[] = "xmessage", arg1[] = "-title", arg3[] = "log text";
  std::string t = title;
  char* argv[] = {arg0, arg1, t.data(), arg3, nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawnp(&pid, "xmessage", nullptr, nullptr, argv, environ), 0);
  EXPECT_EQ(WindowCloseByTitle((title + " and more").c_str()), 0);
  int found = 0;
  // Both time limits count from here: 5 s to find the window, 8 s until the process has ended. The
  // unsigned difference stays right when the tick count wraps.
  const uint32_t start = platTickCount();
  while (!found && platTickCount() - start < 5000) {
    found = WindowCloseByTitle(title.c_str());
    if (!found) usleep(20000);
  }
  EXPECT_EQ(found, 1);
  int status = 0;
  pid_t done = 0;
  while (done == 0 && platTickCount() - start < 8000) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) usleep(20000);
  }
  // Still running: it is killed and reaped so that no process is left behind, while done stays 0
  // and fails the check below.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_EQ(done, pid) << "the viewer did not close";
  EXPECT_EQ(WindowCloseByTitle(title.c_str()), 0);
}

}  // namespace

// End to end: the input demo program driven with real pointer and keys through the X server
// (xdotool), its callbacks read from its standard output; one paste comes from another X
// client (xclip).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "plat/gui/window.h"

extern char** environ;

namespace {

constexpr int kWaitMs = 8000;

struct Point {
  int x, y;
};

struct Demo : ::testing::Test {
  pid_t pid = 0;
  std::string out = "/tmp/torvik_input_demo_" + std::to_string(getpid()) + ".out";
  std::map<std::string, Point> at;

  void SetUp() override {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(TORVIK_INPUT_DEMO), nullptr};
    ASSERT_EQ(posix_spawn(&pid, TORVIK_INPUT_DEMO, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(WaitFor("ready")) << Output();
    // Keys go to the focus window; a window of an earlier test may have taken the focus with it.
    Run("xdotool search --sync --onlyvisible --name '^input demo$' windowfocus");
    std::istringstream lines(Output());
    std::string word, name;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream l(line);
      Point p;
      if (l >> word && word == "at") {
        std::string rest = line.substr(3);
        const size_t cut = rest.rfind(' ', rest.rfind(' ') - 1);
        name = rest.substr(0, cut);
        std::istringstream xy(rest.substr(cut));
        xy >> p.x >> p.y;
        at[name] = p;
      }
    }
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    unlink(out.c_str());
  }

  std::string Output() const {
    std::ifstream in(out, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Waits until the output holds the line (or text) what.
  bool WaitFor(const std::string& what) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(what) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
  void ClickAt(const std::string& name) {
    ASSERT_TRUE(at.count(name)) << name;
    const Point p = at[name];
    Run("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
  }
  // Keys in xdotool's names, one after the other.
  static void Keys(const std::string& keys) { Run("xdotool key --delay 30 " + keys); }
  static void Type(const std::string& text) { Run("xdotool type --delay 30 '" + text + "'"); }
};

TEST_F(Demo, ClickButtonSwitchAndToggleBox) {
  ClickAt("Press");
  EXPECT_TRUE(WaitFor("action Press\n")) << Output();
  ClickAt("Switch");
  EXPECT_TRUE(WaitFor("toggle Switch 1\n")) << Output();
  ClickAt("Box");
  EXPECT_TRUE(WaitFor("toggle Box 1\n")) << Output();
}

TEST_F(Demo, DragTheSliderThumb) {
  const Point t = at["H.thumb"];
  Run("xdotool mousemove " + std::to_string(t.x) + " " + std::to_string(t.y));
  Run("xdotool mousedown 1");
  for (int dx = 10; dx <= 60; dx += 10)
    Run("xdotool mousemove " + std::to_string(t.x + dx) + " " + std::to_string(t.y));
  Run("xdotool mouseup 1");
  ASSERT_TRUE(WaitFor("slider H ")) << Output();
  const std::string all = Output();
  const size_t last = all.rfind("slider H ");
  const int value = std::atoi(all.c_str() + last + 9);
  // 60 pixels of a 110-pixel track with a 13-pixel thumb: a little more than half the range.
  EXPECT_GT(value, 50) << all;
  EXPECT_LT(value, 75) << all;
}

TEST_F(Demo, TypeAnExpressionAndCommitWithEnter) {
  ClickAt("Dec");
  Keys("ctrl+a");
  Type("0x10+1");
  Keys("Return");
  EXPECT_TRUE(WaitFor("change Dec 17\n")) << Output();
}

TEST_F(Demo, CopyFromOneFieldPasteIntoAnother) {
  ClickAt("Time");
  Keys("ctrl+a BackSpace");
  Type("1:2:3");
  Keys("Return");
  ASSERT_TRUE(WaitFor("change Time 00:01:02:003\n")) << Output();
  ClickAt("Time");
  Keys("ctrl+a ctrl+c");
  ClickAt("Text");
  Keys("ctrl+a ctrl+v Return");
  EXPECT_TRUE(WaitFor("change Text 00:01:02:003\n")) << Output();
}

TEST_F(Demo, PasteFromAnotherClient) {
  // The euro sign has a code page 1251 byte (0x88); the Han character has none and becomes
  // the replacement '?'; the second line is not pasted.
  Run("printf 'x\\342\\202\\254\\346\\274\\242y\\nsecond' | xclip -selection clipboard -loops 1");
  ClickAt("Text");
  Keys("ctrl+a ctrl+v Return");
  EXPECT_TRUE(WaitFor("change Text x\x88?y\n")) << Output();
}

}  // namespace

// The file chooser window under Xvfb: built over an owner window in a folder of the test's own,
// driven by messages injected through the window procedure, answered through the returned name
// and the current directory; its message boxes are recorded and answered by the test.
#include "app/windows/file_chooser.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Common/clib/common_lib.h"
#include "app/windows/monitor_windows.h"
#include "tests/gw/gui/input_fixture.h"

namespace {

std::vector<std::string> gBoxes;  // texts of the message boxes shown
int gOwnerInput;                  // boxes whose owner took input meanwhile
int gAnswer = IDYES;

struct Chooser : gwtest::InputWindow {
  std::string dir, startDir;
  FileChooser* chooser = nullptr;
  gwWindow* owner = nullptr;
  char buffer[kChooserBufferSize] = "unchanged";

  void SetUp() override {
    InputWindow::SetUp();
    Show();
    owner = w;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    startDir = cwd;
    char pattern[] = "/tmp/torvik_chooser_gui_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    for (const char* file : {"one.s", "two.s", "notes.txt", "\xe6\x97\xa5.s", "sub/inner.s"}) Touch(file);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    gBoxes.clear();
    gAnswer = IDYES;
    gOwnerInput = 0;
    ClibSetSystemMessageBox([](void* owner, const char* text, const char*, unsigned) {
      gBoxes.push_back(text);
      gOwnerInput += platIsWindowEnabled(static_cast<PlatWnd>(owner)) ? 1 : 0;
      return gAnswer;
    });
  }
  void TearDown() override {
    if (chooser) FileChooserClose(chooser, nullptr);
    ClibSetSystemMessageBox(nullptr);
    ASSERT_EQ(chdir(startDir.c_str()), 0);
    ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    w = owner;
    InputWindow::TearDown();
  }
  void Touch(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) mkdir((dir + "/" + name.substr(0, slash)).c_str(), 0755);
    FILE* f = fopen((dir + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }

  // Opens the chooser and points the fixture's input at it.
  void Open(int mode, const char* start = "") {
    chooser = FileChooserOpen({owner, mode == CHOOSER_OPEN ? "Open script file" : "Save script file", mode}, start);
    ASSERT_NE(chooser, nullptr);
    w = FileChooserWindow(chooser);
    ASSERT_TRUE(gwtest::PumpUntil([&] { return !(w->state & GW_STATE_NO_DRAW) && platIsWindowVisible(w->hwnd); }));
  }
  // The answer: 1 and the chosen name, or 0.
  int Close() {
    const int result = FileChooserClose(chooser, buffer);
    chooser = nullptr;
    w = owner;
    return result;
  }

  // The chooser was answered with path.
  void ExpectChosen(const std::string& path) {
    ASSERT_TRUE(FileChooserAnswered(chooser));
    EXPECT_EQ(Close(), 1);
    EXPECT_EQ(std::string(buffer), path);
  }

  gwWgt* Find(int kind, const std::string& text) {
    for (gwWgt* head = w->widgetsHead; head; head = head->nextRow)
      for (gwWgt* x = head; x; x = x->nextInRow)
        if (x->kind == kind && (text == "*" || Text(x) == text)) return x;
    ADD_FAILURE() << "no widget of kind " << kind << " with " << text;
    return nullptr;
  }
  gwWgt* Row(const std::string& text) { return Find(37, text); }
  gwWgt* Field() { return Find(6, "*"); }
  std::string Folder() { return Text(Find(4, "*")); }
  // Replaces the name field's text as a user would: click, select all, type, Enter.
  void Enter(const char* text) {
    Click(Field());
    Key('A', {VK_LCONTROL});
    Type(text);
    Key(VK_RETURN);
  }
  void DoubleClick(gwWgt* x) {
    Click(x);
    Send(WM_LBUTTONDBLCLK, Cx(x), Cy(x));
    Up(Cx(x), Cy(x));
  }
  static std::string Cwd() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
  }
};

TEST_F(Chooser, ShowsTheTitleTheFolderAndItsScriptsWithTheStartName) {
  Open(CHOOSER_OPEN, "last.s");
  EXPECT_STREQ(platGetWindowText(w->hwnd), "Open script file");
  EXPECT_EQ(w->topOwner, owner);
  EXPECT_EQ(Folder(), dir);
  EXPECT_EQ(Text(Field()), "last.s");
  std::vector<std::string> rows;
  for (gwWgt* head = w->widgetsHead; head; head = head->nextRow)
    if (head->kind == 37 && !Text(head).empty()) rows.push_back(Text(head));
  EXPECT_EQ(rows, (std::vector<std::string>{"..", "sub/", "one.s", "two.s", "?.s"}));
  EXPECT_EQ(Text(Find(18, "*")), "entries 1-5 of 5");
}

// While a chooser runs, every other window of the program is disabled, whatever it is (a
// top-level window, one owned by another, one no list names); afterwards exactly those that
// were enabled are enabled again.
struct ModalSeen {
  std::vector<gwWindow*> windows;
  std::vector<bool> enabled;  // while the chooser was up
  bool chooserEnabled = false;
};
ModalSeen gModalSeen;

TEST_F(Chooser, RunDisablesEveryOtherWindowAndEnablesThoseItDisabled) {
  gwWindow* top = gwWindowCreate(60, 60, 200, 100, nullptr, nullptr, 0);
  gwWindow* owned = gwWindowCreate(90, 90, 200, 100, owner, nullptr, 0);
  gwWindow* off = gwWindowCreate(120, 120, 200, 100, owner, nullptr, 0);
  ASSERT_TRUE(top && owned && off && top->hwnd && owned->hwnd && off->hwnd);
  platEnableWindow(off->hwnd, false);  // as a hidden sender or identifiers window is
  gModalSeen = ModalSeen{{owner, top, owned, off}, {}, false};
  constexpr uintptr_t kLook = kGwTimerWindowFirst + 3;
  owner->onTimer = [](gwWindow* timed, uintptr_t id) {
    if (id != kLook) return;
    platKillTimer(timed->hwnd, kLook);
    for (gwWindow* x : gModalSeen.windows) gModalSeen.enabled.push_back(platIsWindowEnabled(x->hwnd));
    gwWindow* c = FileChooserWindow(gMonitorWindows.chooser);
    gModalSeen.chooserEnabled = c && platIsWindowEnabled(c->hwnd);
    if (c) platPostMessage(c->hwnd, WM_CLOSE, 0, 0);
  };
  platSetTimer(owner->hwnd, kLook, 50);
  EXPECT_EQ(FileChooserRun({owner, "Open script file", CHOOSER_OPEN}, buffer), 0);
  owner->onTimer = nullptr;
  EXPECT_EQ(gModalSeen.enabled, (std::vector<bool>{false, false, false, false}));
  EXPECT_TRUE(gModalSeen.chooserEnabled);
  EXPECT_TRUE(platIsWindowEnabled(owner->hwnd));
  EXPECT_TRUE(platIsWindowEnabled(top->hwnd));
  EXPECT_TRUE(platIsWindowEnabled(owned->hwnd));
  EXPECT_FALSE(platIsWindowEnabled(off->hwnd));
  gwWindowFree(off);
  gwWindowFree(owned);
  gwWindowFree(top);
}

TEST_F(Chooser, TypedNameWithEnterIsChosenWithTheDefaultExtension) {
  Open(CHOOSER_SAVE, "start.s");
  // The start name is selected in the field: what is typed replaces it.
  Type("new");
  Key(VK_RETURN);
  ExpectChosen(dir + "/new.s");
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(Chooser, EscapeCancelsAndLeavesTheBufferAsItWas) {
  Open(CHOOSER_SAVE, "x.s");
  Key(VK_ESCAPE);
  ASSERT_TRUE(FileChooserAnswered(chooser));
  EXPECT_EQ(Close(), 0);
  EXPECT_STREQ(buffer, "unchanged");
  EXPECT_EQ(Cwd(), dir);
}

TEST_F(Chooser, DoubleClickEntersAFolderAndAChosenFileMovesTheCurrentDirectory) {
  Open(CHOOSER_OPEN);
  DoubleClick(Row("sub/"));
  EXPECT_EQ(Folder(), dir + "/sub");
  EXPECT_FALSE(FileChooserAnswered(chooser));
  Click(Row("inner.s"));
  EXPECT_EQ(Text(Field()), "inner.s");
  Key(VK_RETURN);
  ExpectChosen(dir + "/sub/inner.s");
  EXPECT_EQ(Cwd(), dir + "/sub");
}

TEST_F(Chooser, TypedFolderIsEnteredAndDoubleClickOnAFileChoosesIt) {
  Open(CHOOSER_OPEN);
  Enter("sub");
  EXPECT_EQ(Folder(), dir + "/sub");
  EXPECT_EQ(Text(Field()), "");
  DoubleClick(Row(".."));
  EXPECT_EQ(Folder(), dir);
  DoubleClick(Row("two.s"));
  ExpectChosen(dir + "/two.s");
}

TEST_F(Chooser, NameTheToolkitCannotDrawIsChosenWithItsBytes) {
  Open(CHOOSER_OPEN);
  Click(Row("?.s"));
  Key(VK_RETURN);
  ExpectChosen(dir + "/\xe6\x97\xa5.s");
}

TEST_F(Chooser, ReplacingIsAskedFirstAndReadOnlyFilesAreRefused) {
  Open(CHOOSER_SAVE);
  ASSERT_EQ(chmod((dir + "/two.s").c_str(), 0444), 0);
  Enter("two");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], dir + "/two.s\nThis file is set to read-only.\nTry again with a different file name.");
  EXPECT_FALSE(FileChooserAnswered(chooser));
  gBoxes.clear();
  gAnswer = IDNO;
  Enter("one");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], dir + "/one.s already exists.\nDo you want to replace it?");
  EXPECT_FALSE(FileChooserAnswered(chooser));
  gAnswer = IDYES;
  Key(VK_RETURN);
  ExpectChosen(dir + "/one.s");
}

TEST_F(Chooser, RefusalsKeepTheChooserOpen) {
  // Links that lead back to themselves: one on its own name, two on each other.
  ASSERT_EQ(symlink("self", (dir + "/self").c_str()), 0);
  ASSERT_EQ(symlink("b.s", (dir + "/a.s").c_str()), 0);
  ASSERT_EQ(symlink("a.s", (dir + "/b.s").c_str()), 0);
  Open(CHOOSER_OPEN);
  const std::string tooLong(NAME_MAX - 1, 'n');  // with ".s" one byte more than a name may have
  const std::string tooDeep(kChooserPathMax - 2, 'd');  // with "/" and ".s" one byte too many
  const struct {
    std::string typed, message;
  } cases[] = {
      {"missing", dir + "/missing.s\nFile not found.\nCheck the file name and try again."},
      {"nofolder/x", dir + "/nofolder\nThe folder does not exist.\nCheck the name and try again."},
      {"self", dir + "/self\n" + strerror(ELOOP) + "."},
      {"a.s", dir + "/a.s\n" + strerror(ELOOP) + "."},
      {tooLong, dir + "/" + tooLong + ".s\n" + strerror(ENAMETOOLONG) + "."},
      {"/" + tooDeep, "/" + tooDeep + ".s\nThe name is too long: a path has at most 4095 characters."},
  };
  for (const auto& c : cases) {
    gBoxes.clear();
    gwWgtSetText(Field(), c.typed.c_str());
    Key(VK_RETURN);
    ASSERT_EQ(gBoxes.size(), 1u) << c.typed;
    EXPECT_EQ(gBoxes[0], c.message);
    EXPECT_FALSE(FileChooserAnswered(chooser));
  }
  EXPECT_EQ(gOwnerInput, 0) << "the chooser takes no input while a box is up";
  EXPECT_TRUE(platIsWindowEnabled(w->hwnd));
  EXPECT_EQ(Cwd(), dir);
}

// The system's limits hold, not shorter ones: a name of 255 bytes in a folder whose path is
// longer than 259 characters is chosen as it is.
TEST_F(Chooser, LongestNameInADeepFolderIsChosen) {
  std::string folder = dir;
  for (char c : {'a', 'b'}) {
    folder += "/" + std::string(200, c);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  }
  const std::string path = folder + "/" + std::string(NAME_MAX - 2, 'n') + ".s";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  Open(CHOOSER_OPEN);
  gBoxes.clear();
  gwWgtSetText(Field(), path.c_str());
  Key(VK_RETURN);
  EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
  ExpectChosen(path);
  EXPECT_EQ(Cwd(), folder);
}

TEST_F(Chooser, KeysAndWheelMoveThroughALongList) {
  for (int i = 0; i < 20; ++i) Touch("f" + std::to_string(100 + i) + ".s");
  Open(CHOOSER_OPEN);
  gwWgt* scroll = Find(18, "*");
  EXPECT_EQ(Text(scroll), "entries 1-14 of 25");
  // The name field starts edited and keeps Home and End; a click in the list leaves it.
  Click(Row(".."));
  Key(VK_END);
  EXPECT_EQ(Text(scroll), "entries 12-25 of 25");
  EXPECT_EQ(Text(Field()), "?.s");
  Key(VK_HOME);
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(Text(scroll), "entries 1-14 of 25");
  EXPECT_EQ(Text(Field()), "f100.s");
  Key(VK_NEXT);
  EXPECT_EQ(Text(Field()), "f113.s");
  const int before = std::stoi(Text(scroll).substr(8));
  gwWgt* row = Row("f100.s");
  ASSERT_NE(row, nullptr);
  // The pointer rests over the row: the hover poll makes it the wheel's target.
  int x = Cx(row), y = Cy(row);
  platClientToScreen(w->hwnd, &x, &y);
  gwtest::FakeInput::cursorX = x;
  gwtest::FakeInput::cursorY = y;
  Tick(kGwTimerPoll);
  ASSERT_EQ(gwHotWidget(), row);
  platSendMessage(w->hwnd, WM_MOUSEWHEEL, static_cast<uintptr_t>(-kWheelDelta & 0xFFFF) << 16, 0);
  EXPECT_EQ(std::stoi(Text(scroll).substr(8)), before + 3);
  // A press at the end of the scroll bar's track brings the thumb and the last entries there,
  // a drag to its top the first ones.
  const int bottom = static_cast<int>(scroll->y + scroll->height - 2);
  Down(Cx(scroll), bottom);
  Move(Cx(scroll), bottom);
  EXPECT_EQ(Text(scroll), "entries 12-25 of 25");
  Move(Cx(scroll), static_cast<int>(scroll->y));
  Up(Cx(scroll), static_cast<int>(scroll->y));
  EXPECT_EQ(Text(scroll), "entries 1-14 of 25");
}

}  // namespace

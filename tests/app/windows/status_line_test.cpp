// StatusSet on a real status line under Xvfb: which repeats of a status are shown again.
#include "app/windows/status_line.h"

#include <string>

#include "tests/gw/gui/input_fixture.h"

namespace {

struct StatusLine : gwtest::InputWindow {
  char buffer[kTextBufferSize] = {};
  char* savedBuffer = nullptr;
  MonitorStatus record{STATUS_NONE, nullptr};

  void SetUp() override {
    InputWindow::SetUp();
    savedBuffer = gMonitorApp.statusBuffer;
    gMonitorApp.statusBuffer = buffer;
    record.line = Add(Desc(4, "Ready..."));
  }
  void TearDown() override {
    gMonitorApp.statusBuffer = savedBuffer;
    InputWindow::TearDown();
  }
  std::string Shown() { return Text(record.line); }
};

// The same failure again stays as it is; the same code with another detail (a second file that
// fails for another reason) replaces it; a code without a detail shows once until another came.
TEST_F(StatusLine, ACodeIsShownAgainOnlyWithAnotherDetail) {
  const struct {
    int code;
    const char* detail;
    const char* shown;
  } steps[] = {
      {STATUS_CANT_READ, "a.txt: line 2: identifier above 7FF", "Can`t read a.txt: line 2: identifier above 7FF..."},
      {STATUS_CANT_READ, "b.txt: line 5: unexpected text", "Can`t read b.txt: line 5: unexpected text..."},
      {STATUS_CANT_READ, "b.txt: line 5: unexpected text", "Can`t read b.txt: line 5: unexpected text..."},
      {STATUS_CANT_READ, nullptr, "Can`t read..."},
      {STATUS_READY, nullptr, "Ready..."},
      {STATUS_DETAIL_ONLY, "frames/s 10", "frames/s 10..."},
      {STATUS_READY, nullptr, "Ready..."},
      {STATUS_CANT_SET, "port", "Can`t set port..."},
      {STATUS_CANT_SET, "port", "Can`t set port..."},
  };
  for (const auto& s : steps) {
    StatusSet(s.code, s.detail, STATUS_QUEUE, &record);
    EXPECT_EQ(Shown(), s.shown) << s.code << " " << (s.detail ? s.detail : "(none)");
  }
  // A repeat that is not shown leaves the line's text alone, even when something else wrote it.
  gwWgtSetText(record.line, "written by another");
  StatusSet(STATUS_CANT_SET, "port", STATUS_QUEUE, &record);
  EXPECT_EQ(Shown(), "written by another");
  StatusSet(STATUS_CANT_SET, "other", STATUS_QUEUE, &record);
  EXPECT_EQ(Shown(), "Can`t set other...");
}

}  // namespace

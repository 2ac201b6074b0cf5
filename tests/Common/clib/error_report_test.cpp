// Error reports, the log sink, ClibInit and the message hooks.

#include <gtest/gtest.h>
#include <errno.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"
#include "tests/Common/clib/log_capture.h"

namespace {

// Checks what reaches the log and what the user is told when errors are reported, when the log
// fails and when the library refuses to start. Log lines go to a capture and message boxes to a
// recording hook, and the fixture resets the library before and after each test. The usual path is
// ClibInit with an opener, then lines or reports, then LogMessage(nullptr), which ends the run and
// shows one message if an error was reported. Openers and hooks are plain functions, so what they
// record is kept in globals.
FILE* MemoryLogOpener() { return log_capture::Open(); }
// Returns null without counting, so if the library took this opener by mistake, the open count
// would stay at 0 and no line would arrive.
FILE* OtherOpener() { return nullptr; }
FILE* FailingOpener() {
  ++log_capture::openCount;
  return nullptr;
}

// The texts are copied, so a record stays valid after the hook returns. hasCaption keeps a null
// caption apart from an empty one, which look the same once copied.
struct HookCall {
  void* owner;
  std::string text;
  std::string caption;
  bool hasCaption;
  unsigned type;
};
std::vector<HookCall> gHookCalls;

int RecordingHook(void* owner, const char* text, const char* caption, unsigned type) {
  gHookCalls.push_back({owner, text ? text : "", caption ? caption : "", caption != nullptr, type});
  return IDOK;
}

std::vector<std::string> LogLines() { return log_capture::Lines(); }

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClibTestReset();
    log_capture::Clear();
    gHookCalls.clear();
    // Set after the reset, which would otherwise drop it.
    ClibSetMessageHook(RecordingHook);
  }
  void TearDown() override {
    ClibTestReset();
    log_capture::Clear();
  }
};

TEST_F(ErrorReportTest, ReportTextsByCode) {
  struct Case {
    const char* where;
    int code;
    const char* line;
  };
  // Codes without a text of their own, here -1, 0 and -10, fall back to "error", and a null place
  // leaves the name before the brackets empty.
  const Case cases[] = {
      {"_tWinMain", CLIB_ERR_EXCEPTION, "@ _tWinMain(): expection"},
      {"__xstrAlloc", CLIB_ERR_ALLOC, "@ __xstrAlloc(): can`t alloc memory"},
      {"x", CLIB_ERR_FATAL, "@ x(): fatal error"},
      {"x", CLIB_ERR_UNKNOWN_TYPE, "@ x(): unknow type"},
      {"x", CLIB_ERR_MEMORY_LEAK, "@ x(): memory leak"},
      {"x", CLIB_ERR_NO_DATA_ACCESS, "@ x(): there is no data access"},
      {"x", CLIB_ERR_LARGE_SIZE, "@ x(): large size"},
      {"calc", -1, "@ calc(): error"},
      {"calc", 0, "@ calc(): error"},
      {"calc", -10, "@ calc(): error"},
      {nullptr, CLIB_ERR_ALLOC, "@ (): can`t alloc memory"},
  };
  ASSERT_EQ(ClibInit(MemoryLogOpener), 0);
  for (const Case& c : cases) ReportError(c.where, c.code);
  std::vector<std::string> lines = LogLines();
  // The loop below uses the line count as an index into cases, so a differing count has to end the
  // test here.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
}

TEST_F(ErrorReportTest, BudgetMarksTheHundredthAndStopsAfterTheHundredAndFirst) {
  ASSERT_EQ(ClibInit(MemoryLogOpener), 0);
  // Each report carries its own number as its place, which shows exactly which ones were written:
  // index 98 holds report 99, and reports 102 to 150 leave nothing.
  for (int i = 1; i <= 150; ++i) ReportError(std::to_string(i).c_str(), CLIB_ERR_FATAL);
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[98], "@ 99(): fatal error");
  EXPECT_EQ(lines[99], "@! 100(): fatal error");
  EXPECT_EQ(lines[100], "@ 101(): fatal error");
}

TEST_F(ErrorReportTest, LinesWithoutOpenerAreDroppedButStillCountAsErrors) {
  LogMessage("lost %d", 1);
  ReportError("early", CLIB_ERR_FATAL);
  // This close must not use up the count of the early report, since its message is still due at
  // the close further down.
  LogMessage(nullptr);
  EXPECT_TRUE(gHookCalls.empty()) << "closing without an opener shows nothing";
  ASSERT_EQ(ClibInit(MemoryLogOpener), 0);
  EXPECT_EQ(log_capture::openCount, 0) << "the log opens with its first line, not at start";
  LogMessage("kept");
  EXPECT_EQ(LogLines(), std::vector<std::string>{"kept"});
  LogMessage(nullptr);
  ASSERT_EQ(gHookCalls.size(), 1u) << "the early report still counts at the end of the run";
}

TEST_F(ErrorReportTest, EndOfRunMessageOnlyAfterAnErrorReport) {
  ASSERT_EQ(ClibInit(MemoryLogOpener), 0);
  LogMessage("line %s %d", "one", 1);
  LogMessage(nullptr);
  EXPECT_TRUE(gHookCalls.empty());

  // A report made after one close counts towards the next close, which then shows the message.
  ReportError("calc", -1);
  LogMessage(nullptr);
  ASSERT_EQ(gHookCalls.size(), 1u);
  EXPECT_EQ(gHookCalls[0].owner, nullptr);
  EXPECT_EQ(gHookCalls[0].text, "accepted of errors in the application: please check log file...");
  EXPECT_FALSE(gHookCalls[0].hasCaption);
  EXPECT_EQ(gHookCalls[0].type, 0u);
}

TEST_F(ErrorReportTest, FailingOpenerIsRetriedWithTheNextLine) {
  ASSERT_EQ(ClibInit(FailingOpener), 0);
  LogMessage("a");
  LogMessage("b");
  // One attempt for each line: a failed opening is not final, so the log can still start later in
  // the run.
  EXPECT_EQ(log_capture::openCount, 2);
}

// An opener that logs (a failed lookup while it builds the file name) must not recurse.
TEST_F(ErrorReportTest, LineLoggedByTheOpenerIsDropped) {
  ASSERT_EQ(ClibInit([]() -> FILE* {
              // This report is made while the line "first" is opening the log. If it tried to open
              // the log as well, it would call this opener again without end.
              ReportError("syspath", CLIB_ERR_FATAL);
              return MemoryLogOpener();
            }),
            0);
  LogMessage("first");
  EXPECT_EQ(log_capture::openCount, 1);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"first"});
}

// A log that cannot be opened, or that stops taking lines (a full disk), is told once a run:
// through the program's hook, else on standard error.
std::vector<int> gLogFailures;
void RecordLogFailure(int error) { gLogFailures.push_back(error); }

TEST_F(ErrorReportTest, LogFailureIsToldOnce) {
  // FailingOpener returns null without setting errno, and the failure is then told as EIO.
  // /dev/full can be opened but refuses the data with ENOSPC, so those rows fail only when a line
  // is written out.
  struct Case {
    const char* name;
    ClibSinkOpener opener;
    bool hooked;
    int error;
    const char* stderrText;
  } const cases[] = {
      {"not opened", FailingOpener, true, EIO, ""},
      {"disk full", [] { return fopen("/dev/full", "w"); }, true, ENOSPC, ""},
      {"disk full, no hook", [] { return fopen("/dev/full", "w"); }, false, 0,
       "The log can`t be written: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failure is told once a run, so each row needs a run of its own.
    ClibTestReset();
    gLogFailures.clear();
    if (c.hooked) ClibSetLogFailureHook(RecordLogFailure);
    ASSERT_EQ(ClibInit(c.opener), 0);
    testing::internal::CaptureStderr();
    // Three lines fail in a row, so a notice given for each line would show up three times.
    for (int i = 0; i < 3; ++i) LogMessage("line %d", i);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(gLogFailures, c.hooked ? std::vector<int>{c.error} : std::vector<int>{});
  }
}

TEST_F(ErrorReportTest, LinesOfSeveralThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  ASSERT_EQ(ClibInit(MemoryLogOpener), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogMessage("thread %d line %d: %s", t, i, "0123456789");
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> lines = LogLines();
  // All 2000 lines must arrive: the limit of 101 holds for error reports and not for plain lines.
  ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
  // Holds the number expected next from each thread. Lines of different threads may mix in any
  // order, but those of one thread must count up from 0.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    int t = -1, i = -1;
    char tail[16] = {};
    // A line torn by another thread would not give all three fields or would spoil the tail. The
    // width of 15 leaves room for the terminator in tail.
    ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d: %15s", &t, &i, tail), 3) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++) << "each thread's lines in order";
    EXPECT_STREQ(tail, "0123456789");
  }
}

TEST_F(ErrorReportTest, FirstOpenerStaysInForce) {
  ASSERT_EQ(ClibInit(MemoryLogOpener), 0);
  // A later opener is ignored without an error, and a later null does not take the first one away.
  ASSERT_EQ(ClibInit(OtherOpener), 0);
  ASSERT_EQ(ClibInit(nullptr), 0);
  LogMessage("to the first");
  EXPECT_EQ(log_capture::openCount, 1);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"to the first"});
}

// Starting with null does not fix the choice: the first opener that is not null is the one that
// counts.
TEST_F(ErrorReportTest, InitWithoutOpenerTakesOneLater) {
  ASSERT_EQ(ClibInit(nullptr), 0);
  ASSERT_EQ(ClibInit(MemoryLogOpener), 0);
  LogMessage("x");
  EXPECT_EQ(log_capture::openCount, 1);
}

TEST_F(ErrorReportTest, WrongBuildFlavourRefusesWithOneMessage) {
  struct Case {
    uint32_t flavour;
    const char* text;
  };
  const Case cases[] = {
      {0x60000000u, "error clib version gen (debug/realise)"},
      {0xE0000000u, "error clib version gen (debug/realise)"},
      {0x00000000u, "error clib version gen (multithrd/not-multithrd)"},
      {0xA0000000u, "error clib version gen (unicode/non-unicode)"},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh library, with the hook and the flavour set after the reset and before
    // ClibInit, which checks the flavour.
    ClibTestReset();
    gHookCalls.clear();
    log_capture::openCount = 0;
    ClibSetMessageHook(RecordingHook);
    ClibTestSetBuildFlavour(c.flavour);
    EXPECT_EQ(ClibInit(MemoryLogOpener), 1) << c.text;
    ASSERT_EQ(gHookCalls.size(), 1u) << c.text;
    EXPECT_EQ(gHookCalls[0].text, c.text);
    EXPECT_EQ(gHookCalls[0].caption, "Common/clib/common_lib");
    EXPECT_EQ(gHookCalls[0].type, 0u);
    LogMessage("not logged");
    EXPECT_EQ(log_capture::openCount, 0) << "a refused start keeps no opener";
  }
}

// The library's own hook goes to the system box with the question icon and foreground flag.
TEST_F(ErrorReportTest, LibraryHookAddsIconAndForeground) {
  // A lambda without captures can be passed as a plain function pointer, and static locals are
  // still within its reach.
  static unsigned seenType;
  static std::string seenText;
  ClibSetSystemMessageBox([](void*, const char* text, const char*, unsigned type) -> int {
    seenType = type;
    seenText = text;
    return IDCANCEL;
  });
  ClibSetMessageHook(nullptr);  // back to the library's own hook
  ClibTestSetBuildFlavour(0);
  EXPECT_EQ(ClibInit(nullptr), 1);
  // ClibInit itself passes type 0, as the test above shows, so both flags are added by the
  // library's own hook. The IDCANCEL answer does not change the refusal.
  EXPECT_EQ(seenType, unsigned(MB_ICONQUESTION | MB_SETFOREGROUND));
  EXPECT_EQ(seenText, "error clib version gen (multithrd/not-multithrd)");
}

TEST_F(ErrorReportTest, DefaultSystemBoxAnswersWithTheFirstButton) {
  struct Case {
    unsigned type;
    int answer;
  };
  // Only the kind of buttons decides the answer, so the first button of MB_YESNO gives IDYES
  // whatever icon or foreground flag comes with it.
  const Case cases[] = {{MB_OK, IDOK},
                        {MB_OKCANCEL | MB_ICONWARNING, IDOK},
                        {MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND, IDYES}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ClibSystemMessageBox(nullptr, "text", "caption", c.type), c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
  }
  testing::internal::CaptureStderr();
  // Without a caption the colon goes too, and the line is the text alone.
  ClibSystemMessageBox(nullptr, "only text", nullptr, MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "only text\n");
}

}  // namespace

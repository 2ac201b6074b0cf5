// error_report.cpp - the log sink, error reports, the library's message hook and ClibInit.
//
// The log stream is opened lazily through the program's sink opener and flushed after every
// line. One lock is held while a line is written, so lines of the receive, send and main threads
// never interleave. The report budget and the errors-reported flag are atomics for the same
// reason. Not provided: log rotation or size limits (the program rewrites its log every run).

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "Common/clib/clib_sys.h"
#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"

namespace {

// Bits of the build flavour: what this library was built as, and what the program needs.
constexpr uint32_t kFlavourWide = 0x80000000u;
constexpr uint32_t kFlavourDebug = 0x40000000u;
constexpr uint32_t kFlavourMultithreaded = 0x20000000u;
constexpr uint32_t kLibraryFlavour = kFlavourMultithreaded;

constexpr int32_t kReportBudget = 100;
constexpr const char* kLibraryPath = "Common/clib/common_lib";
constexpr const char* kErrorsAtExitText =
    "accepted of errors in the application: please check log file...";

struct ErrorText {
  int code;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {CLIB_ERR_ALLOC, "can`t alloc memory"}, {CLIB_ERR_FATAL, "fatal error"},
    {CLIB_ERR_EXCEPTION, "expection"},      {CLIB_ERR_UNKNOWN_TYPE, "unknow type"},
    {CLIB_ERR_MEMORY_LEAK, "memory leak"},  {CLIB_ERR_NO_DATA_ACCESS, "there is no data access"},
    {CLIB_ERR_LARGE_SIZE, "large size"},
};
constexpr const char* kOtherErrorText = "error";

struct FlavourCheck {
  uint32_t bit;
  uint32_t wanted;  // the bit's value the program needs
  const char* text;
};
constexpr FlavourCheck kFlavourChecks[] = {
    {kFlavourDebug, 0, "error clib version gen (debug/realise)"},
    {kFlavourMultithreaded, kFlavourMultithreaded,
     "error clib version gen (multithrd/not-multithrd)"},
    {kFlavourWide, 0, "error clib version gen (unicode/non-unicode)"},
};

int LibraryMessageHook(void* owner, const char* text, const char* caption, unsigned type) {
  return ClibSystemMessageBox(owner, text, caption, type | MB_ICONQUESTION | MB_SETFOREGROUND);
}

// The log sink. The lock is recursive because the opener may itself log (for example a failed
// module-name lookup); such a nested line is dropped instead of opening the log twice.
struct LogSink {
  std::recursive_mutex lock;
  ClibSinkOpener opener = nullptr;
  FILE* stream = nullptr;
  bool opening = false;
  bool initialised = false;
  bool failed = false;  // the failure to open or write was told
};

// Made on first use and never destroyed: other files may log from their static constructors
// and destructors.
LogSink& Sink() {
  static LogSink* const sink = new LogSink;
  return *sink;
}

std::atomic<int32_t> gBudget{kReportBudget};
std::atomic<int> gErrorsReported{0};
std::atomic<ClibMessageHook> gHook{LibraryMessageHook};
std::atomic<ClibLogFailureHook> gFailureHook{nullptr};
uint32_t gFlavour = kLibraryFlavour;

ClibMessageHook CurrentHook() { return gHook.load(); }

// Opens the stream on first use; false when there is none. The caller holds the sink's lock.
bool SinkReady() {
  LogSink& sink = Sink();
  if (sink.stream) return true;
  if (sink.opening) return false;
  sink.opening = true;
  try {
    sink.stream = sink.opener();
  } catch (...) {
    sink.stream = nullptr;
  }
  sink.opening = false;
  return sink.stream != nullptr;
}

// A log that cannot be opened or written loses every line after it: that is told once, through
// the program's hook, else on standard error. The caller holds the sink's lock.
void SinkFailed(int error) {
  LogSink& sink = Sink();
  if (sink.failed) return;
  sink.failed = true;
  if (ClibLogFailureHook hook = gFailureHook.load()) hook(error);
  else fprintf(stderr, "The log can`t be written: %s\n", strerror(error));
}

// Takes one report from the budget; false when the budget is used up.
bool TakeFromBudget(int32_t* left) {
  int32_t budget = gBudget.load();
  do {
    if (budget < 0) return false;
  } while (!gBudget.compare_exchange_weak(budget, budget - 1));
  *left = budget - 1;
  return true;
}

}  // namespace

int ClibInit(ClibSinkOpener opener) {
  LogSink& sink = Sink();
  std::unique_lock guard(sink.lock);
  if (sink.initialised && (!opener || sink.opener)) return 0;
  for (const FlavourCheck& check : kFlavourChecks) {
    if ((gFlavour & check.bit) != check.wanted) {
      guard.unlock();  // a message box waits for the user; logging must go on meanwhile
      CurrentHook()(nullptr, check.text, kLibraryPath, 0);
      return 1;
    }
  }
  if (!sink.opener && opener) sink.opener = opener;
  sink.initialised = true;
  return 0;
}

void ClibSetMessageHook(ClibMessageHook hook) { gHook.store(hook ? hook : LibraryMessageHook); }

void ClibSetLogFailureHook(ClibLogFailureHook hook) { gFailureHook.store(hook); }

void LogMessage(const char* format, ...) {
  LogSink& sink = Sink();
  bool tellErrors = false;
  {
    std::lock_guard guard(sink.lock);
    if (!sink.opener) return;
    if (format) {
      errno = 0;
      if (!SinkReady()) {
        SinkFailed(errno ? errno : EIO);
        return;
      }
      va_list args;
      va_start(args, format);
      vfprintf(sink.stream, format, args);
      va_end(args);
      fputc('\n', sink.stream);
      if (fflush(sink.stream) != 0 || ferror(sink.stream)) SinkFailed(errno ? errno : EIO);
      return;
    }
    if (sink.stream) {
      fclose(sink.stream);
      sink.stream = nullptr;
    }
    tellErrors = gErrorsReported.load() != 0;
  }
  if (tellErrors) CurrentHook()(nullptr, kErrorsAtExitText, nullptr, 0);
}

void ReportError(const char* where, int code) {
  int32_t left;
  if (!TakeFromBudget(&left)) return;
  const char* text = kOtherErrorText;
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) text = entry.text;
  }
  gErrorsReported.store(1);
  try {
    LogMessage(left == 0 ? "@! %s(): %s" : "@ %s(): %s", where ? where : "", text);
  } catch (...) {
    // A failing sink must not turn an error report into a second failure.
  }
}

void ClibTestReset() {
  LogSink& sink = Sink();
  {
    std::lock_guard guard(sink.lock);
    if (sink.stream) fclose(sink.stream);
    sink.stream = nullptr;
    sink.opener = nullptr;
    sink.opening = false;
    sink.initialised = false;
    sink.failed = false;
  }
  gFailureHook.store(nullptr);
  gBudget.store(kReportBudget);
  gErrorsReported.store(0);
  gHook.store(LibraryMessageHook);
  gFlavour = kLibraryFlavour;
  ClibSetSystemMessageBox(nullptr);
  ClibSysRestore();
}

void ClibTestSetBuildFlavour(uint32_t flavour) { gFlavour = flavour; }

// log_file.cpp - the log file's name and opener.
#include "app/core/log_file.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "Common/clib/common_lib.h"
#include "Common/clib/file_helpers.h"
#include "app/core/monitor_app.h"

static const char kFallbackLogName[] = "torvikPCL841.log";
// With the single-instance rule the running instance is always the first.
constexpr int kInstanceCount = 1;

const char* LogFileBaseName() { return ModuleBaseName(gMonitorApp.modulePath, nullptr, kInstanceCount); }

const char* LogFileName() {
  const char* base = LogFileBaseName();
  if (!base) return kFallbackLogName;
  snprintf(gMonitorApp.logName, sizeof gMonitorApp.logName, "%s.log", base);
  return gMonitorApp.logName;
}

FILE* LogFileOpen() { return fopen(LogFileName(), "wt"); }

// ---- Failure -------------------------------------------------------------------------------
// The common library tells once when the log cannot be opened or written; the text goes to
// standard error at once and waits for the window that shows it.

namespace {

char gFailureText[kTextBufferSize];
std::atomic<bool> gFailureNew{false};
std::atomic<void (*)()> gFailureNotify{nullptr};

void LogFileFailed(int error) {
  snprintf(gFailureText, sizeof gFailureText, "Can`t write the log file %s: %s", LogFileName(),
           strerrordesc_np(error));
  fprintf(stderr, "%s\n", gFailureText);
  gFailureNew.store(true);
  if (void (*notify)() = gFailureNotify.load()) notify();
}

}  // namespace

void LogFileFailureHookInstall() { ClibSetLogFailureHook(LogFileFailed); }

void LogFileFailureNotify(void (*notify)()) {
  gFailureNotify.store(notify);
  if (notify && gFailureNew.load()) notify();
}

const char* LogFileFailureTake() { return gFailureNew.exchange(false) ? gFailureText : nullptr; }

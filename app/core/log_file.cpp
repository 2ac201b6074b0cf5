// log_file.cpp - the log file's name and opener.
#include "app/core/log_file.h"

#include <stdio.h>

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

// common_lib.h - the common library: error reporting and the log sink, counted strings and
// memory, file and text helpers, processor identification.
#pragma once

#include <stdio.h>

// ---- Error reporting and log sink ----------------------------------------------------------

using ClibSinkOpener = FILE* (*)();
// owner is the system window that owns the box, or null.
using ClibMessageHook = int (*)(void* owner, const char* text, const char* caption, unsigned type);

enum : int {
  CLIB_ERR_ALLOC = -3,
  CLIB_ERR_FATAL = -4,
  CLIB_ERR_EXCEPTION = -5,
  CLIB_ERR_UNKNOWN_TYPE = -6,
  CLIB_ERR_MEMORY_LEAK = -7,
  CLIB_ERR_NO_DATA_ACCESS = -8,
  CLIB_ERR_LARGE_SIZE = -9,
};

int ClibInit(ClibSinkOpener opener);
void ClibSetMessageHook(ClibMessageHook hook);
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportError(const char* where, int code);

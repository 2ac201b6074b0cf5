// common_lib.h - the common library: error reporting and the log sink, counted strings and
// memory, file and text helpers, processor identification.
//
// This chief header declares error reporting, the log sink and message boxes, and includes the
// headers of the other subjects, so that one include gives the whole library.
#pragma once

#include <stdio.h>

#include "Common/clib/aligned_alloc.h"
#include "Common/clib/cpu.h"
#include "Common/clib/file_helpers.h"
#include "Common/clib/record_tag.h"
#include "Common/clib/text_helpers.h"
#include "Common/clib/time_text.h"
#include "Common/clib/xstr.h"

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
// Told once per run, with the system's error number, when the log cannot be opened or a line
// cannot be written (a full disk); without a hook that goes to standard error. Called on the
// logging thread with the log's lock held: the hook must not log.
using ClibLogFailureHook = void (*)(int error);
void ClibSetLogFailureHook(ClibLogFailureHook hook);

// ---- Message boxes -------------------------------------------------------------------------
// Types and answers keep the values of the original design.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_SETFOREGROUND = 0x10000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shows a system message box through the installed box function. Until the window layer
// installs its dialog, the text goes to standard error and the default answer (the first
// button: OK or Yes) is returned, so a message box never blocks.
int ClibSystemMessageBox(void* owner, const char* text, const char* caption, unsigned type);
void ClibSetSystemMessageBox(ClibMessageHook box);

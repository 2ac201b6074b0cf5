// message_box.cpp - the replaceable system message box.
//
// Until the window layer installs its dialog, a box writes its text to standard error and gives
// the answer of its first button, so that a box never blocks a program without a display.
// Not provided: any drawing; the dialog itself lives in the window layer.

#include <atomic>

#include "Common/clib/common_lib.h"

namespace {

constexpr unsigned kButtonsMask = 0xF;

int StderrMessageBox(void*, const char* text, const char* caption, unsigned type) {
  if (caption && *caption) {
    fprintf(stderr, "%s: %s\n", caption, text ? text : "");
  } else {
    fprintf(stderr, "%s\n", text ? text : "");
  }
  return (type & kButtonsMask) == MB_YESNO ? IDYES : IDOK;
}

std::atomic<ClibMessageHook> gSystemBox{StderrMessageBox};

}  // namespace

int ClibSystemMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  return gSystemBox.load()(owner, text, caption, type);
}

void ClibSetSystemMessageBox(ClibMessageHook box) {
  gSystemBox.store(box ? box : StderrMessageBox);
}

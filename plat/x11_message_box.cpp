// x11_message_box.cpp - the system message box.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Common/clib/common_lib.h"
#include "plat/message_box.h"

// Opens no window and waits for nobody: the text goes to stderr, and MB_YESNO is answered IDYES,
// other types IDOK.
int platMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  static_cast<void>(owner);
  const int answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  return answer;
}

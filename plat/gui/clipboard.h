// clipboard.h - the clipboard of the platform layer: the X11 CLIPBOARD selection, text only.
// Text is code page 1251 in this program and UTF-8 (UTF8_STRING) or ISO 8859-1 (STRING, TEXT)
// on the server. Setting the text makes a hidden window of this process the selection owner,
// which serves TARGETS, UTF8_STRING, STRING and TEXT from the GUI loop; reading asks the owner
// and waits a bounded time for the answer (serving cross-thread sends while it waits).
// Text larger than one request of the server goes in pieces (INCR), served as well as read.
// Leaves out: other formats.
// GUI thread only.
#pragma once

#include <string>

bool platClipboardSetText(const char* text);
// false when nothing could be read within the wait (no owner, no text, timeout).
bool platClipboardGetText(std::string* out);
// Milliseconds platClipboardGetText waits for the owner's answer.
constexpr int kClipboardWaitMs = 1000;

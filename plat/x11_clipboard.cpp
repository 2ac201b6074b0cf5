// x11_clipboard.cpp - the CLIPBOARD selection.
#include "plat/clipboard.h"
#include "plat/x11_internal.h"

// Leaves the selection alone: no event is claimed and both text calls report failure.
bool X11ClipboardEvent(XEvent*) { return false; }
void X11ClipboardReset() {}
bool platClipboardSetText(const char*) { return false; }
bool platClipboardGetText(std::string*) { return false; }

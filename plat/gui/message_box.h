// message_box.h - the system message box: a small modal X11 dialog with the buttons the type
// asks for (MB_OK, MB_OKCANCEL, MB_YESNO; constants in Common/clib/common_lib.h).
//
// Without a display, or when the environment variable TORVIK_MSGBOX is "stderr", the caption
// and text go to standard error and the default answer (the first button: IDOK or IDYES) is
// returned at once, so a message box never blocks a test or a headless run.
// Called on the GUI thread, the dialog keeps serving cross-thread sends while it waits.
// Leaves out: icons (the icon bits only pick nothing), owner windows (the box is centred on
// the screen and kept above others with the transient hint when an owner is given).
#pragma once

int platMessageBox(void* owner, const char* text, const char* caption, unsigned type);

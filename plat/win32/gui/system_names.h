// system_names.h - the window-message vocabulary on Windows (plat/gui/messages.h): the system's
// own names and values from <windows.h>, but for the few that the layer keeps in another form:
// the message box types and answers are the common library's constants (the same values), and
// the standard cursors are plain numbers, as platLoadCursor takes them.
#pragma once

#include <windows.h>

#undef MB_OK
#undef MB_OKCANCEL
#undef MB_YESNO
#undef MB_ICONERROR
#undef MB_ICONQUESTION
#undef MB_ICONWARNING
#undef MB_ICONINFORMATION
#undef MB_SETFOREGROUND
#undef IDOK
#undef IDCANCEL
#undef IDYES
#undef IDNO
#undef IDC_ARROW
#undef IDC_IBEAM
#undef IDC_CROSS
#undef IDC_UPARROW

enum : int { IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_CROSS = 32515, IDC_UPARROW = 32516 };

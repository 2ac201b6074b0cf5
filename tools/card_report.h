// card_report.h - what torvikctl tells the user about the card library beyond the program log:
// why devices did not open.
#pragma once

// Writes to standard error, one line each, the card library's account of every device whose
// latest open failed (ads841OpenFailures; nothing when the library lacks the call).
void CtlReportOpenFailures();

// record_control.h - the main window's REC control (Ctrl+R): the first press asks for a trace
// file through the file chooser and records every frame that view 0's port receives, and
// every frame the sender window's port sends when that is another port (app/can/
// trace_recorder.h); the control shows its recording colour, and the main status line counts
// the frames written. The second press ends the recording and names the count, the file and
// any frames dropped. A write failure ends the recording by itself with the reason.
// GUI thread only.
#pragma once

struct gwWgt;

constexpr char kRecordCaption[] = "REC    Ctrl+R";
constexpr unsigned kRecordHotKey = 0xC0052;       // Ctrl+R
constexpr unsigned kRecordingColor = 0x04181878;  // the control while a recording runs: red
constexpr unsigned kRecordStatusEveryMs = 250;    // the status line's count is renewed this often

// The control's action: starts or ends a recording.
void RecordToggle(gwWgt* widget, void* user);
// Renews the status line's count (at most every kRecordStatusEveryMs) and ends a recording
// whose writing failed; called from the main window's refresh.
void RecordStatusTick();
// Ends a running recording without a status (the program's end).
void RecordEnd();

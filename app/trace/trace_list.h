// trace_list.h - a trace file (trace_format.h) read into a port's send list, so that the
// sender window replays it with its timing and Save As writes it as a script file.
//
// Every classic 11-bit frame becomes an active line with its identifier, RTR bit, length and
// data (a send list holds no other kind: those are skipped and counted); a line's
// delay (the wait after it is sent, in the list's milliseconds) is the gap from its frame to
// the next one. The gaps are rounded on the trace's own time line, so rounding never adds up
// over a long trace; the last line waits 0. The run settings stay as they are.
//
// A file that turns out not to be text (a byte no text file has) loads nothing, as a script
// with a bad character does, and so does a file without a frame the card can carry; the reason
// is left for ScriptFailure. A trace of several channels would merge them onto one port: the
// channel a program's own recording sent on (its Tx frames, trace_reader.h) is taken, and any
// other trace of several channels loads nothing. The file is read as a stream; the list itself
// stops growing at kTraceListLinesMax lines, and the file is read on to count what was cut.
// Problems go to the program log as lines beginning with "$": the reader's messages with line
// numbers, and one line that counts the frames read and those skipped (extended, error, FD).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct SendList;

constexpr uint32_t kTraceListLinesMax = 1000000;

// Results as ScriptRead's (script_file.h): nothing loaded, pending, installed. note gets what
// a loaded list leaves out or took ("" when nothing): the channel taken, the frames skipped,
// bad lines and the cut, parts joined by "; ".
int TraceReadList(const char* path, SendList* list, char* note, size_t noteSize);

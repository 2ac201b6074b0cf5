// trace_format.h - trace files: the frames a port received or sent, as text lines that the
// field's CAN tools exchange, and the writer that puts them into a file.
//
// Two formats, chosen by the file's extension (case ignored), for every kind of frame:
//   .log  one frame a line: "(SSSSSSSSSS.uuuuuu) IFACE FRAME" with the time in seconds and
//         microseconds since the Unix epoch; a frame this program sent ends in " T". IFACE is
//         "portN" for card port N unless the writer is given another name for the port. FRAME:
//           123#1122         11-bit identifier (3 digits), data
//           12345678#1122    29-bit identifier (8 digits)
//           123#R  123#R3    remote frame, with the length asked for when it is above 0
//           123##<F><data>   CAN FD: F is a hex digit of flags, BRS 1, ESI 2, FD 4 (written
//                            always, as candump -L shows the kernel's frames; read or not)
//           2000xxxx#<data>  error frame: its classes with the error flag 0x20000000
//   .asc  a date line (English names, 12-hour clock with milliseconds), "base hex  timestamps
//         absolute", "no internal events logged", then between "Begin TriggerBlock" and "End
//         TriggerBlock" one line a frame: seconds since the date line's time, the channel (the
//         card port number), the identifier ("x" after a 29-bit one), Rx or Tx, "d" with the
//         length code and the data bytes, or "r" with the length asked for; an error frame is
//         "ErrorFrame"; an FD frame "CANFD", the channel, the direction, the identifier, BRS,
//         ESI, the length code, the length, the data and the fields of timing and flags that
//         other tools write after them. A classic length code above 8 (8 bytes) is kept in
//         .asc lines; .log lines carry only the 8 bytes, as python-can reads no code there.
//
// TraceWriter keeps whole lines only: its buffer holds complete lines, and a write that fails
// part way (a full disk) cuts the file back to its last complete line, so that what is on the
// disk always reads as a valid trace. Times in a file never run backwards: a frame stamped
// earlier than the one before it is written with the earlier frame's time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/can/can_frame.h"

// ---- Frames and formats --------------------------------------------------------------------

enum : int { TRACE_FORMAT_NONE = -1, TRACE_FORMAT_LOG = 0, TRACE_FORMAT_ASC = 1 };

// The format of a file by its extension (".log", ".asc"), or TRACE_FORMAT_NONE.
int TraceFormatOfPath(const char* path);
// The format named by a word ("log", "asc"), or TRACE_FORMAT_NONE.
int TraceFormatOfName(const char* word);

// ---- Writer --------------------------------------------------------------------------------

constexpr size_t kTraceBufferSize = 64 * 1024;
constexpr size_t kTraceLineRoom = 512;  // more than any line the writer makes (an .asc FD line of 64 bytes)
constexpr size_t kTraceNameMax = 32;    // interface name, terminator included

// How frames become lines: the format, the .asc start time, the .log name of one port.
struct TraceLineStyle {
  int format;
  uint64_t startUs;    // .asc: the date line's time, whole milliseconds
  uint16_t namedPort;  // the port called `name` in .log lines, when name is set
  char name[kTraceNameMax];
};

// One frame as its line (with '\n'); returns the length (size must be kTraceLineRoom or more).
size_t TraceLineFormat(const TraceLineStyle& style, const CanFrame& frame, char* out, size_t size);
// .log lines name `port` `name` instead of "portN" (cut to kTraceNameMax - 1 characters).
void TraceStyleNamePort(TraceLineStyle* style, uint16_t port, const char* name);

struct TraceWriter {
  int fd;
  TraceLineStyle style;
  bool started;        // the header is written (.asc: at the first frame, whose time starts it)
  uint64_t lastUs;     // time of the last frame taken
  uint64_t framesTaken;    // frames in the buffer or the file
  uint64_t framesWritten;  // frames in the file
  uint64_t committed;      // bytes in the file, all of them complete lines
  int error;           // errno of the failure that ended writing, 0 while all is well
  bool removed;        // the failure: the file lost its name
  bool notRegular;     // the failure: the name is no regular file (not opened)
  size_t used;
  char buffer[kTraceBufferSize];
};

// Creates (or empties) the file, a regular one only (UserFileOpen). 1, or 0 with error set. The
// writer is big: allocate it.
int TraceWriterOpen(TraceWriter* w, const char* path, int format);
// Takes a frame into the buffer, writing the buffer out when it is nearly full. 0 once writing
// has failed (nothing more is taken).
int TraceWriterAdd(TraceWriter* w, const CanFrame& frame);
// Writes out the buffer and checks that the file still has a name. 1, or 0 with error set.
int TraceWriterFlush(TraceWriter* w);
// Ends the trace (.asc footer; a header when no frame came), writes, syncs and closes. 1 when
// everything was written and synced; also after a failure the file is closed.
int TraceWriterClose(TraceWriter* w);
// Why writing ended: "file removed", "not a regular file", or the system's text for error.
const char* TraceWriterErrorText(const TraceWriter* w);

// The file system calls of the writer, replaceable by tests.
struct TraceFileSysCalls {
  long (*write)(int fd, const void* data, size_t size);  // bytes written, -1 with errno
};
extern TraceFileSysCalls traceFileSys;
extern const TraceFileSysCalls kTraceFileSysDefault;  // the real calls
void TraceFileSysRestore();                           // traceFileSys = kTraceFileSysDefault

// trace_format.h - trace files: the frames a port received or sent, as text lines that the
// field's CAN tools exchange, and the writer that puts them into a file.
//
// Two formats, chosen by the file's extension (case ignored):
//   .log  one frame a line: "(SSSSSSSSSS.uuuuuu) IFACE III#DD..." with the time in seconds and
//         microseconds since the Unix epoch; a remote frame is "III#R", or "III#Rn" when it asks
//         for n > 0 bytes; a frame this program sent ends in " T". IFACE is "portN" for card
//         port N unless the writer is given another name for the port.
//   .asc  a date line (English names, 12-hour clock with milliseconds), "base hex  timestamps
//         absolute", "no internal events logged", then between "Begin TriggerBlock" and "End
//         TriggerBlock" one line a frame: seconds since the date line's time, the channel (the
//         card port number), the identifier, Rx or Tx, "d" with the length code and the data
//         bytes, or "r" with the length asked for. A length code above 8 (8 bytes) is kept in
//         .asc lines; .log lines carry only the 8 bytes, as python-can reads no code there.
//
// TraceWriter keeps whole lines only: its buffer holds complete lines, and a write that fails
// part way (a full disk) cuts the file back to its last complete line, so that what is on the
// disk always reads as a valid trace. Times in a file never run backwards: a frame stamped
// earlier than the one before it is written with the earlier frame's time.
//
// Leaves out: extended (29-bit), error and FD frames in trace files (TraceFrame holds classic
// 11-bit ones); TraceLogLineOfFrame writes the .log line of every kind for torvikctl dump.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ads841/ads841_ext.h"

// ---- Frames and formats --------------------------------------------------------------------

enum : uint8_t { TRACE_RX = 0, TRACE_TX = 1 };

struct TraceFrame {
  uint64_t timeUs;  // microseconds since the Unix epoch
  uint16_t id;      // 11-bit identifier
  uint16_t port;    // card port that received or sent it
  uint8_t dir;      // TRACE_RX or TRACE_TX
  uint8_t rtr;
  uint8_t dlen;     // length code 0..15 (above 8: 8 bytes); for a remote frame the length asked for
  uint8_t data[8];  // the bytes of a data frame's length; the rest 0
};

enum : int { TRACE_FORMAT_NONE = -1, TRACE_FORMAT_LOG = 0, TRACE_FORMAT_ASC = 1 };

// The format of a file by its extension (".log", ".asc"), or TRACE_FORMAT_NONE.
int TraceFormatOfPath(const char* path);
// The format named by a word ("log", "asc"), or TRACE_FORMAT_NONE.
int TraceFormatOfName(const char* word);

// The frame as a card message image (10 bytes) and back.
void TraceFrameToImage(const TraceFrame& frame, uint8_t image[10]);
void TraceFrameFromImage(const uint8_t image[10], TraceFrame* frame);

// ---- Writer --------------------------------------------------------------------------------

constexpr size_t kTraceBufferSize = 64 * 1024;
constexpr size_t kTraceLineRoom = 256;  // more than any line the writers make (64 FD bytes: 128 digits)
constexpr size_t kTraceNameMax = 32;    // interface name, terminator included

// How frames become lines: the format, the .asc start time, the .log name of one port.
struct TraceLineStyle {
  int format;
  uint64_t startUs;    // .asc: the date line's time, whole milliseconds
  uint16_t namedPort;  // the port called `name` in .log lines, when name is set
  char name[kTraceNameMax];
};

// One frame as its line (with '\n'); returns the length (size must be kTraceLineRoom or more).
size_t TraceLineFormat(const TraceLineStyle& style, const TraceFrame& frame, char* out, size_t size);
// The .log line of a frame of any kind: a 29-bit identifier as 8 hex digits ("12345678#..."),
// an error frame as its class bits with 0x20000000 ("20000004#..." and its 8 bytes), an FD
// frame as "III##F..." with F the flags digit (4 FD frame, + 1 bit-rate switch, + 2 error-passive
// sender) and up to 64 bytes, a remote frame "III#R" or "III#Rn"; classic frames as TraceLineFormat writes them.
// port is the card port that received (sent: sent) it.
size_t TraceLogLineOfFrame(const TraceLineStyle& style, const Ads841Frame& frame, uint16_t port, bool sent,
                           char* out, size_t size);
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
int TraceWriterAdd(TraceWriter* w, const TraceFrame& frame);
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

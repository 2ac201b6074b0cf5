// trace_reader.h - reads a trace file (trace_format.h) frame by frame, as a stream: memory stays
// the same whatever the file's size.
//
// Both formats: .log lines "(sec.frac) IFACE III#DATA [R|T]" (also "III#R", "III#Rn"); .asc
// files with their header words, trigger blocks, absolute or relative time stamps and hex or
// decimal numbers. Blank lines and .asc comments and events other than CAN frames (statistics,
// "Start of measurement") are passed over; extended (29-bit), error and FD frames are skipped
// and counted; any other line is reported with its number and skipped. A frame stamped
// earlier than the one before it is reported and kept at the earlier frame's time, so the
// frames keep the file's order and the gaps are never negative.
//
// Only regular files are read (a FIFO or a device such as /dev/zero is refused before any
// read), lines longer than kTraceLineMax are reported and skipped, and a byte that belongs in
// no text file (NUL, other control characters) ends the reading with a message.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/send/trace_format.h"

constexpr size_t kTraceLineMax = 512;   // characters of a line before its end
constexpr unsigned kTraceMessagesMax = 20;  // lines reported one by one; the summary counts the rest
constexpr size_t kTraceChunk = 64 * 1024;

struct TraceReader {
  int fd;
  int format;
  const char* path;  // the caller's, for the messages
  void (*message)(void* user, const char* text);
  void* user;
  uint64_t lineNumber;
  uint64_t frames, extended, errorFrames, fdFrames, badLines;
  unsigned reported;
  bool failed;       // reading ended on an error (read failure or a binary byte)
  // .asc state
  int base;          // 16 or 10
  bool relative;     // time stamps relative to the frame before
  uint64_t startUs;  // the date line's time, 0 when it has none
  uint64_t lastUs;   // time of the last frame read
  bool anyFrame;
  size_t have, at;
  char chunk[kTraceChunk];
  char line[kTraceLineMax + 2];
};

enum : int { TRACE_NEXT_END = 0, TRACE_NEXT_FRAME = 1, TRACE_NEXT_FAILED = -1 };

// Opens path; format TRACE_FORMAT_NONE takes it from the extension. message(user, text) gets
// every message (one line, no line end). 1, or 0 after a message. The reader is big: allocate it.
int TraceReaderOpen(TraceReader* r, const char* path, int format, void (*message)(void* user, const char* text),
                    void* user);
// The next frame: TRACE_NEXT_FRAME, TRACE_NEXT_END at the end of the file, TRACE_NEXT_FAILED
// after a message that ends the reading.
int TraceReaderNext(TraceReader* r, TraceFrame* frame);
void TraceReaderClose(TraceReader* r);
// The one-line account of a reading: frames read, frames skipped by kind, lines reported.
void TraceReaderSummary(const TraceReader* r, char* out, size_t size);

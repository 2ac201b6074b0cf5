// trace_reader.h - reads a trace file (trace_format.h) frame by frame, as a stream: memory stays
// the same whatever the file's size.
//
// Both formats, every kind of frame (trace_format.h): .log lines "(sec.frac) IFACE FRAME [R|T]";
// .asc files with their header words, trigger blocks, absolute or relative time stamps and hex
// or decimal numbers, "x" identifiers, ErrorFrame and CANFD lines. Blank lines and .asc comments
// and events other than CAN frames (statistics, "Start of measurement") are passed over, and so
// are transmit requests (.asc "TxRq": the frame itself follows as Tx); frames with a symbolic
// identifier are skipped and counted; any other line is reported with its number and skipped.
// A UTF-8 byte-order mark before the first line is passed over. What a consumer cannot take
// (a send list holds classic frames only) it counts itself (TraceSkips).
//
// Times: .asc time stamps count from the trigger block's date (else the date line's); relative
// ones add up every frame line's delta within a block, the skipped kinds and transmit requests
// included, and start again from the block's date at each "Begin TriggerBlock". A frame
// stamped earlier than the one before it is reported and kept at the earlier frame's time, so
// the frames keep the file's order and the gaps are never negative.
//
// Channels: a frame's channel is its interface (.log) or its channel number (.asc). The reader
// keeps the channels of the frames it returned or passed over (see `channels`); with `only`
// set, frames of other channels are passed over and counted.
//
// A classic frame's length code above 8 is kept in len8Dlc (it carries 8 bytes): .asc "d F" and
// the .log form "III#DDDDDDDDDDDDDDDD_F". An .asc error frame carries no details: id and len 0.
//
// Only regular files are read (a FIFO or a device such as /dev/zero is refused before any
// read), lines longer than kTraceLineMax are reported and skipped, and a byte that belongs in
// no text file (NUL, other control characters) ends the reading with a message.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/trace/trace_format.h"

constexpr size_t kTraceLineMax = 512;   // characters of a line before its end
constexpr unsigned kTraceMessagesMax = 20;  // lines reported one by one; the summary counts the rest
constexpr size_t kTraceChunk = 64 * 1024;
constexpr unsigned kTraceChannelsMax = 16;  // channels told apart; more are only counted
constexpr size_t kTraceFailureMax = 160;

// The channels of a trace's frames, in the order they first appear.
struct TraceChannel {
  char name[kTraceNameMax];
  uint64_t rx, tx;  // frames received and sent on it
};
struct TraceChannels {
  unsigned count;  // told apart, at most kTraceChannelsMax
  bool more;       // frames of further channels were seen
  TraceChannel list[kTraceChannelsMax];
};

struct TraceReader {
  int fd;
  int format;
  const char* path;  // the caller's, for the messages
  void (*message)(void* user, const char* text);
  void* user;
  uint64_t lineNumber;
  uint64_t frames, symbolic, otherChannel, badLines;  // frames: returned, of every kind
  unsigned reported;
  bool failed;       // reading ended on an error (read failure or a binary byte)
  char failure[kTraceFailureMax];  // why opening or reading ended, without the file's name; "" if not
  const char* only;  // the channel to read, or null for every channel
  TraceChannels channels;
  char channel[kTraceNameMax];  // the channel of the line just read
  // .asc state
  int base;          // 16 or 10
  bool relative;     // time stamps relative to the frame line before
  uint64_t startUs;  // the trigger block's (or date line's) time, 0 when it has none
  uint64_t blockUs;  // relative stamps: the sum of the block's deltas so far
  uint64_t lastUs;   // time of the last frame read
  bool anyFrame;
  size_t have, at;
  char chunk[kTraceChunk];
  char line[kTraceLineMax + 2];
};

enum : int { TRACE_NEXT_END = 0, TRACE_NEXT_FRAME = 1, TRACE_NEXT_FAILED = -1 };

// Opens path; format TRACE_FORMAT_NONE takes it from the extension. message(user, text) gets
// every message (one line, no line end). 1, or 0 after a message (and `failure` set). The
// reader is big: allocate it. Set `only` after the open to read one channel.
int TraceReaderOpen(TraceReader* r, const char* path, int format, void (*message)(void* user, const char* text),
                    void* user);
// Reads an open descriptor that the caller chose to read, such as standard input (a pipe):
// named files go through TraceReaderOpen, which takes regular files only. name stands for the
// stream in messages; format must be given. Each read takes the lines that have arrived, so a
// live stream's frames come as they are written. The reader closes fd.
void TraceReaderOpenStream(TraceReader* r, int fd, const char* name, int format,
                           void (*message)(void* user, const char* text), void* user);
// The next frame: TRACE_NEXT_FRAME, TRACE_NEXT_END at the end of the file, TRACE_NEXT_FAILED
// after a message that ends the reading.
int TraceReaderNext(TraceReader* r, CanFrame* frame);
void TraceReaderClose(TraceReader* r);

// Frames a consumer of the reader could not take, by kind (an FD frame counts as FD, whatever
// its identifier).
struct TraceSkips {
  uint64_t extended, error, fd;
};
void TraceSkipsCount(TraceSkips* s, const CanFrame& f);
uint64_t TraceSkipsTotal(const TraceSkips& s);

// The one-line account of a reading: frames read and taken, those the consumer skipped by kind,
// lines reported.
void TraceReaderSummary(const TraceReader* r, const TraceSkips& skipped, char* out, size_t size);

// Reads the whole file for the channels of its frames, without messages. 1, or 0 when the
// file cannot be read (r->failure says why). The reader is left closed.
int TraceReaderScanChannels(TraceReader* r, const char* path, TraceChannels* out);
// "port1, port2" (", ..." when there are more than it tells apart).
void TraceChannelsText(const TraceChannels& c, char* out, size_t size);
// The index of the channel a program's own recording sent on: every Tx frame is on it and it
// holds no received frame, while other channels hold received frames; -1 otherwise.
int TraceChannelsSentOne(const TraceChannels& c);
// The index of the channel named name (an .asc channel number in any form), or -1.
int TraceChannelsFind(const TraceChannels& c, const char* name);

// trace_list.cpp - TraceReadList: a trace file as a send list.
#include "app/trace/trace_list.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "Common/clib/common_lib.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"
#include "app/trace/trace_reader.h"

namespace {

void LogLine(void*, const char* text) { LogMessage("%s", text); }

// Milliseconds from the first frame, rounded.
uint64_t MsFrom(uint64_t firstUs, uint64_t timeUs) { return (timeUs - firstUs + 500) / 1000; }

struct ListRead {
  SendChain chain;
  uint32_t lines;
  uint64_t cutAtLine;  // the file's line where the list ended, 0 when it holds every frame
  int next;            // the reader's last result
  bool allocFailed;
  TraceSkips skipped;  // frames a send list cannot hold (not classic 11-bit ones)
};

// Reads the file (one channel when only is set) into a chain of lines; past kTraceListLinesMax
// the file is read on without keeping lines, so that the counts and channels cover all of it.
ListRead ReadChain(TraceReader* reader, const char* path, const char* only, bool messages) {
  ListRead out{{nullptr, nullptr}, 0, 0, TRACE_NEXT_FAILED, false, {}};
  if (!TraceReaderOpen(reader, path, TRACE_FORMAT_NONE, messages ? LogLine : nullptr, nullptr)) return out;
  reader->only = only;
  uint64_t firstUs = 0, lineMs = 0;
  CanFrame frame;
  while ((out.next = TraceReaderNext(reader, &frame)) == TRACE_NEXT_FRAME) {
    if (!CanFrameIsClassic11(frame)) {
      TraceSkipsCount(&out.skipped, frame);
      continue;
    }
    if (out.cutAtLine || out.allocFailed) continue;
    if (out.lines == kTraceListLinesMax) {
      out.cutAtLine = reader->lineNumber;
      continue;
    }
    const Ads841Frame& f = frame.frame;
    if (!out.chain.tail) firstUs = f.timeUs;
    const uint64_t frameMs = MsFrom(firstUs, f.timeUs);
    if (out.chain.tail) {
      const uint64_t gap = frameMs - lineMs;
      out.chain.tail->delayMs.store(gap > UINT32_MAX ? UINT32_MAX : uint32_t(gap));
    }
    lineMs = frameMs;
    SendItem templ{};
    templ.frame.id = f.id;
    templ.frame.flags = f.flags & ADS841_FRAME_REMOTE;
    // A send list line and its script line carry lengths up to 8: a length code above 8 (8 bytes)
    // becomes 8, as a sent frame's does.
    templ.frame.len = f.len < kSendDataMax ? f.len : uint8_t(kSendDataMax);
    memcpy(templ.frame.data, f.data, kSendDataMax);
    SendItem* item = SendItemCreate(&templ);
    if (!item) {
      ReportError("TraceReadList", CLIB_ERR_ALLOC);
      out.allocFailed = true;
      continue;
    }
    SendChainAppend(&out.chain, item);
    ++out.lines;
  }
  TraceReaderClose(reader);
  return out;
}

// Appends "; " and a formatted part to text.
void Add(char* text, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Add(char* text, size_t size, const char* format, ...) {
  size_t n = strlen(text);
  if (n && n + 2 < size) {
    memcpy(text + n, "; ", 3);
    n += 2;
  }
  if (n >= size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(text + n, size - n, format, args);
  va_end(args);
}

// "10 extended, 2 FD" for the kinds of skipped frames: those the list cannot hold and those the
// reader passed over (symbolic identifiers).
void SkippedKinds(const TraceReader* r, const TraceSkips& s, char* out, size_t size) {
  const struct {
    uint64_t count;
    const char* kind;
  } kinds[] = {{s.extended, "extended"}, {s.error, "error"}, {s.fd, "FD"}, {r->symbolic, "symbolic"}};
  size_t n = 0;
  out[0] = 0;
  for (const auto& k : kinds)
    if (k.count && n < size) {
      const int w = snprintf(out + n, size - n, "%s%llu %s", n ? ", " : "", (unsigned long long)k.count, k.kind);
      if (w > 0) n += size_t(w);
    }
}

}  // namespace

int TraceReadList(const char* path, SendList* list, char* note, size_t noteSize) {
  if (note && noteSize) note[0] = 0;
  std::unique_ptr<TraceReader> reader(new (std::nothrow) TraceReader);
  if (!reader) {
    ReportError("TraceReadList", CLIB_ERR_ALLOC);
    ScriptFailureSet("%s", strerror(ENOMEM));
    return SCRIPT_READ_NOTHING;
  }
  if (!path || !*path) {
    ScriptFailureSet("no file name");
    return SCRIPT_READ_NOTHING;
  }
  ListRead got = ReadChain(reader.get(), path, nullptr, true);
  char channelName[kTraceNameMax] = "";
  const TraceChannels channels = reader->channels;
  if (got.next == TRACE_NEXT_END && (channels.count > 1 || channels.more)) {
    // Frames of several channels would be merged onto one port: a program's own recording
    // gives the channel its sender sent on, any other trace is refused with its channels.
    SendListFreeItems(&got.chain);
    const int sent = TraceChannelsSentOne(channels);
    if (sent < 0) {
      char names[256];
      TraceChannelsText(channels, names, sizeof names);
      ScriptFailureSet("frames of several channels (%s): torvikctl replay --channel sends one", names);
      LogMessage("$trace \"%s\": frames of several channels (%s), none loaded", path, names);
      return SCRIPT_READ_NOTHING;
    }
    snprintf(channelName, sizeof channelName, "%s", channels.list[sent].name);
    got = ReadChain(reader.get(), path, channelName, false);
  }
  char summary[512];
  TraceReaderSummary(reader.get(), got.skipped, summary, sizeof summary);
  LogMessage("%s", summary);
  if (got.cutAtLine)
    LogMessage("$trace \"%s\": the list ends at %u lines, line %llu", path, unsigned(kTraceListLinesMax),
               (unsigned long long)got.cutAtLine);
  // As with a script, a file that turns out not to be text loads nothing.
  if (got.next == TRACE_NEXT_FAILED || got.allocFailed || !got.chain.head) {
    SendListFreeItems(&got.chain);
    char kinds[128];
    SkippedKinds(reader.get(), got.skipped, kinds, sizeof kinds);
    if (got.allocFailed)
      ScriptFailureSet("%s", strerror(ENOMEM));
    else if (got.next == TRACE_NEXT_FAILED)
      ScriptFailureSet("%s", reader->failure);
    else if (kinds[0])
      ScriptFailureSet("no frame the card can carry (skipped %s)", kinds);
    else
      ScriptFailureSet("no frames in it");
    return SCRIPT_READ_NOTHING;
  }
  if (note && noteSize) {
    if (channelName[0]) Add(note, noteSize, "channel %s (the frames sent)", channelName);
    const uint64_t skipped = TraceSkipsTotal(got.skipped) + reader->symbolic;
    char kinds[128];
    SkippedKinds(reader.get(), got.skipped, kinds, sizeof kinds);
    if (skipped)
      Add(note, noteSize, "%llu of %llu frames skipped (%s)", (unsigned long long)skipped,
          (unsigned long long)(reader->frames + reader->symbolic), kinds);
    if (reader->badLines) Add(note, noteSize, "%llu bad lines (see the log)", (unsigned long long)reader->badLines);
    if (got.cutAtLine)
      Add(note, noteSize, "cut at %u of %llu frames (line %llu)", unsigned(kTraceListLinesMax),
          (unsigned long long)(reader->frames - TraceSkipsTotal(got.skipped)), (unsigned long long)got.cutAtLine);
  }
  const int result = ScriptInstallList(list, &got.chain);
  SendListFreeItems(&got.chain);
  return result;
}

// trace_list.cpp - TraceReadList: a trace file as a send list.
#include "app/send/trace_list.h"

#include <memory>

#include "Common/clib/common_lib.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"
#include "app/send/trace_reader.h"

namespace {

// Passed as an argument to "%s", so a percent sign in the text is not taken as a format.
void LogLine(void*, const char* text) { LogMessage("%s", text); }

// Milliseconds from the first frame, rounded.
uint64_t MsFrom(uint64_t firstUs, uint64_t timeUs) { return (timeUs - firstUs + 500) / 1000; }

}  // namespace

int TraceReadList(const char* path, SendList* list) {
  std::unique_ptr<TraceReader> reader(new (std::nothrow) TraceReader);
  if (!reader) {
    ReportError("TraceReadList", CLIB_ERR_ALLOC);
    return SCRIPT_READ_NOTHING;
  }
  if (!path || !*path || !TraceReaderOpen(reader.get(), path, TRACE_FORMAT_NONE, LogLine, nullptr))
    return SCRIPT_READ_NOTHING;
  SendChain chain{nullptr, nullptr};
  uint64_t firstUs = 0, lineMs = 0;
  uint32_t lines = 0;
  bool full = false;
  TraceFrame frame;
  int next;
  while ((next = TraceReaderNext(reader.get(), &frame)) == TRACE_NEXT_FRAME) {
    // Tested after a frame was read, so a file with exactly kTraceListLinesMax frames is not
    // reported as cut.
    if (lines == kTraceListLinesMax) {
      full = true;
      break;
    }
    if (!chain.tail) firstUs = frame.timeUs;
    const uint64_t frameMs = MsFrom(firstUs, frame.timeUs);
    if (chain.tail) {
      // The wait belongs to the line before. Differences of rounded times since the first frame
      // keep rounding errors from adding up: frames at 0, 1400 and 2800 us stand at 0, 1 and 3 ms
      // and give waits of 1 and 2, where rounding each gap alone would give 1 and 1.
      const uint64_t gap = frameMs - lineMs;
      chain.tail->delayMs.store(gap > UINT32_MAX ? UINT32_MAX : uint32_t(gap));
    }
    lineMs = frameMs;
    SendItem templ{};
    // Identifier 0x123 splits into id8 0x24 and id3 3.
    templ.id8 = uint8_t(frame.id >> 3);
    templ.id3 = uint8_t(frame.id & 7);
    templ.rtr = frame.rtr;
    templ.dlen = frame.dlen;
    for (int i = 0; i < kSendDataMax; ++i) templ.data[i] = frame.data[i];
    SendItem* item = SendItemCreate(&templ);
    // `next` still says frame here, so the lines already built are installed.
    if (!item) {
      ReportError("TraceReadList", CLIB_ERR_ALLOC);
      break;
    }
    SendChainAppend(&chain, item);
    ++lines;
  }
  char summary[512];
  TraceReaderSummary(reader.get(), summary, sizeof summary);
  LogMessage("%s", summary);
  if (full) LogMessage("$trace \"%s\": the list ends at %u lines, line %llu", path, unsigned(kTraceListLinesMax),
                       (unsigned long long)reader->lineNumber);
  TraceReaderClose(reader.get());
  // As with a script, a file that turns out not to be text loads nothing.
  if (next == TRACE_NEXT_FAILED || !chain.head) {
    SendListFreeItems(&chain);
    return SCRIPT_READ_NOTHING;
  }
  const int result = ScriptInstallList(list, &chain);
  // Lines the install leaves in `chain` still belong to this function.
  SendListFreeItems(&chain);
  return result;
}

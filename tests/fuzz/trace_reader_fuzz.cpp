// fuzz_trace_reader: any bytes as a trace file, read as .log and as .asc. The reader must
// neither crash nor leak, every frame it returns must be one a frame record can hold, and the
// writer must turn each into a line that fits its room.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/trace/trace_format.h"
#include "app/trace/trace_reader.h"

namespace {

void Check(const CanFrame& c) {
  const Ads841Frame& f = c.frame;
  const bool fd = f.flags & ADS841_FRAME_FD;
  if (f.len > (fd ? ADS841_FRAME_DATA_MAX : 8)) __builtin_trap();
  if (fd && Ads841FdLength(Ads841FdDlc(f.len)) != f.len) __builtin_trap();
  if (f.id > ((f.flags & (ADS841_FRAME_EXTENDED | ADS841_FRAME_ERROR)) ? ADS841_ID_EXTENDED_MAX : ADS841_ID_STANDARD_MAX))
    __builtin_trap();
  for (int format : {TRACE_FORMAT_LOG, TRACE_FORMAT_ASC}) {
    TraceLineStyle style{format, 0, 0, ""};
    char line[kTraceLineRoom];
    const size_t n = TraceLineFormat(style, c, line, sizeof line);
    if (n == 0 || n >= sizeof line - 1 || line[n - 1] != '\n') __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char templ[] = "/tmp/fuzz_traceXXXXXX";
    const char* made = mkdtemp(templ);
    return std::string(made ? made : "/tmp");
  }();
  static std::unique_ptr<TraceReader> reader(new TraceReader);
  for (const char* name : {"/t.log", "/t.asc"}) {
    const std::string path = dir + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    if (!TraceReaderOpen(reader.get(), path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr)) continue;
    CanFrame frame;
    while (TraceReaderNext(reader.get(), &frame) == TRACE_NEXT_FRAME) Check(frame);
    TraceReaderClose(reader.get());
    unlink(path.c_str());
  }
  return 0;
}

// trace_format.cpp - the trace formats and the trace writer.
//
//   Formats    extensions and names
//   Lines      the .log line; the .asc date, header, frame line and footer; the format table
//   Writer     open, take, flush (whole lines, a cut back on failure), close
#include "app/trace/trace_format.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "Common/clib/file_helpers.h"
#include "plat/files.h"

// ==== Formats ===============================================================================

namespace {

struct FormatName {
  const char* word;
  const char* extension;
};
const FormatName kFormatNames[] = {{"log", ".log"}, {"asc", ".asc"}};

}  // namespace

int TraceFormatOfPath(const char* path) {
  const size_t n = path ? strlen(path) : 0;
  for (int f = 0; f < 2; ++f) {
    const size_t e = strlen(kFormatNames[f].extension);
    if (n > e && strcasecmp(path + n - e, kFormatNames[f].extension) == 0) return f;
  }
  return TRACE_FORMAT_NONE;
}

int TraceFormatOfName(const char* word) {
  for (int f = 0; f < 2; ++f)
    if (word && strcmp(word, kFormatNames[f].word) == 0) return f;
  return TRACE_FORMAT_NONE;
}

// ==== Lines =================================================================================

namespace {

constexpr uint64_t kUsPerSecond = 1000000;

// Appends with snprintf and returns the new length; out always has room for a whole line.
size_t Put(char* out, size_t size, size_t at, const char* format, ...) __attribute__((format(printf, 4, 5)));
size_t Put(char* out, size_t size, size_t at, const char* format, ...) {
  if (at >= size) return at;
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(out + at, size - at, format, args);
  va_end(args);
  return n < 0 ? at : (at + size_t(n) < size ? at + size_t(n) : size - 1);
}

constexpr uint32_t kCanErrorFlag = 0x20000000;  // marks an error frame's identifier in .log lines
// The flag digit after "##": BRS, ESI and the FD bit that the kernel sets on every FD frame it
// delivers, so that the line is the one candump -L prints.
constexpr uint8_t kLogFdBrs = 1, kLogFdEsi = 2, kLogFdFdf = 4;

bool Has(const CanFrame& f, uint8_t flag) { return (f.frame.flags & flag) != 0; }

// Data bytes a frame's line carries: up to 8 unless it is an FD frame.
int LineBytes(const CanFrame& f) {
  if (Has(f, ADS841_FRAME_REMOTE)) return 0;
  const int max = Has(f, ADS841_FRAME_FD) ? ADS841_FRAME_DATA_MAX : 8;
  return f.frame.len < max ? f.frame.len : max;
}

size_t LogFrame(const CanFrame& c, char* out, size_t size, size_t n) {
  const Ads841Frame& f = c.frame;
  if (Has(c, ADS841_FRAME_ERROR))
    n = Put(out, size, n, "%08X#", unsigned((f.id & ADS841_ID_EXTENDED_MAX) | kCanErrorFlag));
  else if (Has(c, ADS841_FRAME_EXTENDED))
    n = Put(out, size, n, "%08X#", unsigned(f.id & ADS841_ID_EXTENDED_MAX));
  else
    n = Put(out, size, n, "%03X#", unsigned(f.id & ADS841_ID_STANDARD_MAX));
  if (Has(c, ADS841_FRAME_FD))
    n = Put(out, size, n, "#%X",
            unsigned(kLogFdFdf | (Has(c, ADS841_FRAME_BRS) ? kLogFdBrs : 0) | (Has(c, ADS841_FRAME_ESI) ? kLogFdEsi : 0)));
  else if (Has(c, ADS841_FRAME_REMOTE) && !Has(c, ADS841_FRAME_ERROR))
    return f.len ? Put(out, size, n, "R%u", unsigned(f.len)) : Put(out, size, n, "R");
  // A length code above 8 is left out (the reader takes "_C"): python-can reads no code there.
  for (int i = 0; i < LineBytes(c); ++i) n = Put(out, size, n, "%02X", f.data[i]);
  return n;
}

size_t LogLine(const TraceLineStyle& w, const CanFrame& f, char* out, size_t size) {
  const uint64_t timeUs = f.frame.timeUs;
  size_t n = Put(out, size, 0, "(%010llu.%06llu) ", (unsigned long long)(timeUs / kUsPerSecond),
                 (unsigned long long)(timeUs % kUsPerSecond));
  if (w.name[0] && f.port == w.namedPort)
    n = Put(out, size, n, "%s ", w.name);
  else
    n = Put(out, size, n, "port%u ", unsigned(f.port));
  n = LogFrame(f, out, size, n);
  return Put(out, size, n, f.dir == CAN_DIR_TX ? " T\n" : "\n");
}

// English names whatever the locale: the readers of the format expect them.
const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Tue Dec 15 09:13:04.123 pm 2026": local time, 12-hour clock.
size_t AscDate(uint64_t timeUs, char* out, size_t size, size_t at) {
  const time_t seconds = time_t(timeUs / kUsPerSecond);
  struct tm t;
  platLocalTime(seconds, &t);
  const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  return Put(out, size, at, "%s %s %d %02d:%02d:%02d.%03u %s %d", kDayNames[t.tm_wday % 7], kMonthNames[t.tm_mon % 12],
             t.tm_mday, hour12, t.tm_min, t.tm_sec, unsigned(timeUs % kUsPerSecond / 1000), t.tm_hour < 12 ? "am" : "pm",
             t.tm_year + 1900);
}

size_t AscHeader(const TraceLineStyle& w, char* out, size_t size) {
  size_t n = Put(out, size, 0, "date ");
  n = AscDate(w.startUs, out, size, n);
  n = Put(out, size, n, "\nbase hex  timestamps absolute\nno internal events logged\nBegin TriggerBlock ");
  n = AscDate(w.startUs, out, size, n);
  return Put(out, size, n, "\n");
}

// The .asc flags field of an FD frame line: FD, BRS, ESI as other tools set them.
constexpr unsigned kAscFlagFd = 1u << 12, kAscFlagBrs = 1u << 13, kAscFlagEsi = 1u << 14;

size_t AscLine(const TraceLineStyle& w, const CanFrame& c, char* out, size_t size) {
  const Ads841Frame& f = c.frame;
  const uint64_t offset = f.timeUs > w.startUs ? f.timeUs - w.startUs : 0;
  size_t n = Put(out, size, 0, "%4llu.%06llu ", (unsigned long long)(offset / kUsPerSecond),
                 (unsigned long long)(offset % kUsPerSecond));
  if (Has(c, ADS841_FRAME_ERROR)) return Put(out, size, n, "%u  ErrorFrame\n", unsigned(c.port));
  char id[16];
  if (Has(c, ADS841_FRAME_EXTENDED))
    snprintf(id, sizeof id, "%Xx", unsigned(f.id & ADS841_ID_EXTENDED_MAX));
  else
    snprintf(id, sizeof id, "%X", unsigned(f.id & ADS841_ID_STANDARD_MAX));
  const char* dir = c.dir == CAN_DIR_TX ? "Tx" : "Rx";
  if (Has(c, ADS841_FRAME_FD)) {
    const bool brs = Has(c, ADS841_FRAME_BRS), esi = Has(c, ADS841_FRAME_ESI);
    n = Put(out, size, n, "CANFD %3u %-4s %8s  %32s %u %u %x %2u", unsigned(c.port), dir, id, "", brs ? 1u : 0u,
            esi ? 1u : 0u, unsigned(Ads841FdDlc(f.len)), unsigned(LineBytes(c)));
    for (int i = 0; i < LineBytes(c); ++i) n = Put(out, size, n, " %02X", f.data[i]);
    const unsigned flags = kAscFlagFd | (brs ? kAscFlagBrs : 0) | (esi ? kAscFlagEsi : 0);
    // Duration, bit count, flags, CRC and the bit timings: unknown here but the flags.
    return Put(out, size, n, " %8u %4u %8X %8u %8u %8u %8u %8u\n", 0u, 0u, flags, 0u, 0u, 0u, 0u, 0u);
  }
  const unsigned code = f.len == 8 && f.len8Dlc > 8 ? f.len8Dlc : f.len;
  n = Put(out, size, n, "%u  %-15s %s   %c %X", unsigned(c.port), id, dir, Has(c, ADS841_FRAME_REMOTE) ? 'r' : 'd',
          code & 0x0F);
  for (int i = 0; i < LineBytes(c); ++i) n = Put(out, size, n, " %02X", f.data[i]);
  return Put(out, size, n, "\n");
}

size_t AscFooter(const TraceLineStyle&, char* out, size_t size) { return Put(out, size, 0, "End TriggerBlock\n"); }
size_t NoText(const TraceLineStyle&, char*, size_t) { return 0; }

struct FormatOps {
  size_t (*header)(const TraceLineStyle& style, char* out, size_t size);  // at the first frame (or the close)
  size_t (*line)(const TraceLineStyle& style, const CanFrame& f, char* out, size_t size);
  size_t (*footer)(const TraceLineStyle& style, char* out, size_t size);
};
const FormatOps kFormats[] = {
    {NoText, LogLine, NoText},
    {AscHeader, AscLine, AscFooter},
};

}  // namespace

// ==== Writer ================================================================================

namespace {

long WriteDefault(int fd, const void* data, size_t size) { return long(write(fd, data, size)); }

uint64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return uint64_t(ts.tv_sec) * kUsPerSecond + uint64_t(ts.tv_nsec) / 1000;
}

// Makes room for one more line: writes the buffer when the line might not fit.
bool Room(TraceWriter* w) { return w->used + kTraceLineRoom <= sizeof w->buffer || TraceWriterFlush(w); }

bool Start(TraceWriter* w, uint64_t timeUs) {
  if (w->started) return true;
  if (!Room(w)) return false;
  w->style.startUs = timeUs / 1000 * 1000;
  w->lastUs = timeUs;
  w->started = true;
  w->used += kFormats[w->style.format].header(w->style, w->buffer + w->used, sizeof w->buffer - w->used);
  return true;
}

}  // namespace

const TraceFileSysCalls kTraceFileSysDefault = {.write = WriteDefault};

TraceFileSysCalls traceFileSys = kTraceFileSysDefault;

void TraceFileSysRestore() { traceFileSys = kTraceFileSysDefault; }

int TraceWriterOpen(TraceWriter* w, const char* path, int format) {
  w->fd = -1;
  w->style = TraceLineStyle{format, 0, 0, ""};
  w->started = false;
  w->lastUs = 0;
  w->framesTaken = w->framesWritten = w->committed = 0;
  w->error = 0;
  w->removed = false;
  w->notRegular = false;
  w->used = 0;
  if (format != TRACE_FORMAT_LOG && format != TRACE_FORMAT_ASC) {
    w->error = EINVAL;
    return 0;
  }
  const char* why = nullptr;
  w->fd = UserFileOpen(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, &why);
  if (w->fd < 0) {
    w->error = errno;
    w->notRegular = why == kNotRegularFile;
    return 0;
  }
  return 1;
}

void TraceStyleNamePort(TraceLineStyle* style, uint16_t port, const char* name) {
  style->namedPort = port;
  snprintf(style->name, sizeof style->name, "%s", name ? name : "");
}

size_t TraceLineFormat(const TraceLineStyle& style, const CanFrame& frame, char* out, size_t size) {
  return kFormats[style.format].line(style, frame, out, size);
}

int TraceWriterAdd(TraceWriter* w, const CanFrame& frame) {
  if (w->error || !Start(w, frame.frame.timeUs) || !Room(w)) return 0;
  CanFrame f = frame;
  if (f.frame.timeUs < w->lastUs) f.frame.timeUs = w->lastUs;  // never backwards
  w->lastUs = f.frame.timeUs;
  w->used += TraceLineFormat(w->style, f, w->buffer + w->used, sizeof w->buffer - w->used);
  ++w->framesTaken;
  return 1;
}

// The buffer holds whole lines only, so the file ends with a complete line after every
// successful write; a write that stops part way is cut back to the last one.
int TraceWriterFlush(TraceWriter* w) {
  if (w->error) return 0;
  size_t done = 0;
  while (done < w->used) {
    const long n = traceFileSys.write(w->fd, w->buffer + done, w->used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w->error = n < 0 ? errno : ENOSPC;
      // When even the cut fails nothing more can be done: the last line may stay cut short.
      const int cut = ftruncate(w->fd, off_t(w->committed));
      (void)cut;
      return 0;
    }
    done += size_t(n);
  }
  w->committed += w->used;
  w->used = 0;
  w->framesWritten = w->framesTaken;
  struct stat st;
  if (fstat(w->fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
    w->removed = true;
    w->error = ENOENT;
    return 0;
  }
  return 1;
}

int TraceWriterClose(TraceWriter* w) {
  if (w->fd < 0) return 0;
  bool ok = !w->error && Start(w, NowUs()) && Room(w);
  if (ok) w->used += kFormats[w->style.format].footer(w->style, w->buffer + w->used, sizeof w->buffer - w->used);
  ok = ok && TraceWriterFlush(w);
  if (ok && platFileSync(w->fd) != 0 && errno != EINVAL) {
    w->error = errno;
    ok = false;
  }
  if (close(w->fd) != 0 && ok) {
    w->error = errno;
    ok = false;
  }
  w->fd = -1;
  return ok ? 1 : 0;
}

const char* TraceWriterErrorText(const TraceWriter* w) {
  if (w->removed) return "file removed";
  if (w->notRegular) return kNotRegularFile;
  return strerror(w->error);
}

// trace_reader.cpp - TraceReader: trace files read as a stream.
//
//   Lines      chunked reading, line ends, overlong lines, bytes no text holds
//   Numbers    digits, times, the .asc date
//   .log       "(sec.frac) IFACE III#DATA [R|T]"
//   .asc       header words, trigger blocks, frame lines
//   Reader     open, next, close, summary
#include "app/trace/trace_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include "Common/clib/file_helpers.h"

namespace {

constexpr uint64_t kUsPerSecond = 1000000;
constexpr uint64_t kSecondsMax = 1000000000000ull;  // stays far inside 64-bit microseconds

enum LineKind { LINE_FRAME, LINE_PASS, LINE_SYMBOLIC, LINE_BAD };

// What a line parser found; `why` names a bad line's fault.
struct Parsed {
  LineKind kind;
  const char* why;
};

Parsed Bad(const char* why) { return {LINE_BAD, why}; }
Parsed Kind(LineKind kind) { return {kind, nullptr}; }

void Say(TraceReader* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(TraceReader* r, const char* format, ...) {
  if (!r->message) return;
  char text[kTraceLineMax + 256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  r->message(r->user, text);
}

// A message that ends the opening or the reading; failure keeps its reason without the name.
void Fail(TraceReader* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Fail(TraceReader* r, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(r->failure, sizeof r->failure, format, args);
  va_end(args);
  Say(r, "$trace \"%s\": %s", r->path, r->failure);
}

void ReportLine(TraceReader* r, const char* why) {
  ++r->badLines;
  if (r->reported >= kTraceMessagesMax) return;
  ++r->reported;
  Say(r, "$bad trace line %llu (%s), file \"%s\"", (unsigned long long)r->lineNumber, why, r->path);
}

// ==== Lines =================================================================================

bool IsTextByte(unsigned char c) { return c >= 32 ? c != 127 : (c == '\t' || c == '\n' || c == '\r'); }

enum ReadResult { READ_LINE, READ_END, READ_FAILED };

// Next byte of the file, or -1 at its end, -2 on a read error.
int NextByte(TraceReader* r) {
  if (r->at == r->have) {
    ssize_t n;
    do n = read(r->fd, r->chunk, sizeof r->chunk);
    while (n < 0 && errno == EINTR);
    if (n < 0) return -2;
    if (n == 0) return -1;
    r->have = size_t(n);
    r->at = 0;
  }
  return (unsigned char)r->chunk[r->at++];
}

// Reads the next line into r->line without its line end; a line longer than kTraceLineMax is
// read to its end and reported.
ReadResult ReadLine(TraceReader* r) {
  for (;;) {
    size_t n = 0;
    bool overlong = false;
    int c;
    while ((c = NextByte(r)) >= 0 && c != '\n') {
      if (!IsTextByte((unsigned char)c)) {
        ++r->lineNumber;
        const bool utf16 = r->lineNumber == 1 && n >= 2 &&
                           ((uint8_t(r->line[0]) == 0xFF && uint8_t(r->line[1]) == 0xFE) ||
                            (uint8_t(r->line[0]) == 0xFE && uint8_t(r->line[1]) == 0xFF));
        if (utf16)
          Fail(r, "UTF-16 text (a trace is ASCII or UTF-8)");
        else
          Fail(r, "line %llu holds a byte no text file has (0x%02X): reading ends", (unsigned long long)r->lineNumber,
               unsigned(c));
        return READ_FAILED;
      }
      if (n < kTraceLineMax)
        r->line[n++] = char(c);
      else
        overlong = true;
    }
    if (c == -2) {
      Fail(r, "read failed after line %llu (%s)", (unsigned long long)r->lineNumber, strerror(errno));
      return READ_FAILED;
    }
    if (c == -1 && n == 0 && !overlong) return READ_END;
    ++r->lineNumber;
    if (overlong) {
      ReportLine(r, "line too long");
      if (c == -1) return READ_END;
      continue;
    }
    if (n && r->line[n - 1] == '\r') --n;
    r->line[n] = 0;
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    if (r->lineNumber == 1 && strncmp(r->line, kByteOrderMark, 3) == 0) memmove(r->line, r->line + 3, n - 2);
    return READ_LINE;
  }
}

// ==== Numbers ===============================================================================

int DigitValue(char c, int base) {
  int v = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
  return v < base ? v : -1;
}

// A whole token as a number in base, at most max; false for anything else.
bool Number(const char* text, int base, uint64_t max, uint64_t* out) {
  uint64_t v = 0;
  if (!*text) return false;
  for (const char* p = text; *p; ++p) {
    const int d = DigitValue(*p, base);
    if (d < 0) return false;
    v = v * uint64_t(base) + uint64_t(d);
    if (v > max) return false;
  }
  *out = v;
  return true;
}

// "sec.frac" (frac 1 to 9 digits; beyond microseconds cut off) up to the end of the token.
bool Seconds(const char* text, uint64_t* us) {
  const char* dot = strchr(text, '.');
  if (!dot || dot == text || dot - text > 12) return false;
  uint64_t seconds = 0;
  for (const char* p = text; p < dot; ++p) {
    if (*p < '0' || *p > '9') return false;
    seconds = seconds * 10 + uint64_t(*p - '0');
  }
  uint64_t frac = 0;
  int digits = 0;
  for (const char* p = dot + 1; *p; ++p, ++digits) {
    if (*p < '0' || *p > '9' || digits >= 9) return false;
    if (digits < 6) frac = frac * 10 + uint64_t(*p - '0');
  }
  if (digits == 0 || seconds > kSecondsMax) return false;
  for (; digits < 6; ++digits) frac *= 10;
  *us = seconds * kUsPerSecond + frac;
  return true;
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Www Mmm D HH:MM:SS[.mmm] [am|pm] YYYY" (local time) from tokens; false when it is not one.
bool AscDate(char** tok, int count, uint64_t* us) {
  if (count < 5) return false;
  struct tm t = {};
  t.tm_mon = -1;
  for (int m = 0; m < 12; ++m)
    if (strcasecmp(tok[1], kMonths[m]) == 0) t.tm_mon = m;
  unsigned ms = 0;
  char tail[8] = "";
  int n = sscanf(tok[3], "%2d:%2d:%2d.%3u%7s", &t.tm_hour, &t.tm_min, &t.tm_sec, &ms, tail);
  if (n < 3 || n == 5 || t.tm_mon < 0) return false;
  if (n == 3) ms = 0;
  int yearAt = 4;
  if (strcasecmp(tok[4], "am") == 0 || strcasecmp(tok[4], "pm") == 0) {
    if (t.tm_hour < 1 || t.tm_hour > 12) return false;
    t.tm_hour = t.tm_hour % 12 + (strcasecmp(tok[4], "pm") == 0 ? 12 : 0);
    yearAt = 5;
  }
  uint64_t day, year;
  if (yearAt >= count || !Number(tok[2], 10, 31, &day) || !Number(tok[yearAt], 10, 9999, &year) || year < 1970)
    return false;
  t.tm_mday = int(day);
  t.tm_year = int(year) - 1900;
  t.tm_isdst = -1;
  const time_t seconds = mktime(&t);
  if (seconds < 0) return false;
  *us = uint64_t(seconds) * kUsPerSecond + ms * 1000u;
  return true;
}

// Places a frame time: never earlier than the frame before (reported when it was).
void Stamp(TraceReader* r, uint64_t timeUs, CanFrame* f) {
  if (r->anyFrame && timeUs < r->lastUs) {
    if (r->reported < kTraceMessagesMax) {
      ++r->reported;
      Say(r, "$trace line %llu: time runs backwards, frame kept at the time before it, file \"%s\"",
          (unsigned long long)r->lineNumber, r->path);
    }
    timeUs = r->lastUs;
  }
  f->frame.timeUs = timeUs;
  r->lastUs = timeUs;
  r->anyFrame = true;
}

// ==== .log ==================================================================================

int Split(char* line, char** tok, int max) {
  int n = 0;
  for (char* p = line; *p && n < max;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    tok[n++] = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    if (*p) *p++ = 0;
  }
  return n;
}

constexpr uint32_t kCanErrorFlag = 0x20000000;
constexpr int kLogFdBrs = 1, kLogFdEsi = 2;  // the flag digit after "##" (4, FD itself, is passed over)

// Hex digit pairs into data; false for anything else or more than max bytes.
bool HexBytes(const char* text, size_t digits, int max, uint8_t* data) {
  if (digits % 2 || digits > size_t(max) * 2) return false;
  for (size_t i = 0; i < digits; i += 2) {
    const int hi = DigitValue(text[i], 16), lo = DigitValue(text[i + 1], 16);
    if (hi < 0 || lo < 0) return false;
    data[i / 2] = uint8_t(hi * 16 + lo);
  }
  return true;
}

bool IsFdLength(uint64_t len) { return len <= ADS841_FRAME_DATA_MAX && Ads841FdLength(Ads841FdDlc(uint8_t(len))) == len; }

Parsed LogLine(TraceReader* r, CanFrame* c) {
  char* tok[5];
  const int n = Split(r->line, tok, 5);
  if (n == 0) return Kind(LINE_PASS);
  if (n < 3 || n > 4) return Bad("not a frame line");
  const size_t stampLength = strlen(tok[0]);
  if (tok[0][0] != '(' || tok[0][stampLength - 1] != ')') return Bad("no time stamp");
  tok[0][stampLength - 1] = 0;
  uint64_t timeUs;
  if (!Seconds(tok[0] + 1, &timeUs)) return Bad("bad time stamp");
  if (n == 4 && strcmp(tok[3], "R") != 0 && strcmp(tok[3], "T") != 0) return Bad("unknown direction");
  snprintf(r->channel, sizeof r->channel, "%s", tok[1]);
  char* hash = strchr(tok[2], '#');
  if (!hash) return Bad("no '#' in the frame");
  *hash = 0;
  const char* data = hash + 1;
  uint64_t id;
  const size_t idDigits = strlen(tok[2]);
  *c = CanFrame{};
  Ads841Frame* f = &c->frame;
  if (idDigits == 8 && Number(tok[2], 16, 0xFFFFFFFF, &id)) {
    if (id & kCanErrorFlag)
      f->flags = ADS841_FRAME_ERROR;
    else if (id <= ADS841_ID_EXTENDED_MAX)
      f->flags = ADS841_FRAME_EXTENDED;
    else
      return Bad("bad identifier");
    id &= ADS841_ID_EXTENDED_MAX;
  } else if (idDigits != 3 || !Number(tok[2], 16, ADS841_ID_STANDARD_MAX, &id)) {
    return Bad("bad identifier");
  }
  f->id = uint32_t(id);
  c->dir = n == 4 && tok[3][0] == 'T' ? CAN_DIR_TX : CAN_DIR_RX;
  const bool error = f->flags & ADS841_FRAME_ERROR;
  if (*data == '#') {
    const int fdFlags = DigitValue(data[1], 16);
    if (error || fdFlags < 0) return Bad("bad FD flags");
    f->flags |= ADS841_FRAME_FD | (fdFlags & kLogFdBrs ? ADS841_FRAME_BRS : 0) | (fdFlags & kLogFdEsi ? ADS841_FRAME_ESI : 0);
    const size_t digits = strlen(data + 2);
    if (!HexBytes(data + 2, digits, ADS841_FRAME_DATA_MAX, f->data) || !IsFdLength(digits / 2)) return Bad("bad data");
    f->len = uint8_t(digits / 2);
  } else if ((*data == 'R' || *data == 'r') && !error) {
    f->flags |= ADS841_FRAME_REMOTE;
    if (data[1]) {
      uint64_t asked;
      if (!Number(data + 1, 10, 8, &asked)) return Bad("bad remote length");
      f->len = uint8_t(asked);
    }
  } else {
    // Eight bytes may be followed by "_C", a length code C from 9 to F.
    const char* code = strchr(data, '_');
    size_t digits = code ? size_t(code - data) : strlen(data);
    if (code && (error || digits != 16 || DigitValue(code[1], 16) < 9 || code[2])) return Bad("bad length code");
    if (!HexBytes(data, digits, 8, f->data)) return Bad("bad data");
    f->len = uint8_t(digits / 2);
    if (code) f->len8Dlc = uint8_t(DigitValue(code[1], 16));
  }
  Stamp(r, timeUs, c);
  return Kind(LINE_FRAME);
}

// ==== .asc ==================================================================================

constexpr int kAscTokensMax = 96;  // an FD line: 64 data bytes, the fields before and after them

bool Word(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A frame line of a channel: "ErrorFrame", or an identifier (or a symbol) and a direction word
// (Rx, Tx, TxRq). Other events of a channel (statistics, chip states) are none.
bool AscFrameLine(char** tok, int n) {
  return Word(tok[2], "ErrorFrame") || (n >= 4 && (strncasecmp(tok[3], "Rx", 2) == 0 || strncasecmp(tok[3], "Tx", 2) == 0));
}

// An identifier token: hex or decimal digits, "x" after a 29-bit one. False for anything else.
bool AscId(TraceReader* r, char* text, Ads841Frame* f) {
  const size_t length = strlen(text);
  const bool extended = length > 1 && (text[length - 1] == 'x' || text[length - 1] == 'X');
  if (extended) text[length - 1] = 0;
  uint64_t id;
  if (!Number(text, r->base, extended ? ADS841_ID_EXTENDED_MAX : ADS841_ID_STANDARD_MAX, &id)) return false;
  f->id = uint32_t(id);
  if (extended) f->flags |= ADS841_FRAME_EXTENDED;
  return true;
}

// count data bytes from tok[at] on; false when a byte is missing or bad.
bool AscBytes(TraceReader* r, char** tok, int n, int at, int count, uint8_t* data) {
  if (n < at + count) return false;
  for (int i = 0; i < count; ++i) {
    uint64_t b;
    if (!Number(tok[at + i], r->base, 255, &b)) return false;
    data[i] = uint8_t(b);
  }
  return true;
}

// A name where the identifier belongs: a trace logged with symbols; other tokens are events.
Parsed NotAnId(const char* idText, bool frameLine) {
  return Kind(frameLine && DigitValue(idText[0], 10) < 0 ? LINE_SYMBOLIC : LINE_PASS);
}

Parsed AscFrame(TraceReader* r, char** tok, int n, bool frameLine, uint64_t timeUs, CanFrame* c) {
  *c = CanFrame{};
  Ads841Frame* f = &c->frame;
  if (Word(tok[2], "ErrorFrame")) {
    f->flags = ADS841_FRAME_ERROR;
    Stamp(r, timeUs, c);
    return Kind(LINE_FRAME);
  }
  // A transmit request: the frame itself follows as Tx once it went out.
  if (n >= 4 && Word(tok[3], "TxRq")) return Kind(LINE_PASS);
  if (!AscId(r, tok[2], f)) {
    // Digits beyond the identifier's range are a bad frame; anything else is no identifier.
    bool digits = *tok[2] != 0;
    for (const char* p = tok[2]; *p; ++p) digits = digits && DigitValue(*p, r->base) >= 0;
    return digits ? Bad("bad identifier") : NotAnId(tok[2], frameLine);
  }
  if (n < 5 || !(Word(tok[3], "Rx") || Word(tok[3], "Tx"))) return Bad("no direction");
  c->dir = Word(tok[3], "Tx") ? CAN_DIR_TX : CAN_DIR_RX;
  uint64_t dlc = 0;
  if (Word(tok[4], "r")) {
    f->flags |= ADS841_FRAME_REMOTE;
    if (n > 5 && !Number(tok[5], r->base, 15, &dlc)) dlc = 0;  // a later field, not a length
  } else if (Word(tok[4], "d")) {
    if (n < 6 || !Number(tok[5], r->base, 15, &dlc)) return Bad("bad length");
    if (!AscBytes(r, tok, n, 6, dlc < 8 ? int(dlc) : 8, f->data)) return Bad("data shorter than its length");
  } else {
    return Bad("not a data or remote frame");
  }
  f->len = uint8_t(dlc < 8 ? dlc : 8);
  if (dlc > 8) f->len8Dlc = uint8_t(dlc);
  Stamp(r, timeUs, c);
  return Kind(LINE_FRAME);
}

// "CANFD channel dir id [symbol] brs esi dlc length data... [duration bits flags crc timings]".
Parsed AscFdFrame(TraceReader* r, char** tok, int n, uint64_t timeUs, CanFrame* c) {
  *c = CanFrame{};
  Ads841Frame* f = &c->frame;
  if (n < 5 || !(Word(tok[3], "Rx") || Word(tok[3], "Tx"))) return Bad("no direction");
  c->dir = Word(tok[3], "Tx") ? CAN_DIR_TX : CAN_DIR_RX;
  if (Word(tok[4], "ErrorFrame")) {
    f->flags = ADS841_FRAME_ERROR;
    Stamp(r, timeUs, c);
    return Kind(LINE_FRAME);
  }
  if (!AscId(r, tok[4], f)) return NotAnId(tok[4], true);
  // A symbolic name may stand between the identifier and BRS.
  int at = 5;
  if (at < n && DigitValue(tok[at][0], 10) < 0) ++at;
  uint64_t brs, esi, dlc, length;
  if (n < at + 4 || !Number(tok[at], 10, 1, &brs) || !Number(tok[at + 1], 10, 1, &esi) ||
      !Number(tok[at + 2], r->base, 15, &dlc) || !Number(tok[at + 3], 10, ADS841_FRAME_DATA_MAX, &length))
    return Bad("bad FD fields");
  if (!IsFdLength(length)) return Bad("bad length");
  if (!AscBytes(r, tok, n, at + 4, int(length), f->data)) return Bad("data shorter than its length");
  f->flags |= ADS841_FRAME_FD | (brs ? ADS841_FRAME_BRS : 0) | (esi ? ADS841_FRAME_ESI : 0);
  f->len = uint8_t(length);
  Stamp(r, timeUs, c);
  return Kind(LINE_FRAME);
}

Parsed AscLine(TraceReader* r, CanFrame* f) {
  char* tok[kAscTokensMax];
  const int n = Split(r->line, tok, kAscTokensMax);
  if (n == 0 || strncmp(tok[0], "//", 2) == 0) return Kind(LINE_PASS);
  if (Word(tok[0], "date")) {
    uint64_t us;
    if (AscDate(tok + 1, n - 1, &us)) r->startUs = us;
    return Kind(LINE_PASS);
  }
  if (Word(tok[0], "base")) {
    if (n < 2 || !(Word(tok[1], "hex") || Word(tok[1], "dec"))) return Bad("bad base");
    r->base = Word(tok[1], "dec") ? 10 : 16;
    if (n >= 4 && Word(tok[2], "timestamps")) r->relative = Word(tok[3], "relative");
    return Kind(LINE_PASS);
  }
  if ((n >= 3 && Word(tok[0], "no") && Word(tok[1], "internal")) || (n >= 2 && Word(tok[0], "internal")))
    return Kind(LINE_PASS);
  if (n >= 2 && (Word(tok[0], "Begin") || Word(tok[0], "End")) && Word(tok[1], "TriggerBlock")) {
    uint64_t us;
    if (Word(tok[0], "Begin")) {
      if (AscDate(tok + 2, n - 2, &us)) r->startUs = us;
      r->blockUs = 0;
    }
    return Kind(LINE_PASS);
  }
  uint64_t offsetUs;
  if (!Seconds(tok[0], &offsetUs)) return Bad("not a frame line");
  if (n < 3) return Bad("not a frame line");
  const bool fd = Word(tok[1], "CANFD");
  uint64_t channel;
  if (!Number(tok[fd ? 2 : 1], 10, 0xFFFF, &channel)) return Kind(LINE_PASS);  // other events
  snprintf(r->channel, sizeof r->channel, "%llu", (unsigned long long)channel);
  // A relative stamp is the delta to the frame line before in the block, whatever its kind.
  const bool frameLine = fd || AscFrameLine(tok, n);
  if (r->relative && frameLine) r->blockUs += offsetUs;
  const uint64_t timeUs = r->startUs + (r->relative ? r->blockUs : offsetUs);
  if (fd) return AscFdFrame(r, tok, n, timeUs, f);
  return AscFrame(r, tok, n, frameLine, timeUs, f);
}

}  // namespace

// ==== Reader ================================================================================

namespace {

// Counts the frame's channel among the trace's channels.
void NoteChannel(TraceReader* r, const CanFrame& f) {
  TraceChannels* c = &r->channels;
  unsigned i = 0;
  while (i < c->count && strcmp(c->list[i].name, r->channel) != 0) ++i;
  if (i == c->count) {
    if (c->count == kTraceChannelsMax) {
      c->more = true;
      return;
    }
    c->list[c->count++] = TraceChannel{};
    snprintf(c->list[i].name, sizeof c->list[i].name, "%s", r->channel);
  }
  ++(f.dir == CAN_DIR_TX ? c->list[i].tx : c->list[i].rx);
}

}  // namespace

// The reader's state before its first line.
static void Start(TraceReader* r, const char* path, int format, void (*message)(void*, const char*), void* user) {
  r->fd = -1;
  r->path = path ? path : "";
  r->message = message;
  r->user = user;
  r->lineNumber = 0;
  r->frames = r->symbolic = r->otherChannel = r->badLines = 0;
  r->reported = 0;
  r->failed = false;
  r->failure[0] = 0;
  r->only = nullptr;
  r->channels.count = 0;
  r->channels.more = false;
  r->channel[0] = 0;
  r->base = 16;
  r->relative = false;
  r->startUs = r->lastUs = r->blockUs = 0;
  r->anyFrame = false;
  r->have = r->at = 0;
  r->format = format == TRACE_FORMAT_NONE ? TraceFormatOfPath(path) : format;
}

int TraceReaderOpen(TraceReader* r, const char* path, int format, void (*message)(void*, const char*), void* user) {
  Start(r, path, format, message, user);
  if (r->format == TRACE_FORMAT_NONE) {
    Fail(r, "not a trace file name (.log or .asc)");
    return 0;
  }
  const char* why = nullptr;
  r->fd = UserFileOpen(r->path, O_RDONLY, 0, &why);
  if (r->fd >= 0) return 1;
  if (why == kNotRegularFile) {
    Fail(r, "%s", why);
  } else {
    snprintf(r->failure, sizeof r->failure, "%s", why);
    Say(r, "$trace \"%s\": cannot open (%s)", r->path, r->failure);
  }
  return 0;
}

void TraceReaderOpenStream(TraceReader* r, int fd, const char* name, int format,
                           void (*message)(void*, const char*), void* user) {
  Start(r, name, format, message, user);
  r->fd = fd;
}

int TraceReaderNext(TraceReader* r, CanFrame* frame) {
  if (r->failed) return TRACE_NEXT_FAILED;
  for (;;) {
    const ReadResult read = ReadLine(r);
    if (read == READ_END) return TRACE_NEXT_END;
    if (read == READ_FAILED) {
      r->failed = true;
      return TRACE_NEXT_FAILED;
    }
    const Parsed p = r->format == TRACE_FORMAT_ASC ? AscLine(r, frame) : LogLine(r, frame);
    if (p.kind == LINE_FRAME) NoteChannel(r, *frame);
    if (r->only && p.kind != LINE_PASS && p.kind != LINE_BAD && strcmp(r->channel, r->only) != 0) {
      ++r->otherChannel;
      continue;
    }
    switch (p.kind) {
      case LINE_FRAME: ++r->frames; return TRACE_NEXT_FRAME;
      case LINE_PASS: break;
      case LINE_SYMBOLIC: ++r->symbolic; break;
      case LINE_BAD: ReportLine(r, p.why); break;
    }
  }
}

void TraceReaderClose(TraceReader* r) {
  if (r->fd >= 0) close(r->fd);
  r->fd = -1;
}

void TraceSkipsCount(TraceSkips* s, const CanFrame& f) {
  const uint8_t flags = f.frame.flags;
  ++(flags & ADS841_FRAME_ERROR ? s->error : flags & ADS841_FRAME_FD ? s->fd : s->extended);
}

uint64_t TraceSkipsTotal(const TraceSkips& s) { return s.extended + s.error + s.fd; }

void TraceReaderSummary(const TraceReader* r, const TraceSkips& skipped, char* out, size_t size) {
  int n = snprintf(out, size,
                   "$trace \"%s\": %llu frames read; skipped %llu extended, %llu error and %llu FD frames; %llu bad lines",
                   r->path, (unsigned long long)(r->frames - TraceSkipsTotal(skipped)), (unsigned long long)skipped.extended,
                   (unsigned long long)skipped.error, (unsigned long long)skipped.fd, (unsigned long long)r->badLines);
  if (n > 0 && size_t(n) < size && r->symbolic)
    n += snprintf(out + n, size - size_t(n), "; skipped %llu frames with symbolic identifiers",
                  (unsigned long long)r->symbolic);
  if (n > 0 && size_t(n) < size && r->otherChannel)
    snprintf(out + n, size - size_t(n), "; passed over %llu frames of other channels",
             (unsigned long long)r->otherChannel);
}

int TraceReaderScanChannels(TraceReader* r, const char* path, TraceChannels* out) {
  out->count = 0;
  out->more = false;
  if (!TraceReaderOpen(r, path, TRACE_FORMAT_NONE, nullptr, nullptr)) return 0;
  CanFrame frame;
  int next;
  while ((next = TraceReaderNext(r, &frame)) == TRACE_NEXT_FRAME) {
  }
  TraceReaderClose(r);
  *out = r->channels;
  return next == TRACE_NEXT_END ? 1 : 0;
}

void TraceChannelsText(const TraceChannels& c, char* out, size_t size) {
  size_t n = 0;
  out[0] = 0;
  for (unsigned i = 0; i < c.count && n < size; ++i) {
    const int w = snprintf(out + n, size - n, "%s%s", i ? ", " : "", c.list[i].name);
    if (w < 0) break;
    n += size_t(w);
  }
  if (c.more && n < size) snprintf(out + n, size - n, ", ...");
}

int TraceChannelsSentOne(const TraceChannels& c) {
  int sent = -1;
  bool othersReceived = false;
  for (unsigned i = 0; i < c.count; ++i) {
    if (c.list[i].tx) {
      if (sent >= 0 || c.list[i].rx) return -1;
      sent = int(i);
    } else {
      othersReceived = true;
    }
  }
  return othersReceived && !c.more ? sent : -1;
}

int TraceChannelsFind(const TraceChannels& c, const char* name) {
  // An .asc channel number matches in any form ("2", "02").
  char* end;
  const unsigned long number = strtoul(name, &end, 10);
  for (unsigned i = 0; i < c.count; ++i) {
    if (strcmp(c.list[i].name, name) == 0) return int(i);
    char* nameEnd;
    if (*name && !*end && strtoul(c.list[i].name, &nameEnd, 10) == number && c.list[i].name[0] && !*nameEnd) return int(i);
  }
  return -1;
}

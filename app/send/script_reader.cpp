// script_reader.cpp - ScriptRead: loads a script file into a port.
//
// Index
//   Lines          reading lines of at most 1023 characters, the character check, comments
//   Settings       the key table and the settings section
//   Data lines     prefix, identifier (split or raw), data, time
//   Block words    LOOP and END
//   Installation   ScriptRead, ScriptReadStream
//
// Nothing reaches the port before the whole file has been read. A raw identifier in brackets
// followed by more text is read like the split form: the decoded data length tells how many
// data bytes follow (the writer never produces such a line, but it is the natural reading of
// the raw alternative the file's comment block offers).
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "Common/clib/common_lib.h"
#include "Common/clib/time_text.h"
#include "ads841/msg_image.h"
#include "app/send/script_file.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"

// ==== Lines =================================================================================

namespace {

constexpr int kScriptKeyCount = 5;

// Settings collected while reading; applied only after the whole file was read.
struct ScriptKeys {
  uint32_t seen;  // bit i: kScriptKeys[i] was read
  uint32_t value[kScriptKeyCount];
};

struct ScriptReader {
  FILE* file;
  const char* path;
  char* line;      // kScriptLineMax + 1 bytes
  int lineNo;      // lines read so far
  ScriptKeys keys;
  SendChain list;  // the new list, not linked anywhere until installed
  SendItem* blockStart;
  uint32_t pendingCount;  // count of the open LOOP block, 0 = none
  bool outOfMemory;
};

enum LineRead { LINE_END_OF_FILE, LINE_OK, LINE_BAD_CHARACTER, LINE_TOO_LONG };

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsHexLetter(char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

bool IsLineChar(int c) { return (c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r'; }

// Skips the rest of a line that does not fit the buffer, up to and including its line feed;
// a bad character on the way still ends the read.
LineRead SkipRest(ScriptReader* r) {
  for (int c; (c = getc_unlocked(r->file)) != EOF && c != '\n';)
    if (!IsLineChar(c)) return LINE_BAD_CHARACTER;
  return LINE_TOO_LONG;
}

// Reads the next line: up to and including the line feed, at most kScriptLineMax characters
// before the line end. Every byte must be printable ASCII, TAB, LF or CR. A longer line is
// read to its end and reported as too long, never cut into pieces: no valid line comes near
// the limit, and a piece of one read as a line of its own could be taken for a message.
LineRead ReadLine(ScriptReader* r) {
  int n = 0;
  bool bad = false;
  int c = EOF;
  while (n < kScriptLineMax && (c = getc_unlocked(r->file)) != EOF) {
    if (!IsLineChar(c)) bad = true;
    r->line[n++] = char(c);
    if (c == '\n') break;
  }
  if (n == 0) return LINE_END_OF_FILE;
  r->line[n] = 0;
  if (bad) return LINE_BAD_CHARACTER;
  if (n == kScriptLineMax && r->line[n - 1] != '\n') {
    // Full buffer: the line fits only when its line end (LF or CR LF) or the file's end follows.
    c = getc_unlocked(r->file);
    if (c == '\r') c = getc_unlocked(r->file);
    if (c != '\n' && c != EOF) return IsLineChar(c) ? SkipRest(r) : LINE_BAD_CHARACTER;
  }
  while (n > 0 && (r->line[n - 1] == '\n' || r->line[n - 1] == '\r')) r->line[--n] = 0;
  return LINE_OK;
}

bool BadLine(ScriptReader* r);

// Reads the next line for a section: counts it, stops at the end of the file, after a bad
// character (logged) or beyond the line limit. A line too long is counted, reported and
// skipped.
LineRead NextLine(ScriptReader* r) {
  for (;;) {
    if (r->lineNo > kScriptMaxLines) return LINE_END_OF_FILE;
    LineRead got = ReadLine(r);
    if (got == LINE_END_OF_FILE) return got;
    if (got == LINE_BAD_CHARACTER) {
      LogMessage("$bad file: row %d, \"%s\"", r->lineNo, r->path);
      return got;
    }
    ++r->lineNo;
    if (got == LINE_OK) return LINE_OK;
    BadLine(r);
  }
}

bool IsComment(const char* p) { return *p == 0 || *p == ';' || *p == '/' || *p == '#'; }

bool BadLine(ScriptReader* r) {
  LogMessage("$bad line %d, file \"%s\"", r->lineNo, r->path);
  return false;
}

// A hexadecimal number as strtol reads it (blanks, sign, "0x"); false without digits.
bool Hex(const char** p, long* value) {
  char* end;
  *value = strtol(*p, &end, 16);
  bool digits = end != *p;
  *p = end;
  return digits;
}

// ==== Settings ==============================================================================

bool ParseTime(const char* text, uint32_t* out) { return TimeTextParse(text, out) != 0; }

bool ParseFlag(const char* text, uint32_t* out) {
  if (*text == 'T' || *text == 't') {
    *out = 1;
  } else if (*text == 'F' || *text == 'f') {
    *out = 0;
  } else if (IsDigit(*text)) {
    *out = strtoul(text, nullptr, 10) != 0;
  } else {
    return false;
  }
  return true;
}

bool ParsePolicy(const char* text, uint32_t* out) {
  if (!IsDigit(*text)) return false;
  unsigned long value = strtoul(text, nullptr, 10);
  *out = value > SEND_POLICY_NEXT ? SEND_POLICY_NEXT : uint32_t(value);
  return true;
}

// Keys are matched by their whole length without regard to case; listed in the order they are
// applied.
struct ScriptKey {
  const char* name;
  bool (*parse)(const char* value, uint32_t* out);
  std::atomic<uint32_t> SendList::*setting;
};

const ScriptKey kScriptKeys[kScriptKeyCount] = {
    {"WAIT", ParseFlag, &SendList::wait},
    {"LOOP", ParseFlag, &SendList::loop},
    {"DELAY", ParseTime, &SendList::beginDelayMs},
    {"BACKWARD", ParseFlag, &SendList::backward},
    {"ERROR", ParsePolicy, &SendList::errorPolicy},
};

// One settings line; returns true at the DATA line.
bool SettingsLine(ScriptReader* r) {
  const char* p = SkipBlanks(r->line);
  if (IsComment(p)) return false;
  if (!IsLetter(*p) && *p != '_') return BadLine(r);
  const char* word = p;
  while (IsWordChar(*p)) ++p;
  size_t length = size_t(p - word);
  if (length == 4 && strncasecmp(word, "DATA", 4) == 0) return true;
  p = SkipBlanks(p);
  if (*p != '=') return false;
  p = SkipBlanks(p + 1);
  for (int i = 0; i < kScriptKeyCount; ++i) {
    const ScriptKey& key = kScriptKeys[i];
    if (strlen(key.name) != length || strncasecmp(key.name, word, length) != 0) continue;
    uint32_t value;
    if (!key.parse(p, &value)) return BadLine(r);
    r->keys.value[i] = value;
    r->keys.seen |= 1u << i;
    return false;
  }
  return BadLine(r);
}

// ==== Data lines ============================================================================

bool ReadTime(ScriptReader* r, const char* p, SendItem* item) {
  uint32_t ms;
  if (!ParseTime(p, &ms)) {
    LogMessage("$bad time format: line %d, file \"%s\"", r->lineNo, r->path);
    return false;
  }
  item->delayMs.store(ms);
  return true;
}

// The data bytes (dlen not 0; negative: count them, brackets required), then the time.
bool ReadData(ScriptReader* r, const char* p, long dlen, SendItem* item) {
  int n = r->lineNo;
  bool bracket = false;
  if (*p == '(') {
    bracket = true;
    p = SkipBlanks(p + 1);
    if (!*p) return BadLine(r);
  }
  if (dlen < 0 && !bracket) {
    LogMessage("$bad syntax (DLen not define - use the left and right brackets for separating datas): line %d, file \"%s\"", n, r->path);
    return false;
  }
  int expected = dlen > 0 ? int(dlen) : kSendDataMax;
  int count = 0;
  bool closed = false;
  for (;;) {
    long value;
    if (!Hex(&p, &value) || value < 0 || value > 0xFF) {
      LogMessage("$bad DATA%d %X: line %d, file \"%s\"", count, unsigned(value), n, r->path);
      return false;
    }
    item->frame.data[count++] = uint8_t(value);
    p = SkipBlanks(p);
    if (*p == ')') {
      closed = true;
      p = SkipBlanks(p + 1);
      break;
    }
    if (!*p) break;
    if (count == expected) {
      if (bracket) {
        LogMessage("$bad line %d, no right bracket; file \"%s\"", n, r->path);
        return false;
      }
      item->frame.len = uint8_t(expected);
      return ReadTime(r, p, item);
    }
  }
  if (*p) {  // ")" and more text: the time; the count is not compared with dlen here
    item->frame.len = uint8_t(count);
    return ReadTime(r, p, item);
  }
  if (bracket && !closed) {
    LogMessage("$bad line %d, no right bracket; file \"%s\"", n, r->path);
    if (count < expected) LogMessage("$bad data length %d (req %d): line %d, file \"%s\"", count, expected, n, r->path);
    return false;
  }
  if (dlen > 0 && count < dlen) {
    LogMessage("$bad data length %d (req %d): line %d, file \"%s\"", count, int(dlen), n, r->path);
    return false;
  }
  item->frame.len = uint8_t(count);
  return true;
}

// A message line from the identifier on. Fills item; false when the line is rejected (logged).
bool ReadMessage(ScriptReader* r, const char* p, SendItem* item) {
  int n = r->lineNo;
  bool bracket = false;
  if (*p == '(') {
    bracket = true;
    if (!*SkipBlanks(p + 1)) return BadLine(r);
    ++p;
  }
  long first;
  if (!Hex(&p, &first) || first < 0 || first > 0xFFFF) return BadLine(r);
  p = SkipBlanks(p);
  long dlen;
  if (!*p || *p == ')') {
    if (!*p && bracket) {
      LogMessage("$bad line %d, not left bracket; file \"%s\"", n, r->path);
      return false;
    }
    if (*p == ')') {
      if (!bracket) {
        LogMessage("$bad line %d, no left bracket; file \"%s\"", n, r->path);
        return false;
      }
      p = SkipBlanks(p + 1);
    }
    // Raw identifier: the head of the message image.
    MsgFields head = MsgHeadUnpack(uint16_t(first));
    item->frame.id = head.id;
    item->frame.flags = head.rtr ? ADS841_FRAME_REMOTE : 0;
    dlen = head.dlc;
    if (!*p) {
      if (dlen) {
        LogMessage("$bad raw ID, dlen %d: line %d, file \"%s\"", int(dlen), n, r->path);
        return false;
      }
      return true;
    }
    if (dlen > kSendDataMax) {
      LogMessage("$bad DLen %d: line %d, file \"%s\"", int(dlen), n, r->path);
      return false;
    }
  } else {
    if (first > 0xFF) {
      LogMessage("$bad (large) ID8 %x: line %d, file \"%s\"", unsigned(first), n, r->path);
      return false;
    }
    item->frame.id = uint32_t(first) << 3;
    long value;
    if (!Hex(&p, &value) || value < 0 || value > 7) {
      LogMessage("$bad ID3: line %d, file \"%s\"", n, r->path);
      return false;
    }
    item->frame.id |= uint32_t(value);
    p = SkipBlanks(p);
    if (!*p || *p == ')') {
      LogMessage("$bad (no RTR, DLen): line %d, file \"%s\"", n, r->path);
      return false;
    }
    if (!Hex(&p, &value) || value < 0 || value > 1) {
      LogMessage("$bad RTR bit: line %d, file \"%s\"", n, r->path);
      return false;
    }
    item->frame.flags = value ? ADS841_FRAME_REMOTE : 0;
    p = SkipBlanks(p);
    if (!*p || *p == ')') {
      LogMessage("$bad (no DLen): line %d, file \"%s\"", n, r->path);
      return false;
    }
    bool digits = Hex(&p, &dlen);
    if (!digits || dlen > kSendDataMax) {
      LogMessage("$bad DLen %d: line %d, file \"%s\"", digits ? int(dlen) : 0, n, r->path);
      return false;
    }
    p = SkipBlanks(p);
    bool closed = false;
    if (*p == ')') {
      closed = true;
      p = SkipBlanks(p + 1);
    }
    if (!*p) {
      if (bracket && !closed) {
        LogMessage("$bad line %d, no right bracket; file \"%s\"", n, r->path);
        if (dlen > 0) LogMessage("$bad DLen %d: line %d, file \"%s\"", int(dlen), n, r->path);
        return false;
      }
      if (dlen > 0) {
        LogMessage("$bad DLen %d: line %d, file \"%s\"", int(dlen), n, r->path);
        return false;
      }
      item->frame.len = 0;
      return true;
    }
  }
  if (dlen == 0) {
    item->frame.len = 0;
    return ReadTime(r, p, item);
  }
  return ReadData(r, p, dlen, item);
}

void AppendItem(ScriptReader* r, const SendItem* templ) {
  SendItem* item = SendItemCreate(templ);
  if (!item) {
    r->outOfMemory = true;
    return;
  }
  SendChainAppend(&r->list, item);
  if (r->pendingCount && !r->blockStart) r->blockStart = item;
}

// ==== Block words ===========================================================================

void CloseBlock(ScriptReader* r) {
  SendItem* last = r->list.tail;
  if (!last || !r->blockStart) return;
  last->loopStart.store(r->blockStart);
  last->loopCount.store(r->pendingCount);
  last->loopRemaining.store(r->pendingCount);
}

void BlockWord(ScriptReader* r, const char* p) {
  const char* word = p;
  while (IsWordChar(*p)) ++p;
  size_t length = size_t(p - word);
  bool isLoop = length == 4 && strncasecmp(word, "LOOP", 4) == 0;
  bool isEnd = length == 3 && strncasecmp(word, "END", 3) == 0;
  if (!isLoop && !isEnd) {
    BadLine(r);
    return;
  }
  CloseBlock(r);
  r->blockStart = nullptr;
  p = SkipBlanks(p);
  if (isEnd) {
    r->pendingCount = 0;
    if (*p) BadLine(r);
    return;
  }
  r->pendingCount = 0xFFFFFFFFu;  // a bare LOOP
  if (!*p) return;
  if (!IsDigit(*p)) {
    BadLine(r);
    return;
  }
  char* end;
  unsigned long count = strtoul(p, &end, 0);
  r->pendingCount = count > 0xFFFFFFFFul ? 0xFFFFFFFFu : uint32_t(count);
  p = SkipBlanks(end);
  if (*p && *p != ';' && *p != '/') BadLine(r);
}

void DataLine(ScriptReader* r) {
  const char* p = SkipBlanks(r->line);
  if (IsComment(p)) return;
  SendItem templ{};
  char c = *p;
  if (c == 'L' || c == 'l' || c == 'E' || c == 'e') {
    BlockWord(r, p);
    return;
  }
  if (c == 'U' || c == 'u' || c == 'N' || c == 'n') {
    if (!IsBlank(p[1]) || !*SkipBlanks(p + 1)) {
      BadLine(r);
      return;
    }
    if (c == 'N' || c == 'n') templ.state.store(SEND_ITEM_INACTIVE);
    p = SkipBlanks(p + 1);
  } else if ((IsLetter(c) && !IsHexLetter(c)) || c == '_') {
    BadLine(r);
    return;
  }
  if (ReadMessage(r, p, &templ)) AppendItem(r, &templ);
}

// ==== Installation ==========================================================================

void ApplyKeys(SendList* list, const ScriptKeys& keys) {
  for (int i = 0; i < kScriptKeyCount; ++i)
    if ((keys.seen >> i) & 1) (list->*kScriptKeys[i].setting).store(keys.value[i]);
}

}  // namespace

namespace {
thread_local char tFailure[256];
}

const char* ScriptFailure() { return tFailure; }

void ScriptFailureSet(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(tFailure, sizeof tFailure, format, args);
  va_end(args);
}

int ScriptReadStream(FILE* file, const char* path, SendList* list) {
  std::unique_ptr<char[]> line(new (std::nothrow) char[kScriptLineMax + 1]);
  if (!line) {
    ScriptFailureSet("%s", strerror(ENOMEM));
    return SCRIPT_READ_NOTHING;
  }
  ScriptReader r{};
  r.file = file;
  r.path = path;
  r.line = line.get();

  bool data = false;
  LineRead got = LINE_OK;
  for (;;) {
    got = NextLine(&r);
    if (got != LINE_OK) break;
    if (SettingsLine(&r)) {
      data = true;
      break;
    }
  }
  if (!data) {
    if (!r.keys.seen) {
      if (got == LINE_BAD_CHARACTER)
        ScriptFailureSet("no text file (a control or non-ASCII byte in line %d)", r.lineNo + 1);
      else
        ScriptFailureSet("no script settings or lines in it");
      return SCRIPT_READ_NOTHING;
    }
    SendRequestStop(list, SEND_STOP);
    int result = SendListRunActive(list) ? SCRIPT_READ_PENDING : SCRIPT_READ_INSTALLED;
    ApplyKeys(list, r.keys);
    return result;
  }

  for (;;) {
    LineRead got = NextLine(&r);
    if (got == LINE_END_OF_FILE) break;
    if (got == LINE_BAD_CHARACTER) {
      SendListFreeItems(&r.list);
      ScriptFailureSet("no text file (a control or non-ASCII byte in line %d)", r.lineNo + 1);
      return SCRIPT_READ_NOTHING;
    }
    DataLine(&r);
    if (r.outOfMemory) break;
  }

  const int result = ScriptInstallList(list, &r.list);
  ApplyKeys(list, r.keys);
  return result;
}

int ScriptInstallList(SendList* list, SendChain* chain) {
  SendRequestStop(list, SEND_STOP);
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  SendChain pending{list->pendingHead, list->pendingTail};
  SendListFreeItems(&pending);
  list->pendingHead = list->pendingTail = nullptr;
  if (SendListRunActive(list)) {
    list->pendingHead = chain->head;
    list->pendingTail = chain->tail;
    *chain = SendChain{nullptr, nullptr};
    return SCRIPT_READ_PENDING;
  }
  SendListReplace(list, chain);
  return SCRIPT_READ_INSTALLED;
}

namespace {

// Opens a regular file for reading without waiting on it (UserFileOpen); null otherwise, with
// the reason as the script failure.
FILE* OpenRegular(const char* path) {
  const char* why = nullptr;
  const int fd = UserFileOpen(path, O_RDONLY, 0, &why);
  if (fd < 0) {
    if (why == kNotRegularFile) LogMessage("Read file: \"%s\" is not a regular file, nothing read", path);
    ScriptFailureSet("%s", why);
    return nullptr;
  }
  FILE* file = fdopen(fd, "r");
  if (!file) {
    ScriptFailureSet("%s", strerror(errno));
    close(fd);
  }
  return file;
}

}  // namespace

int ScriptRead(const char* path, SendList* list) {
  if (!path || !*path) return SCRIPT_READ_NOTHING;
  FILE* file = OpenRegular(path);
  if (!file) return SCRIPT_READ_NOTHING;
  int result = ScriptReadStream(file, path, list);
  fclose(file);
  return result;
}

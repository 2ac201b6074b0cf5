// dbc_reader.cpp - DbcLoadFile, DbcLoadText: the DBC reader.
//
// Index
//   Scanner        positions, blanks, names, numbers, quoted texts (UTF-8 or code page 1252)
//   References     message numbers, the signal index, warnings
//   Statements     the keyword table and one reader per statement
//   Compiling      multiplexing, decoding order, value tables, cycle times
//   Loading        DbcLoadText, DbcLoadFile, DbcErrorText
//
// The file is read into the database's own buffer and scanned in place: names and most texts
// are views of that buffer, so a token costs no allocation. The reader fills a new database
// and hands it out only when the whole file was read and compiled.
#include "app/dbc/dbc_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// ==== Scanner ===============================================================================

constexpr int kMaxStartBit = kDbcMaxLength * 8 - 1;
constexpr int kMaxSignalBits = 64;
// Message number of the pseudo message that holds the signals no message has taken; its
// signals are read and dropped.
constexpr uint64_t kIndependentSignalsNumber = 0xC0000000u;

// Powers of ten a double holds exactly: the fast path of number conversion.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;

// Code page 1252's characters 0x80..0x9F (the rest of its upper half equals Latin-1). The five
// unassigned codes keep their C1 control values.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Character classes by table: the scanner asks them for every byte of the file.
enum : uint8_t { kBlank = 1, kDigit = 2, kLetter = 4 };
constexpr auto kClasses = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'}) t[c] = kBlank;
  for (int c = '0'; c <= '9'; ++c) t[size_t(c)] = kDigit;
  for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = t[size_t(c + 'a' - 'A')] = kLetter;
  t['_'] = kLetter;
  return t;
}();
uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return ClassOf(c) & kBlank; }
bool IsDigit(char c) { return ClassOf(c) & kDigit; }
bool IsNameStart(char c) { return ClassOf(c) & kLetter; }
bool IsNameChar(char c) { return ClassOf(c) & (kLetter | kDigit); }

// Extended multiplexing link of one signal (SG_MUL_VAL_), applied when the file is read.
struct MuxLink {
  uint32_t signal, multiplexor;
  uint32_t firstRange, rangeCount;
  const char* at;
};

// What a signal line says about multiplexing, kept until compiling.
struct SignalMux {
  bool multiplexed;  // mN
  uint64_t value;    // N
  const char* at;    // the signal's name in the file
};

struct Reader {
  DbcDatabase* db;
  DbcError* error;
  const char* begin;
  const char* p;
  const char* end;  // *end is a terminating 0
  int line;
  const char* lineStart;
  // Whether the file is valid UTF-8 (else its texts are code page 1252): found out at the
  // first text with a character above 0x7F, since only texts may hold one.
  enum : uint8_t { kUnknown, kUtf8, kCp1252 } encoding;

  uint32_t message;       // the message that SG_ lines belong to, kDbcNone before the first
  bool droppingMessage;   // inside the pseudo message of unplaced signals
  std::vector<uint64_t> signalSlots;  // (message, name) to signal index (FindSignalIndex)
  uint32_t signalMask, signalCount;
  std::vector<SignalMux> signalMux;  // parallel to db->signals
  std::vector<MuxLink> muxLinks;
};

void Position(const Reader& r, const char* at, int* line, int* column) {
  if (at >= r.lineStart) {
    *line = r.line;
    *column = int(at - r.lineStart) + 1;
    return;
  }
  int n = 1;
  const char* start = r.begin;
  for (const char* q = r.begin; q < at; ++q)
    if (*q == '\n') ++n, start = q + 1;
  *line = n;
  *column = int(at - start) + 1;
}

// Where at is and the text of format: an error's parts, or a warning's.
DbcError Describe(const Reader& r, const char* at, const char* format, va_list args) {
  char text[256];
  vsnprintf(text, sizeof text, format, args);
  DbcError e;
  e.file = r.db->file;
  Position(r, at, &e.line, &e.column);
  e.expected = text;
  return e;
}

bool FailAt(Reader& r, const char* at, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool FailAt(Reader& r, const char* at, const char* format, ...) {
  va_list args;
  va_start(args, format);
  *r.error = Describe(r, at, format, args);
  va_end(args);
  return false;
}

void Warn(Reader& r, const char* at, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Warn(Reader& r, const char* at, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DbcError e = Describe(r, at, format, args);
  va_end(args);
  r.db->warnings.push_back(e.file + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.expected);
}

void SkipBlanks(Reader& r) {
  const char* p = r.p;
  while (IsBlank(*p)) {
    if (*p == '\n') ++r.line, r.lineStart = p + 1;
    ++p;
  }
  r.p = p;
}

// True when only blanks are left on the current line; stops before the line feed.
bool AtLineEnd(Reader& r) {
  while (*r.p != '\n' && IsBlank(*r.p)) ++r.p;
  return r.p >= r.end || *r.p == '\n';
}

bool Peek(Reader& r, char c) {
  SkipBlanks(r);
  return r.p < r.end && *r.p == c;
}

bool Expect(Reader& r, char c, const char* what) {
  if (!Peek(r, c)) return FailAt(r, r.p, "'%c' %s", c, what);
  ++r.p;
  return true;
}

bool PeekName(Reader& r, std::string_view* name) {
  SkipBlanks(r);
  if (!IsNameStart(*r.p)) return false;
  const char* q = r.p + 1;
  while (IsNameChar(*q)) ++q;
  *name = std::string_view(r.p, size_t(q - r.p));
  return true;
}

bool Name(Reader& r, std::string_view* name, const char* what) {
  if (!PeekName(r, name)) return FailAt(r, r.p, "%s", what);
  r.p += name->size();
  return true;
}

bool Keyword(Reader& r, std::string_view word) {
  std::string_view name;
  if (!PeekName(r, &name) || name != word) return false;
  r.p += name.size();
  return true;
}

bool Unsigned(Reader& r, uint64_t* value, const char* what) {
  SkipBlanks(r);
  if (!IsDigit(*r.p)) return FailAt(r, r.p, "%s", what);
  const char* start = r.p;
  uint64_t v = 0;
  for (; IsDigit(*r.p); ++r.p) {
    unsigned d = unsigned(*r.p - '0');
    if (v > (UINT64_MAX - d) / 10) return FailAt(r, start, "%s (the number is too large)", what);
    v = v * 10 + d;
  }
  if (IsNameChar(*r.p) || *r.p == '.') return FailAt(r, start, "%s", what);
  *value = v;
  return true;
}

struct Number {
  double value;
  bool integral;  // written without point or exponent, and within int64_t
  int64_t integer;
};

bool StartsNumber(const char* p) {
  if (*p == '+' || *p == '-') ++p;
  return IsDigit(*p) || (*p == '.' && IsDigit(p[1]));
}

// A number: optional sign, digits with an optional point (".25" and "1." included), an optional
// exponent ("1e3"). Up to 19 significant digits and an exponent a double holds exactly take
// the fast path; the rest goes through from_chars, which rounds correctly.
bool ReadNumber(Reader& r, Number* out, const char* what) {
  SkipBlanks(r);
  if (!StartsNumber(r.p)) return FailAt(r, r.p, "%s", what);
  const char* start = r.p;
  const char* q = r.p;
  bool negative = *q == '-';
  if (*q == '+' || *q == '-') ++q;
  const char* digitsStart = q;
  uint64_t mantissa = 0;
  int significant = 0, exponent = 0;
  bool exact = true, integral = true;
  for (; IsDigit(*q); ++q) {
    if (mantissa == 0 && *q == '0') continue;
    if (significant < 19) mantissa = mantissa * 10 + unsigned(*q - '0'), ++significant;
    else ++exponent, exact = false;
  }
  if (*q == '.') {
    integral = false;
    for (++q; IsDigit(*q); ++q) {
      if (mantissa == 0 && *q == '0') {
        --exponent;
        continue;
      }
      if (significant < 19) mantissa = mantissa * 10 + unsigned(*q - '0'), ++significant, --exponent;
      else exact = false;
    }
  }
  if ((*q == 'e' || *q == 'E') && (IsDigit(q[1]) || ((q[1] == '+' || q[1] == '-') && IsDigit(q[2])))) {
    integral = false;
    ++q;
    bool down = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    int e = 0;
    for (; IsDigit(*q); ++q)
      if (e < 100000) e = e * 10 + (*q - '0');
    exponent += down ? -e : e;
  }
  if (IsNameChar(*q) || *q == '.') return FailAt(r, start, "%s", what);
  double v;
  if (exact && mantissa < (uint64_t(1) << 53) && exponent >= -kMaxExactPower && exponent <= kMaxExactPower) {
    v = exponent < 0 ? double(mantissa) / kExactPowers[-exponent] : double(mantissa) * kExactPowers[exponent];
  } else {
    auto result = std::from_chars(digitsStart, q, v);
    if (result.ec == std::errc::result_out_of_range) {
      v = exponent < 0 ? 0.0 : HUGE_VAL;
    } else if (result.ec != std::errc()) {
      return FailAt(r, start, "%s", what);
    }
  }
  out->value = negative ? -v : v;
  out->integral = integral && exact && mantissa <= uint64_t(INT64_MAX);
  out->integer = out->integral ? (negative ? -int64_t(mantissa) : int64_t(mantissa)) : 0;
  r.p = q;
  return true;
}

bool Double(Reader& r, double* value, const char* what) {
  Number n;
  if (!ReadNumber(r, &n, what)) return false;
  *value = n.value;
  return true;
}

bool Integer(Reader& r, int64_t* value, const char* what) {
  SkipBlanks(r);
  const char* at = r.p;
  Number n;
  if (!ReadNumber(r, &n, what)) return false;
  if (!n.integral) return FailAt(r, at, "%s (a whole number)", what);
  *value = n.integer;
  return true;
}

void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    *out += char(c);
  } else if (c < 0x800) {
    *out += char(0xC0 | (c >> 6));
    *out += char(0x80 | (c & 0x3F));
  } else {
    *out += char(0xE0 | (c >> 12));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  }
}

bool ValidUtf8(const char* text, const char* end) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* e = reinterpret_cast<const unsigned char*>(end);
  while (p < e) {
    if (e - p >= 8) {
      uint64_t word;
      memcpy(&word, p, sizeof word);
      if (!(word & 0x8080808080808080ull)) {
        p += 8;
        continue;
      }
    }
    unsigned c = *p;
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || (more == 1 && c < 0xC2) || (more == 3 && c > 0xF4) || e - p <= more) return false;
    if (more == 2 && ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))) return false;
    if (more == 3 && ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))) return false;
    for (int i = 1; i <= more; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += more + 1;
  }
  return true;
}

// A quoted text. Inside, \" and \\ stand for the character after the backslash; a text may
// span lines. Kept as a view of the file unless it has escapes or is code page 1252 text with
// characters above 0x7F.
bool Text(Reader& r, std::string_view* text, const char* what) {
  if (!Peek(r, '"')) return FailAt(r, r.p, "%s", what);
  const char* open = r.p;
  const char* q = r.p + 1;
  bool plain = true;
  for (; q < r.end && *q != '"'; ++q) {
    if (*q == '\\' && q + 1 < r.end && (q[1] == '"' || q[1] == '\\')) {
      plain = false;
      ++q;
    } else if (*q == '\n') {
      ++r.line, r.lineStart = q + 1;
    } else if (*q & 0x80) {
      if (r.encoding == Reader::kUnknown) r.encoding = ValidUtf8(r.begin, r.end) ? Reader::kUtf8 : Reader::kCp1252;
      if (r.encoding == Reader::kCp1252) plain = false;
    }
  }
  if (q >= r.end) return FailAt(r, open, "'\"' at the end of the text");
  const char* first = open + 1;
  if (plain) {
    *text = std::string_view(first, size_t(q - first));
  } else {
    std::string& out = r.db->converted.emplace_back();
    for (const char* c = first; c < q; ++c) {
      if (*c == '\\' && (c[1] == '"' || c[1] == '\\')) ++c;
      auto byte = static_cast<unsigned char>(*c);
      if (byte < 0x80 || r.encoding == Reader::kUtf8) out += char(byte);
      else AppendUtf8(&out, byte < 0xA0 ? kCp1252High[byte - 0x80] : byte);
    }
    *text = out;
  }
  r.p = q + 1;
  return true;
}

// Past the ';' that ends a statement, over quoted texts.
bool SkipStatement(Reader& r, const char* start) {
  for (const char* q = r.p; q < r.end; ++q) {
    if (*q == '\n') {
      ++r.line, r.lineStart = q + 1;
    } else if (*q == '"') {
      r.p = q;
      std::string_view ignored;
      if (!Text(r, &ignored, "a text")) return false;
      q = r.p - 1;
    } else if (*q == ';') {
      r.p = q + 1;
      return true;
    }
  }
  return FailAt(r, start, "';' at the end of this statement");
}

// ==== References ============================================================================

uint32_t HashName(uint32_t message, std::string_view name) {
  uint32_t h = 2166136261u ^ (message * 0x9E3779B1u);
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

uint32_t MessageSlot(uint32_t key, uint32_t mask) {
  return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

void GrowMessageSlots(DbcDatabase* db) {
  uint32_t capacity = db->messageSlots.empty() ? 64 : uint32_t(db->messageSlots.size()) * 2;
  db->messageSlots.assign(capacity, 0);
  db->messageMask = capacity - 1;
  for (uint32_t i = 0; i < db->messages.size(); ++i) {
    const DbcMessage& m = db->messages[i];
    if (DbcFindMessage(*db, m.id, m.extended)) continue;  // a duplicate keeps the first
    uint32_t slot = MessageSlot(m.id | (m.extended ? kDbcExtendedFlag : 0), db->messageMask);
    while (db->messageSlots[slot]) slot = (slot + 1) & db->messageMask;
    db->messageSlots[slot] = i + 1;
  }
}

// A message number as the file writes it: bit 31 marks a 29-bit identifier. False for a
// number that is no identifier.
bool SplitNumber(uint64_t number, uint32_t* id, bool* extended) {
  if (number > 0xFFFFFFFFu) return false;
  *extended = (number & kDbcExtendedFlag) || number > kDbcStandardIdMax;
  *id = uint32_t(number & ~uint64_t(kDbcExtendedFlag));
  return *id <= kDbcExtendedIdMax;
}

// The message a statement names by number, kDbcNone (with a warning) when there is none.
bool MessageRef(Reader& r, uint32_t* index) {
  SkipBlanks(r);
  const char* at = r.p;
  uint64_t number;
  if (!Unsigned(r, &number, "a message number")) return false;
  uint32_t id;
  bool extended;
  const DbcMessage* m = SplitNumber(number, &id, &extended) ? DbcFindMessage(*r.db, id, extended) : nullptr;
  *index = m ? uint32_t(m - r.db->messages.data()) : kDbcNone;
  if (!m && number != kIndependentSignalsNumber)
    Warn(r, at, "no message %llu: the statement is ignored", static_cast<unsigned long long>(number));
  return true;
}

// A slot holds the name's hash (high half) and the signal index + 1 (low half, 0 = empty), so
// that a probe touches a signal record only when the hash matches.
uint32_t FindSignalIndex(const Reader& r, uint32_t message, std::string_view name) {
  if (r.signalSlots.empty()) return kDbcNone;
  uint32_t hash = HashName(message, name);
  for (uint32_t slot = hash & r.signalMask;; slot = (slot + 1) & r.signalMask) {
    uint64_t at = r.signalSlots[slot];
    if (!at) return kDbcNone;
    if (uint32_t(at >> 32) != hash) continue;
    const DbcSignal& s = r.db->signals[uint32_t(at) - 1];
    if (s.message == message && s.name == name) return uint32_t(at) - 1;
  }
}

void InsertSlot(Reader& r, uint64_t entry) {
  uint32_t slot = uint32_t(entry >> 32) & r.signalMask;
  while (r.signalSlots[slot]) slot = (slot + 1) & r.signalMask;
  r.signalSlots[slot] = entry;
}

// Indexes signal index under its name in its message: kDbcNone, or the signal that already
// has that name there (the index keeps that one).
uint32_t AddSignalIndex(Reader& r, uint32_t index) {
  if ((r.signalCount + 1) * 2 > r.signalSlots.size()) {
    std::vector<uint64_t> old = std::move(r.signalSlots);
    uint32_t capacity = old.empty() ? 1024 : uint32_t(old.size()) * 2;
    r.signalSlots.assign(capacity, 0);
    r.signalMask = capacity - 1;
    for (uint64_t entry : old)
      if (entry) InsertSlot(r, entry);
  }
  const DbcSignal& s = r.db->signals[index];
  uint32_t hash = HashName(s.message, s.name);
  uint32_t slot = hash & r.signalMask;
  for (; r.signalSlots[slot]; slot = (slot + 1) & r.signalMask) {
    uint64_t at = r.signalSlots[slot];
    if (uint32_t(at >> 32) != hash) continue;
    const DbcSignal& other = r.db->signals[uint32_t(at) - 1];
    if (other.message == s.message && other.name == s.name) return uint32_t(at) - 1;
  }
  r.signalSlots[slot] = uint64_t(hash) << 32 | (index + 1);
  ++r.signalCount;
  return kDbcNone;
}

// A message number and a signal name; *index is kDbcNone (with a warning) when either is unknown.
bool SignalRef(Reader& r, uint32_t* index) {
  uint32_t message;
  if (!MessageRef(r, &message)) return false;
  SkipBlanks(r);
  const char* at = r.p;
  std::string_view name;
  if (!Name(r, &name, "a signal name after the message number")) return false;
  *index = message == kDbcNone ? kDbcNone : FindSignalIndex(r, message, name);
  if (message != kDbcNone && *index == kDbcNone)
    Warn(r, at, "no signal %.*s in message %.*s: the statement is ignored", int(name.size()), name.data(),
         int(r.db->messages[message].name.size()), r.db->messages[message].name.data());
  return true;
}

uint32_t FindNode(const DbcDatabase& db, std::string_view name) {
  for (uint32_t i = 0; i < db.nodes.size(); ++i)
    if (db.nodes[i].name == name) return i;
  return kDbcNone;
}

// ==== Statements ============================================================================

bool ReadVersion(Reader& r) { return Text(r, &r.db->version, "the version text after VERSION"); }

// The list of new symbols after "NS_ :": names that are indented or alone on their line (a
// statement's keyword starts a line and has more after it).
bool ReadNewSymbols(Reader& r) {
  if (!Expect(r, ':', "after NS_")) return false;
  std::string_view name;
  while (PeekName(r, &name)) {
    const char* at = r.p;
    r.p += name.size();
    if (at != r.lineStart || AtLineEnd(r)) continue;
    r.p = at;
    break;
  }
  return true;
}

bool ReadBitTiming(Reader& r) {
  if (!Expect(r, ':', "after BS_")) return false;
  while (!AtLineEnd(r)) ++r.p;
  return true;
}

bool ReadNodes(Reader& r) {
  if (!Expect(r, ':', "after BU_")) return false;
  std::string_view name;
  while (!AtLineEnd(r) && PeekName(r, &name)) {
    r.p += name.size();
    r.db->nodes.push_back(DbcNode{name, {}});
  }
  return true;
}

// Receivers: names on the rest of the line, separated by commas or blanks.
bool ReadReceivers(Reader& r, DbcSignal* s) {
  s->firstReceiver = uint32_t(r.db->receivers.size());
  std::string_view name;
  while (!AtLineEnd(r)) {
    if (*r.p == ',') {
      ++r.p;
      continue;
    }
    if (!Name(r, &name, "a receiving node's name")) return false;
    r.db->receivers.push_back(name);
  }
  s->receiverCount = uint32_t(r.db->receivers.size()) - s->firstReceiver;
  return true;
}

// The compiled table of a signal (see DbcSignal); false when it runs past the 64th byte.
bool CompileBits(DbcSignal* s) {
  int first, last;  // the signal's bits in the frame, numbered from byte 0 onwards
  if (s->byteOrder == DBC_INTEL) {
    first = s->startBit;
    last = first + s->length - 1;
    s->shift = uint8_t(first % 8);
  } else {
    // Big-endian numbering: bit 0 is the top bit of byte 0, bit 8 the top bit of byte 1.
    first = s->startBit / 8 * 8 + 7 - s->startBit % 8;
    last = first + s->length - 1;
    s->shift = uint8_t(first % 8);
  }
  if (last > kMaxStartBit) return false;
  s->firstByte = uint8_t(first / 8);
  s->bytesNeeded = uint8_t(last / 8 + 1);
  s->spansNine = s->shift + s->length > 64;
  return true;
}

// The multiplexer indicator after a signal's name: M, mN or mNM.
bool ReadMuxIndicator(Reader& r, DbcSignal* s, SignalMux* mux) {
  const char* at = r.p;
  std::string_view word;
  if (!PeekName(r, &word)) return FailAt(r, r.p, "':' after the signal name");
  size_t i = 0;
  if (word[0] == 'm' && word.size() > 1 && IsDigit(word[1])) {
    uint64_t v = 0;
    for (i = 1; i < word.size() && IsDigit(word[i]); ++i) {
      if (v > (UINT64_MAX - 9) / 10) return FailAt(r, at, "a multiplexer value that fits 64 bits");
      v = v * 10 + unsigned(word[i] - '0');
    }
    mux->multiplexed = true;
    mux->value = v;
  }
  if (i < word.size() && word[i] == 'M') s->isMultiplexor = true, ++i;
  if (i != word.size() || (!mux->multiplexed && !s->isMultiplexor))
    return FailAt(r, at, "':' or a multiplexer indicator (M, mN, mNM) after the signal name");
  r.p += word.size();
  return true;
}

bool ReadSignal(Reader& r) {
  DbcSignal s{};
  SignalMux mux{};
  SkipBlanks(r);
  mux.at = r.p;
  if (!Name(r, &s.name, "a signal name after SG_")) return false;
  if (!Peek(r, ':') && !ReadMuxIndicator(r, &s, &mux)) return false;
  if (!Expect(r, ':', "after the signal name")) return false;
  uint64_t start, length;
  SkipBlanks(r);
  const char* startAt = r.p;
  if (!Unsigned(r, &start, "the start bit")) return false;
  if (start > uint64_t(kMaxStartBit)) return FailAt(r, startAt, "a start bit of 0 to %d", kMaxStartBit);
  if (!Expect(r, '|', "after the start bit")) return false;
  SkipBlanks(r);
  const char* lengthAt = r.p;
  if (!Unsigned(r, &length, "the signal length")) return false;
  if (length < 1 || length > uint64_t(kMaxSignalBits))
    return FailAt(r, lengthAt, "a signal length of 1 to %d bits", kMaxSignalBits);
  if (!Expect(r, '@', "after the signal length")) return false;
  if (*r.p != '0' && *r.p != '1') return FailAt(r, r.p, "the byte order 0 or 1 after '@'");
  s.byteOrder = *r.p++ == '1' ? DBC_INTEL : DBC_MOTOROLA;
  if (*r.p != '+' && *r.p != '-') return FailAt(r, r.p, "'+' or '-' after the byte order");
  s.isSigned = *r.p++ == '-';
  s.startBit = uint16_t(start);
  s.length = uint8_t(length);
  if (!CompileBits(&s)) return FailAt(r, startAt, "a signal that ends within %d bytes", kDbcMaxLength);
  if (!Expect(r, '(', "before the factor") || !Double(r, &s.factor, "the factor") ||
      !Expect(r, ',', "after the factor") || !Double(r, &s.offset, "the offset") ||
      !Expect(r, ')', "after the offset") || !Expect(r, '[', "before the minimum") ||
      !Double(r, &s.minimum, "the minimum") || !Expect(r, '|', "after the minimum") ||
      !Double(r, &s.maximum, "the maximum") || !Expect(r, ']', "after the maximum") ||
      !Text(r, &s.unit, "the unit in quotes") || !ReadReceivers(r, &s))
    return false;
  if (r.droppingMessage) return true;

  s.message = r.message;
  s.valueType = DBC_INTEGER;
  s.multiplexor = kDbcNone;
  s.muxSlot = kDbcNone;
  s.firstLabel = 0;
  s.labelCount = 0;
  uint32_t index = uint32_t(r.db->signals.size());
  DbcMessage& m = r.db->messages[r.message];
  if (s.bytesNeeded > m.length)
    Warn(r, mux.at, "signal %.*s ends beyond the message's %d bytes", int(s.name.size()), s.name.data(),
         int(m.length));
  r.db->signals.push_back(s);
  r.signalMux.push_back(mux);
  ++m.signalCount;
  if (AddSignalIndex(r, index) != kDbcNone)
    Warn(r, mux.at, "a second signal %.*s in this message: references name the first", int(s.name.size()),
         s.name.data());
  return true;
}

bool ReadMessage(Reader& r) {
  SkipBlanks(r);
  const char* at = r.p;
  uint64_t number, length;
  DbcMessage m{};
  if (!Unsigned(r, &number, "a message number after BO_")) return false;
  r.droppingMessage = number == kIndependentSignalsNumber;
  if (!r.droppingMessage && !SplitNumber(number, &m.id, &m.extended))
    return FailAt(r, at, "a message number of 11 bits, or 29 bits with bit 31 set");
  if (!Name(r, &m.name, "the message name") || !Expect(r, ':', "after the message name")) return false;
  SkipBlanks(r);
  const char* lengthAt = r.p;
  if (!Unsigned(r, &length, "the message length")) return false;
  if (length > uint64_t(kDbcMaxLength))
    return FailAt(r, lengthAt, "a message length of 0 to %d bytes", kDbcMaxLength);
  m.length = uint8_t(length);
  if (!AtLineEnd(r) && !Name(r, &m.transmitter, "the transmitting node's name")) return false;
  if (!r.droppingMessage) {
    if (m.extended && !(number & kDbcExtendedFlag))
      Warn(r, at, "message number %llu is above 0x7FF without bit 31: read as a 29-bit identifier",
           static_cast<unsigned long long>(number));
    if (DbcFindMessage(*r.db, m.id, m.extended))
      Warn(r, at, "a second message with number %llu: references name the first",
           static_cast<unsigned long long>(number));
    m.firstSignal = uint32_t(r.db->signals.size());
    r.message = uint32_t(r.db->messages.size());
    r.db->messages.push_back(m);
    if (r.db->messages.size() * 2 > r.db->messageSlots.size()) {
      GrowMessageSlots(r.db);
    } else if (!DbcFindMessage(*r.db, m.id, m.extended)) {
      uint32_t slot = MessageSlot(m.id | (m.extended ? kDbcExtendedFlag : 0), r.db->messageMask);
      while (r.db->messageSlots[slot]) slot = (slot + 1) & r.db->messageMask;
      r.db->messageSlots[slot] = r.message + 1;
    }
  }
  while (Keyword(r, "SG_"))
    if (!ReadSignal(r)) return false;
  return true;
}

bool ReadStraySignal(Reader& r) { return FailAt(r, r.p, "a message (BO_) before this signal"); }

bool ReadComment(Reader& r) {
  std::string_view text, name;
  uint32_t index;
  if (Peek(r, '"')) {
    if (!Text(r, &r.db->comment, "the comment text")) return false;
  } else if (Keyword(r, "BU_")) {
    if (!Name(r, &name, "a node name") || !Text(r, &text, "the comment text")) return false;
    if ((index = FindNode(*r.db, name)) != kDbcNone) r.db->nodes[index].comment = text;
  } else if (Keyword(r, "BO_")) {
    if (!MessageRef(r, &index) || !Text(r, &text, "the comment text")) return false;
    if (index != kDbcNone) r.db->messages[index].comment = text;
  } else if (Keyword(r, "SG_")) {
    if (!SignalRef(r, &index) || !Text(r, &text, "the comment text")) return false;
    if (index != kDbcNone) r.db->signals[index].comment = text;
  } else if (Keyword(r, "EV_")) {
    if (!Name(r, &name, "a variable name") || !Text(r, &text, "the comment text")) return false;
  } else {
    return FailAt(r, r.p, "the comment's text or its object (BU_, BO_, SG_, EV_)");
  }
  return Expect(r, ';', "after the comment");
}

struct ObjectKeyword {
  std::string_view word;
  DbcObjectKind kind;
};
constexpr ObjectKeyword kObjectKeywords[] = {
    {"BU_", DBC_OBJ_NODE}, {"BO_", DBC_OBJ_MESSAGE}, {"SG_", DBC_OBJ_SIGNAL}, {"EV_", DBC_OBJ_ENVVAR}};

DbcObjectKind ReadObjectKind(Reader& r) {
  for (const ObjectKeyword& k : kObjectKeywords)
    if (Keyword(r, k.word)) return k.kind;
  return DBC_OBJ_NETWORK;
}

struct TypeKeyword {
  std::string_view word;
  DbcAttrType type;
};
constexpr TypeKeyword kTypeKeywords[] = {{"INT", DBC_ATTR_INT},
                                         {"HEX", DBC_ATTR_HEX},
                                         {"FLOAT", DBC_ATTR_FLOAT},
                                         {"STRING", DBC_ATTR_STRING},
                                         {"ENUM", DBC_ATTR_ENUM}};

bool ReadAttrDef(Reader& r) {
  DbcAttrDef def{};
  def.object = ReadObjectKind(r);
  if (!Text(r, &def.name, "the attribute name in quotes")) return false;
  SkipBlanks(r);
  const char* at = r.p;
  std::string_view type;
  if (!Name(r, &type, "the attribute type (INT, HEX, FLOAT, STRING, ENUM)")) return false;
  const TypeKeyword* k = std::find_if(std::begin(kTypeKeywords), std::end(kTypeKeywords),
                                      [&](const TypeKeyword& t) { return type == t.word; });
  if (k == std::end(kTypeKeywords)) return FailAt(r, at, "the attribute type (INT, HEX, FLOAT, STRING, ENUM)");
  def.type = k->type;
  def.firstEnum = uint32_t(r.db->enumLabels.size());
  if (def.type == DBC_ATTR_ENUM) {
    std::string_view label;
    while (Peek(r, '"')) {
      if (!Text(r, &label, "an enumeration label")) return false;
      r.db->enumLabels.push_back(label);
      if (!Peek(r, ',')) break;
      ++r.p;
    }
  } else if (def.type != DBC_ATTR_STRING && !Peek(r, ';')) {
    if (!Double(r, &def.minimum, "the attribute's minimum") || !Double(r, &def.maximum, "the attribute's maximum"))
      return false;
  }
  def.enumCount = uint32_t(r.db->enumLabels.size()) - def.firstEnum;
  if (!Expect(r, ';', "after the attribute definition")) return false;
  r.db->attrDefs.push_back(def);
  return true;
}

// An attribute value, a number or a quoted text; an enumeration's index gives its label and
// its label its index.
bool ReadAttrValue(Reader& r, const DbcAttrDef* def, double* number, std::string_view* text) {
  *number = 0;
  *text = {};
  if (Peek(r, '"')) {
    if (!Text(r, text, "the attribute value")) return false;
    if (def && def->type == DBC_ATTR_ENUM) {
      for (uint32_t i = 0; i < def->enumCount; ++i)
        if (r.db->enumLabels[def->firstEnum + i] == *text) *number = i;
    }
    return true;
  }
  if (!Double(r, number, "the attribute value")) return false;
  if (def && def->type == DBC_ATTR_ENUM && *number >= 0 && *number < def->enumCount)
    *text = r.db->enumLabels[def->firstEnum + uint32_t(*number)];
  return true;
}

uint32_t FindAttrDef(const DbcDatabase& db, std::string_view name, DbcObjectKind object, bool anyObject) {
  for (uint32_t i = 0; i < db.attrDefs.size(); ++i)
    if (db.attrDefs[i].name == name && (anyObject || db.attrDefs[i].object == object)) return i;
  return kDbcNone;
}

bool ReadAttrDefault(Reader& r) {
  SkipBlanks(r);
  const char* at = r.p;
  std::string_view name;
  if (!Text(r, &name, "the attribute name in quotes")) return false;
  uint32_t d = FindAttrDef(*r.db, name, DBC_OBJ_NETWORK, true);
  if (d == kDbcNone) Warn(r, at, "no attribute %.*s: its default is ignored", int(name.size()), name.data());
  double number;
  std::string_view text;
  if (!ReadAttrValue(r, d == kDbcNone ? nullptr : &r.db->attrDefs[d], &number, &text)) return false;
  if (!Expect(r, ';', "after the attribute default")) return false;
  // One default serves every definition of the name (a name may be defined per object kind).
  for (DbcAttrDef& def : r.db->attrDefs)
    if (def.name == name) {
      def.hasDefault = true;
      def.defaultNumber = number;
      def.defaultText = text;
      if (def.type == DBC_ATTR_ENUM && text.empty() && number >= 0 && number < def.enumCount)
        def.defaultText = r.db->enumLabels[def.firstEnum + uint32_t(number)];
    }
  return true;
}

bool ReadAttr(Reader& r) {
  SkipBlanks(r);
  const char* at = r.p;
  DbcAttrValue v{};
  std::string_view name, target;
  if (!Text(r, &name, "the attribute name in quotes")) return false;
  v.object = ReadObjectKind(r);
  uint32_t index = 0;
  switch (v.object) {
    case DBC_OBJ_NODE:
      if (!Name(r, &target, "a node name")) return false;
      index = FindNode(*r.db, target);
      break;
    case DBC_OBJ_MESSAGE:
      if (!MessageRef(r, &index)) return false;
      break;
    case DBC_OBJ_SIGNAL:
      if (!SignalRef(r, &index)) return false;
      break;
    case DBC_OBJ_ENVVAR:
      if (!Name(r, &target, "a variable name")) return false;
      index = kDbcNone;
      break;
    case DBC_OBJ_NETWORK:
      break;
  }
  v.def = FindAttrDef(*r.db, name, v.object, false);
  if (v.def == kDbcNone)
    Warn(r, at, "no attribute %.*s for this kind of object: the value is ignored", int(name.size()), name.data());
  if (!ReadAttrValue(r, v.def == kDbcNone ? nullptr : &r.db->attrDefs[v.def], &v.number, &v.text)) return false;
  if (!Expect(r, ';', "after the attribute value")) return false;
  v.target = index;
  if (v.def != kDbcNone && index != kDbcNone) r.db->attrValues.push_back(v);
  return true;
}

// Pairs of value and label up to the ';'.
bool ReadLabels(Reader& r, uint32_t* first, uint32_t* count) {
  *first = uint32_t(r.db->labels.size());
  while (!Peek(r, ';')) {
    DbcValueLabel label;
    if (!Integer(r, &label.value, "a value or ';'") || !Text(r, &label.text, "the value's label in quotes"))
      return false;
    r.db->labels.push_back(label);
  }
  ++r.p;
  *count = uint32_t(r.db->labels.size()) - *first;
  return true;
}

bool ReadValueTable(Reader& r) {
  DbcValueTable t{};
  if (!Name(r, &t.name, "the value table's name")) return false;
  if (!ReadLabels(r, &t.firstLabel, &t.labelCount)) return false;
  std::sort(r.db->labels.begin() + t.firstLabel, r.db->labels.end(),
            [](const DbcValueLabel& a, const DbcValueLabel& b) { return a.value < b.value; });
  r.db->valueTables.push_back(t);
  return true;
}

// VAL_ of a signal; the form for environment variables (a name instead of a number) is read past.
bool ReadSignalLabels(Reader& r) {
  const char* start = r.p;
  SkipBlanks(r);
  if (!IsDigit(*r.p)) return SkipStatement(r, start);
  uint32_t index, first, count;
  if (!SignalRef(r, &index) || !ReadLabels(r, &first, &count)) return false;
  if (index == kDbcNone) return true;
  std::stable_sort(r.db->labels.begin() + first, r.db->labels.end(),
                   [](const DbcValueLabel& a, const DbcValueLabel& b) { return a.value < b.value; });
  r.db->signals[index].firstLabel = first;
  r.db->signals[index].labelCount = count;
  return true;
}

bool ReadValueType(Reader& r) {
  uint32_t index;
  if (!SignalRef(r, &index)) return false;
  if (Peek(r, ':')) ++r.p;
  SkipBlanks(r);
  const char* at = r.p;
  uint64_t type;
  if (!Unsigned(r, &type, "the value type (0, 1 float, 2 double)")) return false;
  if (type > DBC_DOUBLE) return FailAt(r, at, "the value type (0, 1 float, 2 double)");
  if (!Expect(r, ';', "after the value type")) return false;
  if (index == kDbcNone) return true;
  DbcSignal& s = r.db->signals[index];
  int bits = type == DBC_FLOAT ? 32 : type == DBC_DOUBLE ? 64 : s.length;
  if (s.length != bits) return FailAt(r, at, "a %d-bit signal for value type %d", bits, int(type));
  s.valueType = DbcValueType(type);
  return true;
}

bool ReadMuxRanges(Reader& r) {
  SkipBlanks(r);
  const char* at = r.p;
  uint32_t index;
  if (!SignalRef(r, &index)) return false;
  std::string_view name;
  SkipBlanks(r);
  const char* muxAt = r.p;
  if (!Name(r, &name, "the multiplexor's name")) return false;
  MuxLink link{index, kDbcNone, uint32_t(r.db->ranges.size()), 0, at};
  if (index != kDbcNone) {
    link.multiplexor = FindSignalIndex(r, r.db->signals[index].message, name);
    if (link.multiplexor == kDbcNone)
      return FailAt(r, muxAt, "a multiplexor of the signal's message");
  }
  do {
    DbcMuxRange range;
    SkipBlanks(r);
    const char* rangeAt = r.p;
    if (!Unsigned(r, &range.low, "a range of multiplexor values (low-high)") ||
        !Expect(r, '-', "between the range's ends") || !Unsigned(r, &range.high, "the range's upper end"))
      return false;
    if (range.high < range.low) return FailAt(r, rangeAt, "a range whose upper end is not below its lower");
    r.db->ranges.push_back(range);
    if (!Peek(r, ',')) break;
    ++r.p;
  } while (true);
  if (!Expect(r, ';', "after the ranges")) return false;
  link.rangeCount = uint32_t(r.db->ranges.size()) - link.firstRange;
  if (index != kDbcNone) r.muxLinks.push_back(link);
  return true;
}

bool ReadSignalGroup(Reader& r) {
  DbcSignalGroup g{};
  uint64_t repetitions;
  if (!MessageRef(r, &g.message) || !Name(r, &g.name, "the group's name") ||
      !Unsigned(r, &repetitions, "the group's repetitions") || !Expect(r, ':', "after the repetitions"))
    return false;
  g.repetitions = uint32_t(std::min<uint64_t>(repetitions, UINT32_MAX));
  g.firstMember = uint32_t(r.db->groupMembers.size());
  std::string_view name;
  while (!Peek(r, ';')) {
    SkipBlanks(r);
    const char* at = r.p;
    if (*r.p == ',') {
      ++r.p;
      continue;
    }
    if (!Name(r, &name, "a signal name or ';'")) return false;
    if (g.message == kDbcNone) continue;
    uint32_t s = FindSignalIndex(r, g.message, name);
    if (s == kDbcNone) Warn(r, at, "no signal %.*s in the group's message", int(name.size()), name.data());
    else r.db->groupMembers.push_back(s);
  }
  ++r.p;
  g.memberCount = uint32_t(r.db->groupMembers.size()) - g.firstMember;
  if (g.message != kDbcNone) r.db->groups.push_back(g);
  return true;
}

struct Statement {
  std::string_view keyword;
  bool (*read)(Reader& r);
};

// Every other keyword is read past up to its ';'.
constexpr Statement kStatements[] = {
    {"VERSION", ReadVersion},         {"NS_", ReadNewSymbols},         {"BS_", ReadBitTiming},
    {"BU_", ReadNodes},               {"BO_", ReadMessage},            {"SG_", ReadStraySignal},
    {"CM_", ReadComment},             {"BA_DEF_", ReadAttrDef},        {"BA_DEF_DEF_", ReadAttrDefault},
    {"BA_", ReadAttr},                {"VAL_TABLE_", ReadValueTable},  {"VAL_", ReadSignalLabels},
    {"SIG_VALTYPE_", ReadValueType},  {"SG_MUL_VAL_", ReadMuxRanges},  {"SIG_GROUP_", ReadSignalGroup},
};

bool ReadStatements(Reader& r) {
  for (SkipBlanks(r); r.p < r.end; SkipBlanks(r)) {
    const char* start = r.p;
    std::string_view word;
    if (!PeekName(r, &word)) return FailAt(r, r.p, "a keyword at the start of a statement");
    r.p += word.size();
    const Statement* s = std::find_if(std::begin(kStatements), std::end(kStatements),
                                      [&](const Statement& st) { return word == st.keyword; });
    if (s != std::end(kStatements) ? !s->read(r) : !SkipStatement(r, start)) return false;
  }
  return true;
}

// ==== Compiling =============================================================================

// Each multiplexed signal's multiplexor and ranges: SG_MUL_VAL_ where given, else the mN value
// against the message's multiplexor (the one written M, else the first that selects others).
bool LinkMultiplexors(Reader& r) {
  DbcDatabase& db = *r.db;
  std::vector<uint32_t> linked(db.signals.size(), kDbcNone);
  for (uint32_t i = 0; i < r.muxLinks.size(); ++i) {
    linked[r.muxLinks[i].signal] = i;
    db.signals[r.muxLinks[i].multiplexor].isMultiplexor = true;
  }
  for (const DbcMessage& m : db.messages) {
    uint32_t plain = kDbcNone, any = kDbcNone;
    for (uint32_t i = m.firstSignal; i < m.firstSignal + m.signalCount; ++i) {
      if (!db.signals[i].isMultiplexor) continue;
      if (any == kDbcNone) any = i;
      if (plain == kDbcNone && !r.signalMux[i].multiplexed) plain = i;
    }
    uint32_t fallback = plain != kDbcNone ? plain : any;
    for (uint32_t i = m.firstSignal; i < m.firstSignal + m.signalCount; ++i) {
      DbcSignal& s = db.signals[i];
      if (linked[i] != kDbcNone) {
        const MuxLink& link = r.muxLinks[linked[i]];
        s.multiplexor = link.multiplexor;
        s.firstRange = link.firstRange;
        s.rangeCount = link.rangeCount;
      } else if (r.signalMux[i].multiplexed) {
        if (fallback == kDbcNone || fallback == i)
          return FailAt(r, r.signalMux[i].at, "a multiplexor (M) in the message of this multiplexed signal");
        s.multiplexor = fallback;
        s.firstRange = uint32_t(db.ranges.size());
        s.rangeCount = 1;
        db.ranges.push_back(DbcMuxRange{r.signalMux[i].value, r.signalMux[i].value});
      }
    }
  }
  return true;
}

// Per message: multiplexor slots, and the decoding order in which every multiplexor comes
// before the signals it selects. A ring of signals selecting each other is refused.
bool OrderSignals(Reader& r) {
  DbcDatabase& db = *r.db;
  enum : uint8_t { kUnseen, kOnPath, kPlaced };
  std::vector<uint8_t> state(db.signals.size(), kUnseen);
  std::vector<uint32_t> path;
  db.decodeOrder.clear();
  db.decodeOrder.reserve(db.signals.size());
  for (DbcMessage& m : db.messages) {
    uint32_t slots = 0;
    for (uint32_t i = m.firstSignal; i < m.firstSignal + m.signalCount; ++i) {
      if (!db.signals[i].isMultiplexor) continue;
      if (slots == uint32_t(kDbcMaxMultiplexors))
        return FailAt(r, r.signalMux[i].at, "at most %d multiplexors in one message", kDbcMaxMultiplexors);
      db.signals[i].muxSlot = slots++;
    }
    for (uint32_t i = m.firstSignal; i < m.firstSignal + m.signalCount; ++i) {
      path.clear();
      uint32_t x = i;
      for (; x != kDbcNone && state[x] == kUnseen; x = db.signals[x].multiplexor) {
        state[x] = kOnPath;
        path.push_back(x);
      }
      if (x != kDbcNone && state[x] == kOnPath)
        return FailAt(r, r.signalMux[x].at, "multiplexors that do not select each other in a ring");
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        state[*it] = kPlaced;
        db.decodeOrder.push_back(*it);
      }
    }
    db.maxSignals = std::max(db.maxSignals, m.signalCount);
  }
  return true;
}

void ApplyCycleTimes(DbcDatabase& db) {
  uint32_t d = FindAttrDef(db, "GenMsgCycleTime", DBC_OBJ_MESSAGE, false);
  if (d == kDbcNone) return;
  auto ms = [](double v) { return v > 0 && v < double(UINT32_MAX) ? uint32_t(v) : 0u; };
  if (db.attrDefs[d].hasDefault)
    for (DbcMessage& m : db.messages) m.cycleTimeMs = ms(db.attrDefs[d].defaultNumber);
  for (const DbcAttrValue& v : db.attrValues)
    if (v.def == d) db.messages[v.target].cycleTimeMs = ms(v.number);
}

// ==== Loading ===============================================================================


// Reads db->source (sourceSize bytes of the file and a terminating 0) into db.
std::unique_ptr<DbcDatabase> Load(std::unique_ptr<DbcDatabase> db, DbcError* error) {
  Reader r{};
  r.db = db.get();
  r.error = error;
  r.begin = db->source.get();
  r.end = r.begin + db->sourceSize;
  r.p = r.begin;
  if (r.end - r.begin >= 3 && memcmp(r.p, "\xEF\xBB\xBF", 3) == 0) r.p += 3;  // byte order mark
  r.line = 1;
  r.lineStart = r.begin;
  r.message = kDbcNone;
  // Room for a signal a line of 40 characters (pages that stay unused cost nothing).
  size_t estimate = db->sourceSize / 40;
  db->signals.reserve(estimate);
  r.signalMux.reserve(estimate);
  if (!ReadStatements(r) || !LinkMultiplexors(r) || !OrderSignals(r)) return nullptr;
  ApplyCycleTimes(*db);
  return db;
}

}  // namespace

std::unique_ptr<DbcDatabase> DbcLoadText(std::string_view text, const char* file, DbcError* error) {
  auto db = std::make_unique<DbcDatabase>();
  db->file = file;
  db->source.reset(new char[text.size() + 1]);
  db->sourceSize = text.size();
  memcpy(db->source.get(), text.data(), text.size());
  db->source[text.size()] = '\0';
  return Load(std::move(db), error);
}

std::unique_ptr<DbcDatabase> DbcLoadFile(const char* path, DbcError* error) {
  auto refuse = [&](int code) {
    error->file = path;
    error->line = error->column = 0;
    error->expected = std::string("a readable file (") + strerror(code) + ")";
    return nullptr;
  };
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int code = S_ISREG(st.st_mode) ? errno : EISDIR;
    close(fd);
    return refuse(code);
  }
  auto db = std::make_unique<DbcDatabase>();
  db->file = path;
  db->source.reset(new char[size_t(st.st_size) + 1]);
  db->sourceSize = size_t(st.st_size);
  size_t got = 0, want = size_t(st.st_size);
  while (got < want) {
    ssize_t n = read(fd, db->source.get() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int code = n < 0 ? errno : EIO;
      close(fd);
      return refuse(code);
    }
    got += size_t(n);
  }
  close(fd);
  db->source[want] = '\0';
  return Load(std::move(db), error);
}

std::string DbcErrorText(const DbcError& error) {
  if (error.line == 0) return error.file + ": expected " + error.expected;
  return error.file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": expected " +
         error.expected;
}

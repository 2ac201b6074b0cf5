// trace_filter.cpp - the frame filter expressions (trace_filter.h).
//
//   Scanner      words, '=' values, parentheses, with their positions
//   Terms        the key=value terms, one parse routine per key (a table)
//   Parser       or / and / not / parentheses into postfix operations
//   Evaluation   a stack of results, no allocation
#include "app/trace/trace_filter.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string_view>

#include "app/dbc/dbc_database.h"

namespace {

// ==== Scanner ===============================================================================

struct Token {
  const char* at;  // null at the end
  size_t length;
};

// State shared by one compilation. Peek and Take are what move `at`, and error positions are
// measured from `text`. `out` collects operations in the order they are emitted, which is the
// order evaluation runs them.
struct Parser {
  const char* text;
  const char* at;
  const DbcDatabase* db;
  TraceFilter* out;
  char* error;
  size_t errorSize;
  bool failed;
};

// `at` must point into p.text, its terminating zero included, since the position is a plain
// pointer difference.
int Position(const Parser& p, const char* at) { return int(at - p.text) + 1; }

// Keeps the first failure only and returns false every time, so a caller can return its result
// directly. `format` takes exactly one "%s"; messages without a word end in "%s", which prints
// nothing for the default empty word. The word is cut to 40 characters so it fits `what`.
bool Fail(Parser& p, const char* at, const char* format, std::string_view word = {}) {
  if (p.failed) return false;
  p.failed = true;
  char what[48];
  snprintf(what, sizeof what, "%.*s", int(word.size() > 40 ? 40 : word.size()), word.data());
  char text[kTraceFilterErrorMax];
  snprintf(text, sizeof text, format, what);
  snprintf(p.error, p.errorSize, "%s at %d", text, Position(p, at));
  return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
// The terminating zero counts as an end, which is what stops the word scan in Peek at the end of
// the text.
bool EndsWord(char c) { return c == 0 || IsSpace(c) || c == '(' || c == ')'; }

// The next token without taking it: "(", ")" or a word (which may hold '=' and its value).
Token Peek(Parser& p) {
  while (IsSpace(*p.at)) ++p.at;
  // A null `at` makes Is false for every word, so the loops in And and Or stop at the end without
  // a test of their own. Peek has still moved p.at over the blanks, so callers report the end
  // through p.at.
  if (!*p.at) return Token{nullptr, 0};
  if (*p.at == '(' || *p.at == ')') return Token{p.at, 1};
  const char* end = p.at;
  while (!EndsWord(*end)) ++end;
  return Token{p.at, size_t(end - p.at)};
}

void Take(Parser& p, const Token& t) { p.at = t.at + t.length; }

bool Is(const Token& t, const char* word) {
  return t.at && t.length == strlen(word) && strncasecmp(t.at, word, t.length) == 0;
}

// The limit on operations also bounds the result stack in TraceFilterMatchParts, which has
// kTraceFilterOpsMax entries and grows by at most one per operation.
bool Emit(Parser& p, const TraceFilterOp& op, const char* at) {
  if (p.out->count == kTraceFilterOpsMax) return Fail(p, at, "more than 64 terms and operators%s");
  p.out->ops[p.out->count++] = op;
  return true;
}

// ==== Terms =================================================================================

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hex number ("0x" optional) at the start of s, up to 29 bits; its length in *used, 0 when none.
bool HexNumber(std::string_view s, uint32_t* value, size_t* used) {
  // The prefix is skipped only when something follows it, so a bare "0x" reads as the number 0
  // with "x" left over for the caller to refuse.
  size_t i = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 2 : 0;
  const size_t start = i;
  uint64_t v = 0;
  for (; i < s.size() && HexDigit(s[i]) >= 0; ++i) {
    v = v * 16 + uint64_t(HexDigit(s[i]));
    // Checking after each digit keeps v below 30 bits before the next multiplication, so a long
    // run of digits cannot wrap around to a valid identifier.
    if (v > ADS841_ID_EXTENDED_MAX) return false;
  }
  if (i == start) return false;
  *value = uint32_t(v);
  *used = i;
  return true;
}

// A single identifier becomes a range with equal ends: id=100 gives a = b = 0x100. For a mask, `a`
// is stored already masked, because evaluation compares (id & b) with a: 18FEF100/00FFFF00 stores
// a = 00FEF100, so identifier 18FEF117 passes.
bool ParseId(Parser& p, std::string_view v, const char* at, TraceFilterOp* op) {
  uint32_t a = 0, b = 0;
  size_t used = 0, used2 = 0;
  if (!HexNumber(v, &a, &used)) return Fail(p, at, "expected a hex identifier up to 1FFFFFFF, not '%s'", v);
  std::string_view rest = v.substr(used);
  if (rest.empty()) {
    *op = TraceFilterOp{TRACE_OP_ID_RANGE, 0, a, a, {}, {}};
    return true;
  }
  const char sep = rest[0];
  // The second number must use up the rest of the word, so "100-1FFz" is refused here. The length
  // check relies on HexNumber having run and set used2.
  if ((sep != '-' && sep != '/') || !HexNumber(rest.substr(1), &b, &used2) || used2 + 1 != rest.size())
    return Fail(p, at + used, "expected '-' or '/' and a hex identifier, not '%s'", rest);
  if (sep == '-' && b < a) return Fail(p, at, "range '%s' ends below its start", v);
  *op = TraceFilterOp{sep == '-' ? TRACE_OP_ID_RANGE : TRACE_OP_ID_MASK, 0, sep == '-' ? a : (a & b), b, {}, {}};
  return true;
}

struct KindWord {
  const char* word;
  uint8_t bit;
};
constexpr KindWord kKindWords[] = {
    {"std", TRACE_KIND_STD}, {"ext", TRACE_KIND_EXT}, {"fd", TRACE_KIND_FD},
    {"rtr", TRACE_KIND_RTR}, {"err", TRACE_KIND_ERR},
};

bool ParseKind(Parser& p, std::string_view v, const char* at, TraceFilterOp* op) {
  uint8_t kinds = 0;
  // `<=` lets an empty piece through the loop, so an empty value or a trailing bar, as in "fd|",
  // is refused as an unknown kind and not ignored.
  for (size_t start = 0; start <= v.size();) {
    size_t bar = v.find('|', start);
    if (bar == std::string_view::npos) bar = v.size();
    std::string_view word = v.substr(start, bar - start);
    uint8_t bit = 0;
    for (const KindWord& k : kKindWords)
      if (word.size() == strlen(k.word) && strncasecmp(word.data(), k.word, word.size()) == 0) bit = k.bit;
    if (!bit) return Fail(p, at + start, "unknown kind '%s' (std, ext, fd, rtr, err)", word);
    kinds |= bit;
    start = bar + 1;
  }
  *op = TraceFilterOp{TRACE_OP_KIND, 0, kinds, 0, {}, {}};
  return true;
}

bool ParseDir(Parser& p, std::string_view v, const char* at, TraceFilterOp* op) {
  const bool tx = v.size() == 2 && strncasecmp(v.data(), "tx", 2) == 0;
  const bool rx = v.size() == 2 && strncasecmp(v.data(), "rx", 2) == 0;
  if (!tx && !rx) return Fail(p, at, "expected tx or rx, not '%s'", v);
  *op = TraceFilterOp{TRACE_OP_DIR, 0, tx ? CAN_DIR_TX : CAN_DIR_RX, 0, {}, {}};
  return true;
}

// Each pair of characters fills one position. "11..33" gives count 3, bytes 11 00 33 and care FF
// 00 FF; a ".." position keeps both zeros from the initialisation, so its comparison holds for
// whatever byte is there.
bool ParseData(Parser& p, std::string_view v, const char* at, TraceFilterOp* op) {
  *op = TraceFilterOp{TRACE_OP_DATA, 0, 0, 0, {}, {}};
  if (v.empty()) return Fail(p, at, "expected data bytes%s");
  for (size_t i = 0; i < v.size(); i += 2) {
    if (op->count == ADS841_FRAME_DATA_MAX) return Fail(p, at + i, "more than 64 data bytes%s");
    if (i + 1 < v.size() && v[i] == '.' && v[i + 1] == '.') {
      op->count++;
      continue;
    }
    // With an odd number of characters the last one has no partner; lo is then -1 and the value is
    // refused.
    const int hi = HexDigit(v[i]), lo = i + 1 < v.size() ? HexDigit(v[i + 1]) : -1;
    if (hi < 0 || lo < 0) return Fail(p, at + i, "expected a hex byte or '..', not '%s'", v.substr(i, 2));
    op->bytes[op->count] = uint8_t(hi * 16 + lo);
    op->care[op->count++] = 0xFF;
  }
  return true;
}

// Copies the identifier and kind of the first message with that name, so the compiled filter does
// not refer to the database afterwards.
bool ParseMsg(Parser& p, std::string_view v, const char* at, TraceFilterOp* op) {
  if (!p.db) return Fail(p, at, "msg= needs a database%s");
  for (const DbcMessage& m : p.db->messages)
    if (m.name == v) {
      *op = TraceFilterOp{TRACE_OP_MSG, 0, m.id, m.extended ? 1u : 0u, {}, {}};
      return true;
    }
  return Fail(p, at, "no message '%s' in the database", v);
}

struct TermKey {
  const char* key;
  bool (*parse)(Parser& p, std::string_view value, const char* at, TraceFilterOp* op);
};
// A new key needs a row here and a mention in the unknown-word message in Term.
constexpr TermKey kTermKeys[] = {
    {"id", ParseId}, {"kind", ParseKind}, {"dir", ParseDir}, {"data", ParseData}, {"msg", ParseMsg},
};

bool Term(Parser& p, const Token& t) {
  std::string_view word(t.at, t.length);
  const size_t eq = word.find('=');
  if (eq == std::string_view::npos) return Fail(p, t.at, "expected a term such as id=100, not '%s'", word);
  std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
  for (const TermKey& k : kTermKeys)
    if (key.size() == strlen(k.key) && strncasecmp(key.data(), k.key, key.size()) == 0) {
      TraceFilterOp op{};
      Take(p, t);
      // `at` for the value is just past the '=', so errors point into the value: in "id=xyz" the
      // position is 4. A full program is reported at the start of the term.
      return k.parse(p, value, t.at + eq + 1, &op) && Emit(p, op, t.at);
    }
  return Fail(p, t.at, "unknown word '%s' (id, kind, dir, data, msg)", key);
}

// ==== Parser ================================================================================

bool Or(Parser& p);

// "not" is emitted after its operand, and calling Unary again lets it repeat. Parentheses emit
// nothing; their effect is the order in which the operations inside them come out.
bool Unary(Parser& p) {
  Token t = Peek(p);
  if (!t.at) return Fail(p, p.at, "expression ends where a term was expected%s");
  if (Is(t, "not")) {
    Take(p, t);
    return Unary(p) && Emit(p, TraceFilterOp{TRACE_OP_NOT, 0, 0, 0, {}, {}}, t.at);
  }
  if (Is(t, "(")) {
    Take(p, t);
    if (!Or(p)) return false;
    Token close = Peek(p);
    if (!Is(close, ")")) return Fail(p, close.at ? close.at : p.at, "expected ')'%s");
    Take(p, close);
    return true;
  }
  if (Is(t, ")") || Is(t, "and") || Is(t, "or")) return Fail(p, t.at, "expected a term, not '%s'", std::string_view(t.at, t.length));
  return Term(p, t);
}

// The operator goes out after its right operand, so "x and y and z" becomes x y and z and,
// grouping from the left.
bool And(Parser& p) {
  if (!Unary(p)) return false;
  for (Token t = Peek(p); Is(t, "and"); t = Peek(p)) {
    Take(p, t);
    if (!Unary(p) || !Emit(p, TraceFilterOp{TRACE_OP_AND, 0, 0, 0, {}, {}}, t.at)) return false;
  }
  return true;
}

// Operands come from And, which is why "and" binds tighter: "id=100 or kind=fd and dir=tx" comes
// out as id, kind, dir, and, or.
bool Or(Parser& p) {
  if (!And(p)) return false;
  for (Token t = Peek(p); Is(t, "or"); t = Peek(p)) {
    Take(p, t);
    if (!And(p) || !Emit(p, TraceFilterOp{TRACE_OP_OR, 0, 0, 0, {}, {}}, t.at)) return false;
  }
  return true;
}

}  // namespace

// Builds into a local filter and copies it on success, so *out keeps its old content when the
// expression is refused.
int TraceFilterCompile(const char* text, const DbcDatabase* db, TraceFilter* out, char* error, size_t errorSize) {
  if (errorSize) error[0] = 0;
  TraceFilter f{};
  Parser p{text, text, db, &f, error, errorSize, false};
  if (Peek(p).at) {
    if (!Or(p)) return 0;
    // Or stops at the first token it cannot join, such as the second term in "id=1 id=2" or a
    // stray ")", so leftover text must be refused here.
    Token rest = Peek(p);
    if (rest.at) {
      Fail(p, rest.at, "unexpected '%s' (and, or, not join terms)", std::string_view(rest.at, rest.length));
      return 0;
    }
  }
  *out = f;
  return 1;
}

// ==== Evaluation ============================================================================

bool TraceFilterMatchParts(const TraceFilter& f, uint32_t id, uint8_t flags, uint8_t dir, uint8_t len,
                           const uint8_t* data) {
  // Without this an empty filter would return stack[0] unset.
  if (f.count == 0) return true;
  const bool error = flags & ADS841_FRAME_ERROR;
  bool stack[kTraceFilterOpsMax];
  int top = 0;
  for (int i = 0; i < f.count; ++i) {
    const TraceFilterOp& op = f.ops[i];
    bool r = false;
    switch (op.code) {
      case TRACE_OP_ID_RANGE: r = !error && id >= op.a && id <= op.b; break;
      case TRACE_OP_ID_MASK: r = !error && (id & op.b) == op.a; break;
      case TRACE_OP_MSG: r = !error && id == op.a && bool(flags & ADS841_FRAME_EXTENDED) == (op.b != 0); break;
      case TRACE_OP_KIND: r = (TraceFrameKinds(flags) & op.a) != 0; break;
      case TRACE_OP_DIR: r = dir == op.a; break;
      case TRACE_OP_DATA:
        // The length test comes first so that the loop reads no byte beyond the frame's own.
        // Positions given as ".." count towards the needed length.
        r = !(flags & ADS841_FRAME_REMOTE) && len >= op.count;
        for (int b = 0; r && b < op.count; ++b) r = (data[b] & op.care[b]) == op.bytes[b];
        break;
      // Pops two results and pushes one: with top 2 it combines stack[0] and stack[1], and the
      // store below puts the result back in stack[0].
      case TRACE_OP_AND: --top; r = stack[top - 1] && stack[top]; --top; break;
      case TRACE_OP_OR: --top; r = stack[top - 1] || stack[top]; --top; break;
      case TRACE_OP_NOT: r = !stack[--top]; break;
    }
    stack[top++] = r;
  }
  // Each term pushes one result, "not" keeps the depth and "and" and "or" lower it by one, so a
  // compiled expression ends with exactly one.
  return stack[0];
}

// Trailing ".." positions count too, since they require the frame to have that many bytes: "11.."
// gives 2. Without a data= term the result is 0.
int TraceFilterDataReach(const TraceFilter& f) {
  int reach = 0;
  for (int i = 0; i < f.count; ++i)
    if (f.ops[i].code == TRACE_OP_DATA && f.ops[i].count > reach) reach = f.ops[i].count;
  return reach;
}

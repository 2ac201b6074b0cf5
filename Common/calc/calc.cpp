// calc.cpp - the expression evaluator (see calc.h): lexer, number lexer, parser and the
// arithmetic on two values. The function library is calc_math.cpp.
//
// Index
//   1. Texts and character classes
//   2. Number lexer
//   3. Lexer
//   4. Arithmetic
//   5. Parser
//   6. calc
//
// Errors unwind through the parser's return codes: every level returns 0 at once when the
// level below failed, and the first failure's code and message stay in the context.
#include "Common/calc/calc.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "Common/calc/calc_math.h"
#include "Common/clib/common_lib.h"

// ---- 1. Texts and character classes -------------------------------------------------------

static const char kMsgNoExpression[] = "No Expression";
static const char kMsgBadValue[] = "bad value";
static const char kMsgParenExpected[] = ") expected";
static const char kMsgIncorrectOperator[] = "Incorrect operator";
static const char kMsgIncorrectExpression[] = "Incorrect expression";
static const char kMsgNoCorrectExpression[] = "There is no correct expression";
static const char kMsgException[] = "calc error: exeption";
static const char kMsgDivZero[] = "div zero";
static const char kMsgNotFinite[] = "infinite or nan";
static const char kMsgTooDeep[] = "expression nested too deep";

static const char kNoteBigString[] = "very big string";
static const char kNoteNotDigit[] = "symbol not digit: here [0,F]";
static const char kNoteBadDigit[] = "bad digit found: here OCT: [0,7]; 10: [0,,9]; HEX: [0,F]";
static const char kNoteRepeating[] = "repeating symbol";
static const char kNoteBadSymbol[] = "bad symbol: here [0,9] [.,eE+-]";

// Deepest nesting of parentheses, unary operators and function calls; it keeps a hostile
// text from exhausting the stack.
static constexpr int kMaxDepth = 256;
// Divisors (and dividends of "%") below this magnitude count as zero for reals.
static constexpr double kRealZero = 1e-307;

struct CalcConstant {
  const char* name;
  double value;
};

static const CalcConstant kConstants[] = {
    {"pi", 3.141592653589793},
    {"e", 2.718281828459045},
    {"gamma", 0.5772156649015329},  // Euler's constant
    {"twopi", 6.283185307179586},
};

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Value of a digit or letter (a/A = 10 ...), or -1.
static int DigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (IsLetter(c)) return Lower(c) - 'a' + 10;
  return -1;
}

// ---- 2. Number lexer -----------------------------------------------------------------------
// The token text receives the number in the form calcParseInt64 or calcParseReal read
// ("," stored as "."). Whatever ends a number is left for the next token.

static constexpr int kTokenMax = kCalcTokenSize - 1;

// Digits of the base; a letter or digit beyond the base ends the number with a warning.
static void LexInteger(CalcContext* ctx, const char* p, int n, int base) {
  char* out = ctx->tokenText;
  for (;;) {
    int d = DigitValue(*p);
    if (d < 0) break;
    if (d >= base) {
      ctx->note = kNoteBadDigit;
      break;
    }
    if (n >= kTokenMax) {
      ctx->note = kNoteBigString;
      break;
    }
    out[n++] = *p++;
  }
  out[n] = 0;
  ctx->tokenKind = CALC_TOK_INT;
  ctx->cursor = p;
}

// Digits with one decimal point and one exponent with an optional sign right after the "e".
static void LexReal(CalcContext* ctx, const char* p, int n, bool point) {
  char* out = ctx->tokenText;
  bool exponent = false;
  for (;;) {
    char c = *p;
    bool afterE = n > 0 && (out[n - 1] == 'e' || out[n - 1] == 'E');
    bool accepted = IsDigit(c) || ((c == '.' || c == ',') && !point && !exponent) ||
                    ((c == 'e' || c == 'E') && !exponent) || ((c == '+' || c == '-') && afterE);
    if (!accepted) {
      if ((c == '.' || c == ',') && point) ctx->note = kNoteRepeating;
      else if ((c == 'e' || c == 'E') && exponent) ctx->note = kNoteRepeating;
      else if (afterE) ctx->note = kNoteBadSymbol;
      break;
    }
    if (n >= kTokenMax) {
      ctx->note = kNoteBigString;
      break;
    }
    if (c == '.' || c == ',') {
      point = true;
      c = '.';
    } else if (c == 'e' || c == 'E') {
      exponent = true;
    }
    out[n++] = c;
    ++p;
  }
  out[n] = 0;
  ctx->tokenKind = (point || exponent) ? CALC_TOK_REAL : CALC_TOK_INT;
  ctx->cursor = p;
}

static void LexNumber(CalcContext* ctx) {
  const char* p = ctx->cursor;
  char* out = ctx->tokenText;
  if (*p == '.' || *p == ',') {
    if (!IsDigit(p[1])) {
      ctx->tokenKind = CALC_TOK_INVALID;
      ctx->cursor = p + 1;
      return;
    }
    out[0] = '.';
    LexReal(ctx, p + 1, 1, true);
    return;
  }
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    int d = DigitValue(p[2]);
    if (d < 0 || d >= 16) {
      ctx->note = kNoteNotDigit;
      ctx->tokenKind = CALC_TOK_INVALID;
      ctx->cursor = p + 2;
      return;
    }
    out[0] = p[0];
    out[1] = p[1];
    LexInteger(ctx, p + 2, 2, 16);
    return;
  }
  // A point or an exponent anywhere further on sends octal and decimal numbers to the real
  // lexer, which still gives an integer token when this number has neither.
  if (strpbrk(p, ".,eE")) LexReal(ctx, p, 0, false);
  else LexInteger(ctx, p, 0, p[0] == '0' ? 8 : 10);
}

// ---- 3. Lexer ------------------------------------------------------------------------------

struct OperatorToken {
  char text[3];
  int op;
};

// Two-character operators first: they are tried before the single characters.
static const OperatorToken kOperators2[] = {
    {"!=", CALC_OP_NE}, {"&&", CALC_OP_LAND}, {"**", CALC_OP_POW}, {"==", CALC_OP_EQ}, {"||", CALC_OP_LOR},
    {"<=", CALC_OP_LE}, {"<<", CALC_OP_SHL},  {">=", CALC_OP_GE},  {">>", CALC_OP_SHR},
};
static const OperatorToken kOperators1[] = {
    {"+", CALC_OP_ADD},    {"-", CALC_OP_SUB},    {"*", CALC_OP_MUL},    {"/", CALC_OP_DIV},
    {"%", CALC_OP_MOD},    {"^", CALC_OP_XOR},    {"(", CALC_OP_LPAREN}, {")", CALC_OP_RPAREN},
    {"=", CALC_OP_ASSIGN}, {"!", CALC_OP_NOT},    {"~", CALC_OP_COMPL},  {"&", CALC_OP_AND},
    {"|", CALC_OP_OR},     {">", CALC_OP_GT},     {"<", CALC_OP_LT},
};
// Pairs that are always mistakes.
static const char* const kInvalidPairs[] = {"%%", "^^", "<>", "><"};

static const OperatorToken* FindOperator1(char c) {
  for (const OperatorToken& t : kOperators1)
    if (c == t.text[0]) return &t;
  return nullptr;
}

static void SetOperator(CalcContext* ctx, int kind, const OperatorToken& t, size_t length) {
  ctx->tokenKind = kind;
  ctx->tokenOp = t.op;
  memcpy(ctx->tokenText, t.text, length);
  ctx->tokenText[length] = 0;
  ctx->cursor += length;
}

// p[0] is one of the operator characters. previousKind and first describe the token before
// this one: "!" and "~" are prefix operators only, at the start of the text or after another
// operator.
static void LexOperator(CalcContext* ctx, int previousKind, bool first) {
  const char* p = ctx->cursor;
  if (p[0] == '/' && p[1] == '/') {
    ctx->tokenKind = CALC_TOK_END;
    ctx->cursor = p + strlen(p);
    return;
  }
  for (const OperatorToken& t : kOperators2)
    if (p[0] == t.text[0] && p[1] == t.text[1]) return SetOperator(ctx, CALC_TOK_OP2, t, 2);
  for (const char* pair : kInvalidPairs)
    if (p[0] == pair[0] && p[1] == pair[1]) {
      ctx->tokenKind = CALC_TOK_INVALID;
      ctx->cursor = p + 2;
      return;
    }
  if ((p[0] == '!' || p[0] == '~') && !first && previousKind != CALC_TOK_OP1 && previousKind != CALC_TOK_OP2) {
    ctx->tokenKind = CALC_TOK_INVALID;
    ctx->note = kMsgNoCorrectExpression;
    ctx->cursor = p + 1;
    return;
  }
  SetOperator(ctx, CALC_TOK_OP1, *FindOperator1(p[0]), 1);
}

static void LexIdentifier(CalcContext* ctx) {
  const char* p = ctx->cursor;
  int n = 0;
  // The first kTokenMax characters are kept; the rest of the name is skipped.
  for (; IsLetter(*p) || IsDigit(*p) || *p == '_'; ++p)
    if (n < kTokenMax) ctx->tokenText[n++] = *p;
  ctx->tokenText[n] = 0;
  ctx->tokenKind = CALC_TOK_IDENT;
  ctx->cursor = p;
}

// Reads one token into the context.
static void NextToken(CalcContext* ctx) {
  int previousKind = ctx->tokenKind;
  bool first = ctx->tokenCount == 0;
  ++ctx->tokenCount;
  ctx->tokenOp = CALC_OP_NONE;
  ctx->tokenText[0] = 0;
  const char* p = ctx->cursor;
  while (IsBlank(*p)) ++p;
  ctx->cursor = p;
  char c = *p;
  if (c == 0) {
    ctx->tokenKind = CALC_TOK_END;
  } else if (IsDigit(c) || c == '.' || c == ',') {
    LexNumber(ctx);
  } else if (FindOperator1(c)) {
    LexOperator(ctx, previousKind, first);
  } else if (c == '#' || c == ';' || c == '@') {
    ctx->tokenKind = CALC_TOK_END;  // a comment runs to the end of the text
    ctx->cursor = p + strlen(p);
  } else if (IsLetter(c) || c == '_') {
    LexIdentifier(ctx);
  } else {
    ctx->tokenKind = CALC_TOK_INVALID;
    ctx->note = kMsgNoCorrectExpression;
    ctx->cursor = p + 1;
  }
}

// ---- 4. Arithmetic -------------------------------------------------------------------------

static int Fail(CalcContext* ctx, int code, const char* message) {
  ctx->errorCode = code;
  ctx->message = message;
  return 0;
}

static int FailArith(CalcContext* ctx, int op, const char* message) {
  ctx->failingOp = op;
  return Fail(ctx, CALC_ERR_ARITH, message);
}

static double ToReal(const CalcValue& v) { return v.type == CALC_INT ? (double)v.integer : v.real; }

// Truncation toward zero, saturated to the 64-bit range (a plain cast of a larger real is
// undefined).
static int64_t ToInt(const CalcValue& v) {
  if (v.type == CALC_INT) return v.integer;
  double r = v.real;
  if (!(r == r)) return 0;
  if (r >= 9223372036854775808.0) return INT64_MAX;
  if (r <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)r;
}

static void SetInt(CalcContext* ctx, int64_t v) {
  ctx->value.type = CALC_INT;
  ctx->value.integer = v;
}

static void SetReal(CalcContext* ctx, double v) {
  ctx->value.type = CALC_REAL;
  ctx->value.real = v;
}

// Wrapping integer arithmetic is done on unsigned values; the conversion back is modulo 2^64.
static int64_t Wrap(uint64_t u) { return (int64_t)u; }

// A finite real result, with the note when it sits at the largest double (a clamped power).
static int SetCheckedReal(CalcContext* ctx, int op, double r) {
  if (!isfinite(r)) return FailArith(ctx, op, kMsgNotFinite);
  if (fabs(r) == DBL_MAX) ctx->note = calcPowText(CALC_POW_WARNING);
  SetReal(ctx, r);
  return 1;
}

static int SetPower(CalcContext* ctx, double r, int code) {
  if (code > 0) return FailArith(ctx, CALC_OP_POW, calcPowText(code));
  if (code < 0) ctx->note = calcPowText(code);
  return SetCheckedReal(ctx, CALC_OP_POW, r);
}

// Comparisons and the logical operators; the result is an integer 0 or 1.
static int64_t CompareReal(int op, double x, double y) {
  switch (op) {
    case CALC_OP_LT: return x < y;
    case CALC_OP_GT: return x > y;
    case CALC_OP_LE: return x <= y;
    case CALC_OP_GE: return x >= y;
    case CALC_OP_EQ: return !(x < y) && !(x > y);
    case CALC_OP_NE: return (x < y) || (x > y);
    case CALC_OP_LAND: return x != 0 && y != 0;
    default: return x != 0 || y != 0;  // CALC_OP_LOR
  }
}

static int64_t CompareInt(int op, int64_t x, int64_t y) {
  switch (op) {
    case CALC_OP_LT: return x < y;
    case CALC_OP_GT: return x > y;
    case CALC_OP_LE: return x <= y;
    case CALC_OP_GE: return x >= y;
    case CALC_OP_EQ: return x == y;
    case CALC_OP_NE: return x != y;
    case CALC_OP_LAND: return x != 0 && y != 0;
    default: return x != 0 || y != 0;  // CALC_OP_LOR
  }
}

static bool IsBitwise(int op) {
  return op == CALC_OP_AND || op == CALC_OP_OR || op == CALC_OP_XOR || op == CALC_OP_SHL || op == CALC_OP_SHR;
}

static int ApplyBitwise(CalcContext* ctx, int op, int64_t x, int64_t n) {
  uint64_t u = (uint64_t)x, v = (uint64_t)n;
  switch (op) {
    case CALC_OP_AND: SetInt(ctx, Wrap(u & v)); return 1;
    case CALC_OP_OR: SetInt(ctx, Wrap(u | v)); return 1;
    case CALC_OP_XOR: SetInt(ctx, Wrap(u ^ v)); return 1;
    default: break;
  }
  // Counts beyond 63 shift by 63; a negative count shifts everything out.
  if (n > 63) n = 63;
  if (n < 0) SetInt(ctx, op == CALC_OP_SHL ? 0 : (x < 0 ? -1 : 0));
  else if (op == CALC_OP_SHL) SetInt(ctx, Wrap(u << n));
  else SetInt(ctx, x >> n);
  return 1;
}

static int ApplyReal(CalcContext* ctx, int op, double x, double y) {
  switch (op) {
    case CALC_OP_ADD: return SetCheckedReal(ctx, op, x + y);
    case CALC_OP_SUB: return SetCheckedReal(ctx, op, x - y);
    case CALC_OP_MUL: return SetCheckedReal(ctx, op, x * y);
    case CALC_OP_DIV:
      if (fabs(y) < kRealZero) return FailArith(ctx, op, kMsgDivZero);
      return SetCheckedReal(ctx, op, x / y);
    case CALC_OP_MOD:
      if (fabs(y) < kRealZero) return FailArith(ctx, op, kMsgDivZero);
      return SetCheckedReal(ctx, op, fabs(x) < kRealZero ? 0.0 : fmod(x, y));
    case CALC_OP_POW: {
      int code;
      double r = calcPowReal(x, y, &code);
      return SetPower(ctx, r, code);
    }
    default: SetInt(ctx, CompareReal(op, x, y)); return 1;
  }
}

static int ApplyInt(CalcContext* ctx, int op, int64_t x, int64_t y) {
  uint64_t u = (uint64_t)x, v = (uint64_t)y;
  switch (op) {
    case CALC_OP_ADD: SetInt(ctx, Wrap(u + v)); return 1;
    case CALC_OP_SUB: SetInt(ctx, Wrap(u - v)); return 1;
    case CALC_OP_MUL: SetInt(ctx, Wrap(u * v)); return 1;
    case CALC_OP_DIV:
      if (y == 0) return FailArith(ctx, op, kMsgDivZero);
      // -1 negates by wrapping: the smallest integer divided by -1 stays itself.
      SetInt(ctx, y == 1 ? x : y == -1 ? Wrap(0 - u) : x / y);
      return 1;
    case CALC_OP_MOD:
      if (y == 0) return FailArith(ctx, op, kMsgDivZero);
      // Every integer divides by 1 and -1 without remainder; "%" itself would trap on the
      // smallest integer and -1.
      SetInt(ctx, (x == 0 || y == 1 || y == -1) ? 0 : x % y);
      return 1;
    case CALC_OP_POW: {
      int code;
      double r = calcPowInt((double)x, y, &code);
      return SetPower(ctx, r, code);
    }
    default: SetInt(ctx, CompareInt(op, x, y)); return 1;
  }
}

// left op ctx->value, into ctx->value.
static int Apply(CalcContext* ctx, int op, const CalcValue& left) {
  CalcValue right = ctx->value;
  if (right.type == CALC_NONE) {
    ctx->value = left;
    return 1;
  }
  if (IsBitwise(op)) return ApplyBitwise(ctx, op, ToInt(left), ToInt(right));
  if (left.type == CALC_REAL || right.type == CALC_REAL) return ApplyReal(ctx, op, ToReal(left), ToReal(right));
  return ApplyInt(ctx, op, left.integer, right.integer);
}

// ---- 5. Parser -----------------------------------------------------------------------------

static int Expression(CalcContext* ctx);
static int Factor(CalcContext* ctx);

static bool IsOperator(const CalcContext* ctx, int op) {
  return (ctx->tokenKind == CALC_TOK_OP1 || ctx->tokenKind == CALC_TOK_OP2) && ctx->tokenOp == op;
}

// The operator of the current token when it continues a term (all of one precedence), or
// CALC_OP_NONE. "(" stands for the multiplication it implies.
static int InfixOperator(const CalcContext* ctx) {
  if (ctx->tokenKind != CALC_TOK_OP1 && ctx->tokenKind != CALC_TOK_OP2) return CALC_OP_NONE;
  switch (ctx->tokenOp) {
    case CALC_OP_ADD: case CALC_OP_SUB: case CALC_OP_RPAREN: case CALC_OP_ASSIGN:
    case CALC_OP_NOT: case CALC_OP_COMPL:
      return CALC_OP_NONE;
    default:
      return ctx->tokenOp;
  }
}

// Calls a table function on the current value.
static int CallFunction(CalcContext* ctx, const CalcFunction* f) {
  if (!f->routine(ctx)) {
    ctx->errorCode = CALC_ERR_SYNTAX;
    return 0;
  }
  if (ctx->value.type == CALC_REAL && !isfinite(ctx->value.real)) {
    ctx->note = f->name;
    return Fail(ctx, CALC_ERR_FUNCTION, kMsgNotFinite);
  }
  return 1;
}

// The entry called by its whole name (or whole second name), or null.
static const CalcFunction* FindByName(const char* name) {
  for (const CalcFunction* f = calcFunctionTable; f->name; ++f)
    if (strcasecmp(name, f->name) == 0 ||
        (f->secondForm == CALC_ALIAS_WHOLE && strcasecmp(name, f->secondName) == 0))
      return f;
  return nullptr;
}

// The entry called as name + digits ("sin30", "log5"), given the length of the name part.
static const CalcFunction* FindByPrefix(const char* ident, size_t length) {
  for (const CalcFunction* f = calcFunctionTable; f->name; ++f) {
    if (Lower(ident[0]) != Lower(f->name[0])) continue;
    if (strlen(f->name) == length && strncasecmp(ident, f->name, length) == 0) return f;
    if (f->secondForm == CALC_ALIAS_DIGITS && strlen(f->secondName) == length &&
        strncasecmp(ident, f->secondName, length) == 0)
      return f;
  }
  return nullptr;
}

// A constant, a function call with the next factor as argument, or a function call whose
// argument is the digit run ending the name.
static int Identifier(CalcContext* ctx) {
  const char* ident = ctx->tokenText;
  for (const CalcConstant& c : kConstants)
    if (strcasecmp(ident, c.name) == 0) {
      SetReal(ctx, c.value);
      NextToken(ctx);
      return 1;
    }
  if (const CalcFunction* f = FindByName(ident)) {
    NextToken(ctx);
    if (!Factor(ctx)) return 0;
    return CallFunction(ctx, f);
  }
  size_t length = strlen(ident);
  size_t nameLength = length;
  while (nameLength > 0 && IsDigit(ident[nameLength - 1])) --nameLength;
  if (nameLength < length && nameLength > 0) {
    if (const CalcFunction* f = FindByPrefix(ident, nameLength)) {
      SetReal(ctx, calcParseReal(ident + nameLength, nullptr));
      NextToken(ctx);
      return CallFunction(ctx, f);
    }
  }
  return Fail(ctx, CALC_ERR_SYNTAX, kMsgIncorrectExpression);
}

static int Number(CalcContext* ctx) {
  if (ctx->tokenKind == CALC_TOK_INT) {
    SetInt(ctx, calcParseInt64(ctx->tokenText, nullptr, 0, 0));
  } else {
    double r = calcParseReal(ctx->tokenText, nullptr);
    if (isinf(r)) return Fail(ctx, CALC_ERR_SYNTAX, kMsgBadValue);
    SetReal(ctx, r);
  }
  NextToken(ctx);
  return 1;
}

// A prefix operator applied to the factor after it.
static int Unary(CalcContext* ctx, int op) {
  NextToken(ctx);
  if (!Factor(ctx)) return 0;
  CalcValue& v = ctx->value;
  switch (op) {
    case CALC_OP_SUB:
      if (v.type == CALC_INT) v.integer = Wrap(0 - (uint64_t)v.integer);
      else v.real = -v.real;
      break;
    case CALC_OP_NOT:
      if (v.type == CALC_INT) v.integer = v.integer == 0;
      else v.real = v.real == 0 ? 1.0 : 0.0;
      break;
    case CALC_OP_COMPL:
      SetInt(ctx, ~ToInt(v));
      break;
    default:  // CALC_OP_ADD
      break;
  }
  return 1;
}

static int FactorBody(CalcContext* ctx) {
  switch (ctx->tokenKind) {
    case CALC_TOK_INT:
    case CALC_TOK_REAL:
      return Number(ctx);
    case CALC_TOK_IDENT:
      return Identifier(ctx);
    case CALC_TOK_OP1:
      switch (ctx->tokenOp) {
        case CALC_OP_ADD: case CALC_OP_SUB: case CALC_OP_NOT: case CALC_OP_COMPL:
          return Unary(ctx, ctx->tokenOp);
        case CALC_OP_LPAREN:
          NextToken(ctx);
          if (!Expression(ctx)) return 0;
          if (!IsOperator(ctx, CALC_OP_RPAREN)) return Fail(ctx, CALC_ERR_SYNTAX, kMsgParenExpected);
          NextToken(ctx);
          return 1;
        default:
          return Fail(ctx, CALC_ERR_SYNTAX, kMsgIncorrectOperator);
      }
    case CALC_TOK_OP2:
      return Fail(ctx, CALC_ERR_SYNTAX, kMsgIncorrectOperator);
    default:  // end of text, invalid input
      return Fail(ctx, CALC_ERR_SYNTAX, kMsgNoCorrectExpression);
  }
}

static int Factor(CalcContext* ctx) {
  if (ctx->depth >= kMaxDepth) return Fail(ctx, CALC_ERR_SYNTAX, kMsgTooDeep);
  ++ctx->depth;
  int ok = FactorBody(ctx);
  --ctx->depth;
  return ok;
}

// Factors joined by the infix operators, left to right; "(" right after a factor multiplies.
static int Term(CalcContext* ctx) {
  if (!Factor(ctx)) return 0;
  for (;;) {
    int op = InfixOperator(ctx);
    if (op == CALC_OP_NONE) return 1;
    CalcValue left = ctx->value;
    if (op == CALC_OP_LPAREN) op = CALC_OP_MUL;  // the factor reads the parentheses
    else NextToken(ctx);
    if (!Factor(ctx)) return 0;
    if (!Apply(ctx, op, left)) return 0;
  }
}

// Terms joined by "+" and "-", left to right.
static int Expression(CalcContext* ctx) {
  if (!Term(ctx)) return 0;
  while (IsOperator(ctx, CALC_OP_ADD) || IsOperator(ctx, CALC_OP_SUB)) {
    int op = ctx->tokenOp;
    CalcValue left = ctx->value;
    NextToken(ctx);
    if (!Term(ctx)) return 0;
    if (!Apply(ctx, op, left)) return 0;
  }
  return 1;
}

// ---- 6. calc -------------------------------------------------------------------------------

int calc(CalcContext* ctx, const char* text) {
  char* buffer = ctx->tokenText;
  *ctx = CalcContext{};
  ctx->tokenText = buffer;
  if (!text || !*text) return Fail(ctx, CALC_ERR_EMPTY, kMsgNoExpression);
  if (!ctx->tokenText) {
    ctx->tokenText = (char*)malloc(kCalcTokenSize);
    if (!ctx->tokenText) {
      ReportError("calc", CLIB_ERR_ALLOC);
      return Fail(ctx, CALC_ERR_MEMORY, nullptr);
    }
  }
  ctx->start = ctx->cursor = text;
  int ok;
  try {
    NextToken(ctx);
    ok = Expression(ctx);
  } catch (...) {
    ReportError("calc", CLIB_ERR_EXCEPTION);
    return Fail(ctx, CALC_ERR_EXCEPTION, kMsgException);
  }
  if (!ok) {
    if (!ctx->errorCode) ctx->errorCode = CALC_ERR_SYNTAX;
    return 0;
  }
  if (ctx->value.type == CALC_REAL && !isfinite(ctx->value.real)) return Fail(ctx, CALC_ERR_RESULT, kMsgNotFinite);
  ctx->result = ctx->value;
  return 1;
}

void calcRelease(CalcContext* ctx) {
  free(ctx->tokenText);
  ctx->tokenText = nullptr;
}

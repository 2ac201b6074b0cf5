// calc.h - the expression evaluator: arithmetic expressions typed into value fields
// ("0x10+2", "3*(4-1)", "sin(pi/2)") evaluated to a 64-bit integer or a double.
//
// Integers and reals are kept apart: integer arithmetic wraps modulo 2^64, a real operand
// makes the operation real. All infix operators share one precedence level and apply left
// to right; "+" and "-" bind looser, unary operators tighter than all of them. Errors end
// the evaluation at once and leave a code and a message in the context.
//
// One long-lived context serves many evaluations; it is not re-entrant (one evaluation at a
// time, on one thread). Its token buffer is allocated on the first evaluation and kept until
// calcRelease. Leaves out: variables, assignment and functions of more than one argument.
#pragma once

#include <stdint.h>

// ---- Values --------------------------------------------------------------------------------

enum : uint32_t {
  CALC_NONE = 0,         // no value
  CALC_INT = 0x80000,    // CalcValue.integer holds the value
  CALC_REAL = 0x100000,  // CalcValue.real holds the value
};

struct CalcValue {
  uint32_t type;  // CALC_NONE, CALC_INT or CALC_REAL
  double real;
  int64_t integer;
};

// ---- Token kinds ---------------------------------------------------------------------------

enum : int {
  CALC_TOK_REAL = 2,
  CALC_TOK_INT = 3,
  CALC_TOK_OP1 = 4,    // one of "+-*/%^()=!~&|><"
  CALC_TOK_OP2 = 5,    // "!=", "&&", "**", "==", "||", "<=", "<<", ">=", ">>"
  CALC_TOK_IDENT = 6,
  CALC_TOK_END = 8,    // end of text, or a comment
  CALC_TOK_INVALID = 9,
};

// Operator codes of operator tokens (CalcContext.tokenOp) and of a failed operation
// (CalcContext.failingOp).
enum : int {
  CALC_OP_NONE = 0,
  CALC_OP_ADD, CALC_OP_SUB, CALC_OP_MUL, CALC_OP_DIV, CALC_OP_MOD, CALC_OP_POW,
  CALC_OP_AND, CALC_OP_OR, CALC_OP_XOR, CALC_OP_SHL, CALC_OP_SHR,
  CALC_OP_LT, CALC_OP_GT, CALC_OP_LE, CALC_OP_GE, CALC_OP_EQ, CALC_OP_NE,
  CALC_OP_LAND, CALC_OP_LOR,
  CALC_OP_LPAREN, CALC_OP_RPAREN, CALC_OP_ASSIGN, CALC_OP_NOT, CALC_OP_COMPL,
};

// ---- Error codes ---------------------------------------------------------------------------

enum : int {
  CALC_ERR_SYNTAX = 1,     // any syntax message, or none
  CALC_ERR_ARITH = 2,      // failingOp says which operator
  CALC_ERR_FUNCTION = 3,   // a function's result is not finite; the note names the function
  CALC_ERR_EXCEPTION = 4,  // an exception inside the evaluation (reported as "calc", -5)
  CALC_ERR_MEMORY = 5,     // the token buffer could not be allocated
  CALC_ERR_RESULT = 9,     // the final result is not finite
  CALC_ERR_EMPTY = 10,     // null or empty text
};

// Size of the token buffer: 256 characters and the terminator.
constexpr int kCalcTokenSize = 257;

// ---- The evaluator state -------------------------------------------------------------------

struct CalcContext {
  int tokenKind;           // CALC_TOK_* of the current token
  int tokenOp;             // CALC_OP_* of the current operator token, else CALC_OP_NONE
  char* tokenText;         // kCalcTokenSize bytes, allocated on the first evaluation
  const char* cursor;      // next character to read
  const char* start;       // start of the expression text
  int tokenCount;          // tokens read so far
  int errorCode;           // 0 or CALC_ERR_*
  int failingOp;           // CALC_OP_* of an arithmetic error
  int depth;               // nesting depth of the factor being read
  CalcValue value;         // value being computed
  CalcValue result;        // value handed back by calc
  const char* message;     // error text, or null
  const char* note;        // secondary text (a warning, or the function whose result failed)
};

// Evaluates text. 1: the result is in ctx->result. 0: ctx->errorCode and ctx->message say
// why (error code 10 for a null or empty text). The context starts zeroed and is reset by
// every call, all but its token buffer.
int calc(CalcContext* ctx, const char* text);

// Frees the token buffer; the context can be used again afterwards.
void calcRelease(CalcContext* ctx);

// ---- Number conversions --------------------------------------------------------------------

enum : int {
  CALC_PARSE_UNSIGNED = 0x01,     // limits of the unsigned type; a "-" negates modulo 2^width
  CALC_PARSE_CLAMP_DIGIT = 0x10,  // a digit beyond the base counts as the highest digit
};

// Integer text to number, as strtoll/strtoull: blanks and one sign are skipped; base 0
// takes "0x"/"0X" as 16, a leading "0" as 8, else 10; base 16 also skips "0x". Digits are
// 0-9 and letters in either case. Bases 1 and above 36 are invalid (0, end = text).
// Overflow sets errno to ERANGE and gives the limit of the type. *end (if not null) is left
// behind the last digit, or at text when there is none (result 0).
int64_t calcParseInt64(const char* text, const char** end, int base, int flags);
int32_t calcParseInt32(const char* text, const char** end, int base, int flags);

// Decimal real text to number as strtod in the "C" locale, whatever the process locale.
double calcParseReal(const char* text, const char** end);

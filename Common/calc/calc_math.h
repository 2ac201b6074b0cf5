// calc_math.h - the evaluator's function library: the table of named one-argument functions
// with their domain checks, and the two power routines behind "**".
//
// A function works on ctx->value in place: it reads the argument, writes the result and
// returns 1, or stores its failure text in ctx->message and returns 0. Unless a function
// says otherwise an integer argument is taken as a real and the result is real. Leaves out:
// functions of several arguments.
#pragma once

#include <stdint.h>

#include "Common/calc/calc.h"

using CalcFunctionRoutine = int (*)(CalcContext* ctx);

// How a table entry's second name may be written.
enum : int {
  CALC_ALIAS_NONE = 0,
  CALC_ALIAS_DIGITS = 1,  // only directly followed by a digit run: "log5" is ln(5)
  CALC_ALIAS_WHOLE = 2,   // only as the whole name: "log10(100)" is lg10(100)
};

struct CalcFunction {
  const char* name;
  const char* secondName;  // or null
  int secondForm;          // CALC_ALIAS_*
  CalcFunctionRoutine routine;
};

// The table the evaluator searches, in order, ended by an entry with a null name. It points
// at kCalcFunctions; tests may point it at a table of their own to make a call fail.
extern const CalcFunction* calcFunctionTable;
extern const CalcFunction kCalcFunctions[];

// Result codes of the power routines.
enum : int {
  CALC_POW_OK = 0,
  CALC_POW_NOT_FINITE = 2,     // "infinite or nan"
  CALC_POW_OVERFLOW = 3,       // "owerflow"
  CALC_POW_ZERO_BASE = 4,      // "Raising zero into y that is not greater than 0"
  CALC_POW_NEGATIVE_BASE = 5,  // "Raising number, that is less than zero into not integer y"
  CALC_POW_WARNING = -1,       // "possible owerflow"; the evaluation goes on
};

// x ** y when either operand is real.
double calcPowReal(double x, double y, int* code);
// x ** n by square and multiply; clamps an overflowing product to the largest double.
double calcPowInt(double x, int64_t n, int* code);

// The text of a power routine's result code, or null for CALC_POW_OK.
const char* calcPowText(int code);

// The two special functions that are computed here rather than taken from the C library.
double calcGamma(double x);
double calcBesselI0(double x);

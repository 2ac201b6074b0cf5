// torvikctl calc EXPR: evaluates an expression as a value field in expression mode does and
// prints the result (an integer, or a real with 17 significant digits), or
// "error N: message" with exit code 1. A note of the evaluator goes to standard error.
#include <inttypes.h>
#include <stdio.h>

#include "Common/calc/calc.h"
#include "tools/commands.h"

int CtlRun_calc(int argc, char** argv) {
  if (argc != 1) {
    fprintf(stderr, "usage: torvikctl calc EXPR\n");
    return 2;
  }
  CalcContext ctx{};
  int ok = calc(&ctx, argv[0]);
  calcRelease(&ctx);
  if (ctx.note) fprintf(stderr, "note: %s\n", ctx.note);
  if (!ok) {
    printf("error %d: %s\n", ctx.errorCode, ctx.message ? ctx.message : "");
    return 1;
  }
  if (ctx.result.type == CALC_REAL) printf("%.17g\n", ctx.result.real);
  else printf("%" PRId64 "\n", ctx.result.integer);
  return 0;
}

// calc_math.cpp - the evaluator's function library and power routines (see calc_math.h).
//
// Index
//   1. Argument and result helpers
//   2. The functions of the table
//   3. Gamma and the modified Bessel function I0
//   4. The function table
//   5. Power routines
//
// exp, ln, lg10 and the real power of a positive base use the C library's own routines:
// computed through log2 and a power of 2 they would lose the last digits for most arguments
// (the error of y log2 x grows with the size of the result).
#include "Common/calc/calc_math.h"

#include <float.h>
#include <math.h>

// ---- 1. Argument and result helpers -------------------------------------------------------

// Smallest argument the logarithms accept (2^-52).
static constexpr double kLogMinArgument = 2.220446049250313e-16;
// Magnitude below which a sine or cosine counts as zero for tang and ctang.
static constexpr double kTrigZero = 1e-307;
static constexpr double kPi = 3.141592653589793;
static constexpr double kEulerGamma = 0.5772156649015329;

static double ArgReal(const CalcContext* ctx) {
  return ctx->value.type == CALC_INT ? (double)ctx->value.integer : ctx->value.real;
}

static int SetReal(CalcContext* ctx, double v) {
  ctx->value.type = CALC_REAL;
  ctx->value.real = v;
  return 1;
}

static int SetInt(CalcContext* ctx, int64_t v) {
  ctx->value.type = CALC_INT;
  ctx->value.integer = v;
  return 1;
}

// Sets a finite result, or fails with the function's text.
static int SetFinite(CalcContext* ctx, double v, const char* failure) {
  if (!isfinite(v)) {
    ctx->message = failure;
    return 0;
  }
  return SetReal(ctx, v);
}

static int Fail(CalcContext* ctx, const char* text) {
  ctx->message = text;
  return 0;
}

// ---- 2. The functions of the table ---------------------------------------------------------

static int FnAbs(CalcContext* ctx) {
  if (ctx->value.type == CALC_INT) {
    // Two's complement: the smallest integer stays itself.
    uint64_t u = (uint64_t)ctx->value.integer;
    return SetInt(ctx, ctx->value.integer < 0 ? (int64_t)(0 - u) : ctx->value.integer);
  }
  return SetReal(ctx, fabs(ctx->value.real));
}

static int FnSign(CalcContext* ctx) {
  if (ctx->value.type == CALC_INT) return SetInt(ctx, ctx->value.integer < 0 ? -1 : 1);
  return SetReal(ctx, ctx->value.real < 0 ? -1.0 : 1.0);
}

static int FnZsign(CalcContext* ctx) {
  if (ctx->value.type == CALC_INT) {
    int64_t v = ctx->value.integer;
    return SetInt(ctx, v < 0 ? -1 : v > 0 ? 1 : 0);
  }
  double v = ctx->value.real;
  return SetReal(ctx, v < 0 ? -1.0 : v > 0 ? 1.0 : 0.0);
}

static int FnSin(CalcContext* ctx) { return SetReal(ctx, sin(ArgReal(ctx))); }
static int FnCos(CalcContext* ctx) { return SetReal(ctx, cos(ArgReal(ctx))); }
static int FnSinh(CalcContext* ctx) { return SetReal(ctx, sinh(ArgReal(ctx))); }
static int FnCosh(CalcContext* ctx) { return SetReal(ctx, cosh(ArgReal(ctx))); }

static int FnSinc(CalcContext* ctx) {
  double x = ArgReal(ctx);
  return SetReal(ctx, x == 0 ? 1.0 : sin(x) / x);
}

// The rounding functions leave an integer as it is.
static int FnCeil(CalcContext* ctx) {
  return ctx->value.type == CALC_INT ? 1 : SetReal(ctx, ceil(ctx->value.real));
}

static int FnFloor(CalcContext* ctx) {
  return ctx->value.type == CALC_INT ? 1 : SetReal(ctx, floor(ctx->value.real));
}

static int FnTruncate(CalcContext* ctx) {
  return ctx->value.type == CALC_INT ? 1 : SetReal(ctx, trunc(ctx->value.real));
}

// Halves away from zero; round() does it without the error of floor(x + 0.5) at
// 0.49999999999999994 and at odd numbers above 2^52.
static int FnRound(CalcContext* ctx) {
  return ctx->value.type == CALC_INT ? 1 : SetReal(ctx, round(ctx->value.real));
}

static int FnSqrt(CalcContext* ctx) {
  double x = ArgReal(ctx);
  if (x < 0) return Fail(ctx, "argument of sqrt is < zero");
  return SetReal(ctx, sqrt(x));
}

static int FnExp(CalcContext* ctx) { return SetReal(ctx, exp(ArgReal(ctx))); }

static int FnTang(CalcContext* ctx) {
  double x = ArgReal(ctx), c = cos(x);
  if (fabs(c) < kTrigZero) return Fail(ctx, "can't calculate tang");
  return SetReal(ctx, sin(x) / c);
}

static int FnCtang(CalcContext* ctx) {
  double x = ArgReal(ctx), s = sin(x);
  // "\xF1" is the Cyrillic es of code page 1251: the text reads "ctg".
  if (fabs(s) < kTrigZero) return Fail(ctx, "can't calculate \xF1tg");
  return SetReal(ctx, cos(x) / s);
}

static int FnTangh(CalcContext* ctx) {
  return SetFinite(ctx, tanh(ArgReal(ctx)), "can't calculate tanh");
}

static int FnJ0(CalcContext* ctx) {
  return SetFinite(ctx, j0(ArgReal(ctx)), "can't calculate Bessel functions of the first kind: orders 0");
}

static int FnJ1(CalcContext* ctx) {
  return SetFinite(ctx, j1(ArgReal(ctx)), "can't calculate Bessel functions of the first kind: orders 1");
}

static int FnY0(CalcContext* ctx) {
  return SetFinite(ctx, y0(ArgReal(ctx)), "can't calculate Bessel functions of the second kind: orders 0");
}

static int FnY1(CalcContext* ctx) {
  return SetFinite(ctx, y1(ArgReal(ctx)), "can't calculate Bessel functions of the second kind: orders 1");
}

static int FnI0(CalcContext* ctx) {
  return SetFinite(ctx, calcBesselI0(ArgReal(ctx)), "can't calculate modified Bessel");
}

static int FnGamma(CalcContext* ctx) {
  return SetFinite(ctx, calcGamma(ArgReal(ctx)), "can't calculate gamma functions");
}

static int FnLn(CalcContext* ctx) {
  double x = ArgReal(ctx);
  if (x < kLogMinArgument) return Fail(ctx, "argument of log is <= zero");
  return SetReal(ctx, log(x));
}

static int FnLg2(CalcContext* ctx) {
  double x = ArgReal(ctx);
  if (x < kLogMinArgument) return Fail(ctx, "argument of log2 is <= zero");
  return SetReal(ctx, log2(x));
}

static int FnLg10(CalcContext* ctx) {
  double x = ArgReal(ctx);
  if (x < kLogMinArgument) return Fail(ctx, "argument of log10 is <= zero");
  return SetReal(ctx, log10(x));
}

static int FnAsin(CalcContext* ctx) {
  double x = ArgReal(ctx);
  if (x < -1 || x > 1) return Fail(ctx, "argument of asin() is out of ranges");
  return SetReal(ctx, asin(x));
}

static int FnAcos(CalcContext* ctx) {
  double x = ArgReal(ctx);
  if (x < -1 || x > 1) return Fail(ctx, "argument of acos() is out of ranges");
  return SetReal(ctx, acos(x));
}

// ---- 3. Gamma and the modified Bessel function I0 ------------------------------------------

// Stirling's series for x > 0; the power is split above 143.01608 so that it does not
// overflow before the division by e^x.
static double Stirling(double x) {
  double w = 1 / x;
  double s = 1 + w * (8.333333333334823e-2 +
                      w * (3.4722222160545866e-3 +
                           w * (-2.6813261780578124e-3 + w * (-2.2954996161337815e-4 + w * 7.873113957930937e-4))));
  double y = exp(x);
  if (x > 143.01608) {
    double v = pow(x, 0.5 * x - 0.25);
    y = v * (v / y);
  } else {
    y = pow(x, x - 0.5) / y;
  }
  return 2.5066282746310007 * y * s;
}

// Gamma near zero: z / ((1 + gamma x) x); x = 0 is a pole.
static double GammaSmall(double z, double x) {
  double d = (1 + kEulerGamma * x) * x;
  return d == 0 ? HUGE_VAL : z / d;
}

double calcGamma(double x) {
  double q = fabs(x);
  if (q > 33) {
    if (x >= 0) return Stirling(x);
    // Reflection: gamma(x) = -pi / (x sin(pi x) gamma(-x)).
    double p = floor(q);
    double sign = fmod(p, 2) == 0 ? -1.0 : 1.0;
    double z = q - p;
    if (z > 0.5) z = q - (p + 1);
    z = fabs(q * sin(kPi * z));
    if (z == 0) return HUGE_VAL;
    return sign * kPi / (z * Stirling(q));
  }
  // Bring x into [2, 3), collecting the factors in z.
  double z = 1;
  while (x >= 3) {
    x -= 1;
    z *= x;
  }
  while (x < 0) {
    if (x > -1e-9) return GammaSmall(z, x);
    z /= x;
    x += 1;
  }
  while (x < 2) {
    if (x < 1e-9) return GammaSmall(z, x);
    z /= x;
    x += 1;
  }
  if (x == 2) return z;
  double t = x - 2;
  double p = ((((((1.6011952247675185e-4 * t + 1.1913514700658638e-3) * t + 1.0421379756176156e-2) * t +
                4.763678004571372e-2) * t + 2.0744822764843596e-1) * t + 4.942148268014971e-1) * t + 1);
  double qq = (((((((-2.3158187332412014e-5 * t + 5.396055804933034e-4) * t - 4.456419138517973e-3) * t +
                   1.1813978522206043e-2) * t + 3.5823639860549865e-2) * t - 2.3459179571824335e-1) * t +
                7.14304917030273e-2) * t + 1);
  return z * p / qq;
}

// Power series sum (x^2/4)^k / (k!)^2. All terms are positive, so the sum only grows; a sum
// that overflows ends the loop (the caller rejects the infinite result).
double calcBesselI0(double x) {
  if (fabs(x) < 2.1e-8) return 1;
  double a = x * x / 4;
  if (a <= 1e-33) return 1;
  double sum = 1, term = 1;
  for (double k = 1;; k += 1) {
    term *= a / (k * k);
    sum += term;
    if (!(term > 1e-33) || !isfinite(sum)) break;
  }
  return sum;
}

// ---- 4. The function table -----------------------------------------------------------------

// The order decides lookups: the evaluator takes the first entry that matches. "log" reaches
// ln only with digits ("log5"), so that "log(100)" stays an error rather than a surprise
// natural logarithm; "log2", "log10" and "mbes" are accepted as whole names and win over
// "log" followed by digits ("log10(100)" is 2, "log100" is ln 100).
const CalcFunction kCalcFunctions[] = {
    {"abs", nullptr, CALC_ALIAS_NONE, FnAbs},
    {"sign", nullptr, CALC_ALIAS_NONE, FnSign},
    {"zsign", nullptr, CALC_ALIAS_NONE, FnZsign},
    {"sin", nullptr, CALC_ALIAS_NONE, FnSin},
    {"cos", nullptr, CALC_ALIAS_NONE, FnCos},
    {"sinh", nullptr, CALC_ALIAS_NONE, FnSinh},
    {"sinc", nullptr, CALC_ALIAS_NONE, FnSinc},
    {"cosh", nullptr, CALC_ALIAS_NONE, FnCosh},
    {"ceil", nullptr, CALC_ALIAS_NONE, FnCeil},
    {"floor", nullptr, CALC_ALIAS_NONE, FnFloor},
    {"truncate", nullptr, CALC_ALIAS_NONE, FnTruncate},
    {"round", nullptr, CALC_ALIAS_NONE, FnRound},
    {"sqrt", nullptr, CALC_ALIAS_NONE, FnSqrt},
    {"exp", nullptr, CALC_ALIAS_NONE, FnExp},
    {"tang", nullptr, CALC_ALIAS_NONE, FnTang},
    {"ctang", nullptr, CALC_ALIAS_NONE, FnCtang},
    {"tangh", nullptr, CALC_ALIAS_NONE, FnTangh},
    {"j0", nullptr, CALC_ALIAS_NONE, FnJ0},
    {"j1", nullptr, CALC_ALIAS_NONE, FnJ1},
    {"y0", nullptr, CALC_ALIAS_NONE, FnY0},
    {"y1", nullptr, CALC_ALIAS_NONE, FnY1},
    {"i0", "mbes", CALC_ALIAS_WHOLE, FnI0},
    {"gamma", nullptr, CALC_ALIAS_NONE, FnGamma},
    {"ln", "log", CALC_ALIAS_DIGITS, FnLn},
    {"lg2", "log2", CALC_ALIAS_WHOLE, FnLg2},
    {"lg10", "log10", CALC_ALIAS_WHOLE, FnLg10},
    {"asin", nullptr, CALC_ALIAS_NONE, FnAsin},
    {"acos", nullptr, CALC_ALIAS_NONE, FnAcos},
    {nullptr, nullptr, CALC_ALIAS_NONE, nullptr},
};

const CalcFunction* calcFunctionTable = kCalcFunctions;

// ---- 5. Power routines ---------------------------------------------------------------------

// Exponents beyond this magnitude make an overflow an error rather than a clamped result.
static constexpr uint64_t kPowWideExponent = 0x7FFFFFFF;
// Largest magnitude of an integral real exponent handed to calcPowInt (2^52).
static constexpr double kPowIntExponentMax = 4503599627370496.0;

const char* calcPowText(int code) {
  switch (code) {
    case CALC_POW_NOT_FINITE: return "infinite or nan";
    case CALC_POW_OVERFLOW: return "owerflow";
    case CALC_POW_ZERO_BASE: return "Raising zero into y that is not greater than 0";
    case CALC_POW_NEGATIVE_BASE: return "Raising number, that is less than zero into not integer y";
    case CALC_POW_WARNING: return "possible owerflow";
    default: return nullptr;
  }
}

double calcPowInt(double x, int64_t n, int* code) {
  *code = CALC_POW_OK;
  if (x == 0 && n <= 0) {
    *code = CALC_POW_ZERO_BASE;
    return 0;
  }
  if (x == 1 || n == 0) return 1;
  if (n == 1) return x;
  if (n == -1) return 1 / x;
  bool odd = (n & 1) != 0;
  if (x == -1 && n < 0) return odd ? -1 : 1;

  uint64_t m = n < 0 ? 0 - (uint64_t)n : (uint64_t)n;
  bool wide = m > kPowWideExponent;
  bool big = fabs(x) > 1;
  bool clamped = false;
  double product = (m & 1) ? x : 1;
  double base = x;
  for (m >>= 1; m != 0; m >>= 1) {
    base *= base;
    if (m & 1) product *= base;
    if (big && (!isfinite(base) || !isfinite(product))) {
      // From here on the product can only grow: it stays at the largest double.
      clamped = true;
      break;
    }
    if (!big && (base == 0 || product == 0)) {
      product = 0;
      break;
    }
  }
  double sign = (x < 0 && odd) ? -1.0 : 1.0;
  if (n < 0) {
    if (clamped) return 0;
    if (product == 0 || fabs(product) < 1 / DBL_MAX) {
      // The reciprocal of an underflowed product: the largest double, flagged.
      if (wide) *code = CALC_POW_WARNING;
      return sign * DBL_MAX;
    }
    return 1 / product;
  }
  if (clamped) {
    if (wide) *code = CALC_POW_OVERFLOW;
    return sign * DBL_MAX;
  }
  return product;
}

double calcPowReal(double x, double y, int* code) {
  *code = CALC_POW_OK;
  if (x == 0 && y <= 0) {
    *code = CALC_POW_ZERO_BASE;
    return 0;
  }
  if (x == 0) return 0;
  if (x == 1) return 1;
  if (y == 0) return 1;
  if (y == 1) return x;
  if (y == -1) return 1 / x;
  if (y == floor(y) && fabs(y) <= kPowIntExponentMax) return calcPowInt(x, (int64_t)y, code);
  if (x < 0) {
    *code = CALC_POW_NEGATIVE_BASE;
    return 0;
  }
  double r = pow(x, y);
  if (!isfinite(r)) *code = CALC_POW_NOT_FINITE;
  return r;
}

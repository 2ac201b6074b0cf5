// The function library: table order, gamma and I0 against independent values, the power
// routines' corner cases.
#include "Common/calc/calc_math.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

namespace {

TEST(CalcMath, TableHoldsTheNamesInLookupOrder) {
  const char* const names[] = {"abs",  "sign", "zsign", "sin",  "cos",   "sinh", "sinc", "cosh", "ceil", "floor",
                               "truncate", "round", "sqrt", "exp", "tang", "ctang", "tangh", "j0", "j1", "y0",
                               "y1", "i0", "gamma", "ln", "lg2", "lg10", "asin", "acos"};
  size_t n = 0;
  for (const CalcFunction* f = kCalcFunctions; f->name; ++f, ++n) {
    ASSERT_LT(n, sizeof names / sizeof names[0]);
    EXPECT_STREQ(f->name, names[n]);
    EXPECT_NE(f->routine, nullptr);
  }
  EXPECT_EQ(n, sizeof names / sizeof names[0]);
}

// Reference: the C library's tgamma. The rational approximation and Stirling's series are
// good to a few units in the last place; the power inside Stirling's series loses about
// x ln x units, hence the looser bound for large arguments.
TEST(CalcMath, GammaMatchesTheCLibrary) {
  const double xs[] = {1e-10, 0.5,  1,    1.5,   2,     2.5,  3.7,   5,     10.25,  20.5,  32.9, 33.5,
                       50,    100.3, 143, 143.5, 170.5, -1e-10, -0.5, -1.5, -2.5, -10.3, -32.5, -33.5,
                       -40.7, -100.5, -170.5};
  for (double x : xs) {
    SCOPED_TRACE(x);
    double expected = tgamma(x);
    double tolerance = fabs(x) > 33 ? 1e-12 : 1e-14;
    EXPECT_NEAR(calcGamma(x) / expected, 1.0, tolerance);
  }
}

TEST(CalcMath, GammaPolesAreNotFinite) {
  for (double x : {0.0, -1.0, -2.0, -20.0, -34.0, -1000.0, 172.0, 1e300}) {
    SCOPED_TRACE(x);
    EXPECT_FALSE(isfinite(calcGamma(x)));
  }
}

// Reference: I0 computed to 30 digits in arbitrary precision (they agree with the printed
// tables of Abramowitz and Stegun, 9.8), relative tolerance 1e-14.
TEST(CalcMath, BesselI0MatchesPublishedValues) {
  const struct {
    double x, i0;
  } cases[] = {
      {0.0, 1.0},
      {1e-9, 1.0},
      {0.5, 1.0634833707413235},
      {1.0, 1.2660658777520083},
      {-1.0, 1.2660658777520083},
      {2.0, 2.2795853023360673},
      {5.0, 27.239871823604447},
      {10.0, 2815.7166284662545},
      {50.0, 2.9325537838493363e20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(calcBesselI0(c.x) / c.i0, 1.0, 1e-14);
  }
  EXPECT_TRUE(isfinite(calcBesselI0(700)));
  EXPECT_FALSE(isfinite(calcBesselI0(720)));
  EXPECT_FALSE(isfinite(calcBesselI0(1e200)));  // ends instead of looping on an infinite term
}

struct PowCase {
  double x, y;
  double result;
  int code;
};

TEST(CalcMath, PowReal) {
  const PowCase cases[] = {
      {0, 0, 0, CALC_POW_ZERO_BASE},
      {0, -2, 0, CALC_POW_ZERO_BASE},
      {0, 2.5, 0, CALC_POW_OK},
      {1, 1e300, 1, CALC_POW_OK},
      {-3, 0, 1, CALC_POW_OK},
      {-3, 1, -3, CALC_POW_OK},
      {4, -1, 0.25, CALC_POW_OK},
      {-2, 3, -8, CALC_POW_OK},   // integral exponent: the integer routine
      {-2, -2, 0.25, CALC_POW_OK},
      {-8, 0.5, 0, CALC_POW_NEGATIVE_BASE},
      {-8, 1e20, 0, CALC_POW_NEGATIVE_BASE},  // beyond 2^52 an exponent is no longer taken as integral
      {2, 0.5, M_SQRT2, CALC_POW_OK},
      {1e-10, 0.5, 1e-5, CALC_POW_OK},
      {10, 400.5, HUGE_VAL, CALC_POW_NOT_FINITE},
  };
  for (const PowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " ** " << c.y);
    int code = 99;
    double r = calcPowReal(c.x, c.y, &code);
    EXPECT_EQ(code, c.code);
    if (c.code == CALC_POW_OK) {
      EXPECT_DOUBLE_EQ(r, c.result);
    }
  }
}

struct PowIntCase {
  double x;
  int64_t n;
  double result;
  int code;
};

TEST(CalcMath, PowInt) {
  const PowIntCase cases[] = {
      {0, 0, 0, CALC_POW_ZERO_BASE},
      {0, -3, 0, CALC_POW_ZERO_BASE},
      {0, 3, 0, CALC_POW_OK},
      {1, INT64_MIN, 1, CALC_POW_OK},
      {7, 0, 1, CALC_POW_OK},
      {-1, -3, -1, CALC_POW_OK},
      {-1, -4, 1, CALC_POW_OK},
      {-1, INT64_MAX, -1, CALC_POW_OK},
      {2, 10, 1024, CALC_POW_OK},
      {10, 22, 1e22, CALC_POW_OK},
      {2, -3, 0.125, CALC_POW_OK},
      {-2, 5, -32, CALC_POW_OK},
      {0.5, 1100, 0, CALC_POW_OK},          // underflow ends with 0
      {10, 400, DBL_MAX, CALC_POW_OK},      // clamped; the evaluator adds the note
      {-10, 401, -DBL_MAX, CALC_POW_OK},
      {-10, 400, DBL_MAX, CALC_POW_OK},
      {10, -400, 0, CALC_POW_OK},
      {10, 5000000000, DBL_MAX, CALC_POW_OVERFLOW},
      {0.5, -2000, DBL_MAX, CALC_POW_OK},
      {0.5, -1030, DBL_MAX, CALC_POW_OK},   // 1 / a subnormal product would be infinite
      {0.5, -5000000000, DBL_MAX, CALC_POW_WARNING},
      {-0.5, -5000000001, -DBL_MAX, CALC_POW_WARNING},
      {2, INT64_MIN, 0, CALC_POW_OK},
  };
  for (const PowIntCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " ** " << c.n);
    int code = 99;
    double r = calcPowInt(c.x, c.n, &code);
    EXPECT_EQ(code, c.code);
    if (c.code != CALC_POW_ZERO_BASE) {
      EXPECT_EQ(r, c.result);
    }
  }
}

TEST(CalcMath, PowTexts) {
  EXPECT_STREQ(calcPowText(CALC_POW_OK), nullptr);
  EXPECT_STREQ(calcPowText(CALC_POW_NOT_FINITE), "infinite or nan");
  EXPECT_STREQ(calcPowText(CALC_POW_OVERFLOW), "owerflow");
  EXPECT_STREQ(calcPowText(CALC_POW_ZERO_BASE), "Raising zero into y that is not greater than 0");
  EXPECT_STREQ(calcPowText(CALC_POW_NEGATIVE_BASE), "Raising number, that is less than zero into not integer y");
  EXPECT_STREQ(calcPowText(CALC_POW_WARNING), "possible owerflow");
}

}  // namespace

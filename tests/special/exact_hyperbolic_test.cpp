// exact_sin, exact_sinh and exact_cosh against MPFR's correctly rounded
// values, bit for bit, over the ranges the Bessel function's series uses
// (sin of pi mu for |mu| <= 1/2; sinh and cosh of mu ln(2/x) for x in (0, 2))
// and a wider margin, plus the values that must be exact.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "special/exact_math.h"

namespace {

// Comparing representations tells -0.0 from 0.0, which == would treat as equal.
uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// The 200-bit input holds x exactly and the result is rounded once, straight to 53 bits, so
// mpfr_get_d has nothing left to round. This holds for normal results; a subnormal one would be
// rounded a second time there.
double correctly_rounded(MpfrFunction function, double x) {
    mpfr_t in, out;
    mpfr_inits2(200, in, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(out, 53);
    mpfr_set_d(in, x, MPFR_RNDN);
    function(out, in, MPFR_RNDN);
    const double result = mpfr_get_d(out, MPFR_RNDN);
    mpfr_clears(in, out, static_cast<mpfr_ptr>(nullptr));
    return result;
}

// One row per function and range: arguments are drawn from [low, high), and name only labels
// failures.
struct Case {
    const char* name;
    double (*ours)(double);
    MpfrFunction reference;
    double low, high;
};

}  // namespace

TEST(ExactHyperbolic, AgreesWithCorrectRoundingBitForBit) {
    const Case cases[] = {
        {"sin", exact_sin, mpfr_sin, -4.0, 4.0},
        {"sin near 0", exact_sin, mpfr_sin, -1e-6, 1e-6},
        {"sin tiny", exact_sin, mpfr_sin, -1e-7, 1e-7},
        {"sinh", exact_sinh, mpfr_sinh, -60.0, 60.0},
        {"sinh near 0", exact_sinh, mpfr_sinh, -0.6, 0.6},
        {"sinh tiny", exact_sinh, mpfr_sinh, -1e-7, 1e-7},
        {"sinh wide", exact_sinh, mpfr_sinh, -709.0, 709.0},
        {"cosh", exact_cosh, mpfr_cosh, -60.0, 60.0},
        {"cosh near 0", exact_cosh, mpfr_cosh, -0.6, 0.6},
        {"cosh wide", exact_cosh, mpfr_cosh, -709.0, 709.0},
    };
    // The fixed seed repeats the draws. All rows share the generator, so inserting or reordering
    // rows changes the arguments of those after.
    std::mt19937_64 random(20261222);
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> draw(c.low, c.high);
        int wrong = 0;
        for (int n = 0; n < 20000; ++n) {
            const double x = draw(random);
            const double expected = correctly_rounded(c.reference, x);
            // The && counts only mismatches, and all of them, but prints just the first three per
            // row.
            if (bits(c.ours(x)) != bits(expected) && ++wrong <= 3)
                ADD_FAILURE() << c.name << "(" << std::hexfloat << x << ") = " << c.ours(x) << ", not " << expected;
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(ExactHyperbolic, ExactAndSpecialValues) {
    EXPECT_EQ(bits(exact_sin(0.0)), bits(0.0));
    EXPECT_EQ(bits(exact_sin(-0.0)), bits(-0.0));
    EXPECT_EQ(bits(exact_sinh(-0.0)), bits(-0.0));
    EXPECT_EQ(exact_cosh(0.0), 1.0);
    // cosh(2^-40) is about 1 + 2^-81, far less than half a step above 1, so it rounds to 1.
    EXPECT_EQ(exact_cosh(0x1p-40), 1.0);
    EXPECT_EQ(exact_sinh(1e-300), 1e-300);
    EXPECT_EQ(exact_sinh(800.0), HUGE_VAL);
    EXPECT_EQ(exact_sinh(-800.0), -HUGE_VAL);
    EXPECT_EQ(exact_cosh(-800.0), HUGE_VAL);
    EXPECT_TRUE(std::isnan(exact_sin(NAN)) && std::isnan(exact_sinh(NAN)) && std::isnan(exact_cosh(NAN)));
    // 710 lies past exp's overflow near 709.78, yet sinh, half of exp there, is about 1.1e308 and
    // still finite. The 0x1.fffffffffffffp values are the doubles just below 0.5 and 2^-27.
    for (double x : {0.5, 1.0, 0x1.fffffffffffffp-2, 710.0, -3.14159, 0x1p-27, 0x1.fffffffffffffp-28, 0x1p-26})
        EXPECT_EQ(bits(exact_sinh(x)), bits(correctly_rounded(mpfr_sinh, x))) << x;
    for (double x : {0x1p-27, 0x1.fffffffffffffp-28, 0x1p-26, -0x1p-27, 1.5707963267948966})
        EXPECT_EQ(bits(exact_sin(x)), bits(correctly_rounded(mpfr_sin, x))) << x;
}

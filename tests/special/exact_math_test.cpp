// exact_exp, exact_log and exact_pow against MPFR's correctly rounded values
// (53 bits, subnormals rounded as doubles), bit for bit: random arguments over
// the ranges the sampler uses, results exactly on or next to midpoints, and the
// special values of the C library.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "special/exact_math.h"

namespace {

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Same double, or both NaN.
bool same(double a, double b) { return (a != a && b != b) || bits(a) == bits(b); }

class Mpfr {
  public:
    Mpfr() {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_inits2(53, x_, y_, r_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Mpfr() { mpfr_clears(x_, y_, r_, static_cast<mpfr_ptr>(nullptr)); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;

    double exp(double x) {
        mpfr_set_d(x_, x, MPFR_RNDN);
        return finish(mpfr_exp(r_, x_, MPFR_RNDN));
    }
    double log(double x) {
        mpfr_set_d(x_, x, MPFR_RNDN);
        return finish(mpfr_log(r_, x_, MPFR_RNDN));
    }
    double pow(double x, double y) {
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_set_d(y_, y, MPFR_RNDN);
        return finish(mpfr_pow(r_, x_, y_, MPFR_RNDN));
    }

  private:
    double finish(int ternary) {
        mpfr_subnormalize(r_, ternary, MPFR_RNDN);
        return mpfr_get_d(r_, MPFR_RNDN);
    }
    mpfr_t x_, y_, r_;
};

struct Mismatches {
    int count = 0;
    void check(const char* what, double x, double y, double got, double expected) {
        if (same(got, expected)) return;
        if (++count <= 10)
            ADD_FAILURE() << what << "(" << std::hexfloat << x << ", " << y << ") = " << got << ", correctly rounded "
                          << expected << std::defaultfloat;
    }
};

double uniform(std::mt19937_64& rng, double lo, double hi) {
    return lo + (hi - lo) * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

// 2^e times a random mantissa in [1, 2) with e uniform in [lo, hi].
double log_uniform(std::mt19937_64& rng, int lo, int hi) {
    const int e = std::uniform_int_distribution<int>(lo, hi)(rng);
    return std::ldexp(uniform(rng, 1.0, 2.0), e);
}

float random_float(std::mt19937_64& rng, float lo, float hi) {
    return static_cast<float>(uniform(rng, lo, hi));
}

}  // namespace

TEST(ExactExp, MatchesCorrectRoundingOverTheSamplersRangeAndBeyond) {
    Mpfr mpfr;
    Mismatches bad;
    std::mt19937_64 rng(11);
    std::vector<double> args;
    for (int i = 0; i < 150000; ++i) args.push_back(uniform(rng, -800.0, 0.0));
    for (int i = 0; i < 100000; ++i) {  // the draw: minus the difference of two float energies
        const float e = random_float(rng, 0.0f, 60.0f), lowest = random_float(rng, 0.0f, 1.0f);
        args.push_back(-(static_cast<double>(e) - static_cast<double>(lowest)));
    }
    for (int i = 0; i < 20000; ++i) args.push_back(uniform(rng, 0.0, 709.0));
    for (int i = 0; i < 20000; ++i) args.push_back(uniform(rng, -746.0, -706.0));  // subnormal results
    for (int i = 0; i < 5000; ++i) args.push_back(uniform(rng, 709.0, 710.0));     // near overflow
    for (int i = 0; i < 20000; ++i) args.push_back((i % 2 ? -1 : 1) * log_uniform(rng, -80, -1));
    for (double x : args) bad.check("exp", x, 0.0, exact_exp(x), mpfr.exp(x));
    EXPECT_EQ(bad.count, 0);
}

TEST(ExactLog, MatchesCorrectRoundingOnPositiveArguments) {
    Mpfr mpfr;
    Mismatches bad;
    std::mt19937_64 rng(12);
    std::vector<double> args;
    for (int i = 0; i < 100000; ++i) args.push_back(uniform(rng, 0.0, 1e6));
    for (int i = 0; i < 60000; ++i) args.push_back(log_uniform(rng, -1074, 19));
    for (int i = 0; i < 40000; ++i) args.push_back(uniform(rng, 0.98, 1.02));        // near 1
    for (int i = 0; i < 20000; ++i) args.push_back(1.0 + (i % 2 ? -1 : 1) * log_uniform(rng, -53, -8));
    for (int i = 0; i < 40000; ++i) args.push_back(uniform(rng, 0.0, 1.0) / 8.0);    // probabilities
    for (double x : args) bad.check("log", x, 0.0, exact_log(x), mpfr.log(x));
    EXPECT_EQ(bad.count, 0);
}

TEST(ExactPow, MatchesCorrectRoundingForTheEnergyTerms) {
    Mpfr mpfr;
    Mismatches bad;
    std::mt19937_64 rng(13);
    const double others[] = {0.5, -1.0, -2.5, 0.1, 7.0, 10.0, 33.3, 100.0, -0.75};
    for (int i = 0; i < 240000; ++i) {
        double x;
        switch (i % 4) {
            case 0: x = uniform(rng, 0.0, 1e6); break;
            case 1: x = std::floor(uniform(rng, 0.0, 1e6)); break;            // counts
            case 2: x = std::floor(uniform(rng, 0.0, 2e6)) / 2.0; break;      // halves
            default: x = std::fabs(static_cast<double>(random_float(rng, -300.0f, 300.0f)));  // float |d|
        }
        double y;
        switch (i % 5) {
            case 0: y = uniform(rng, 1.0, 4.0); break;
            case 1: y = static_cast<double>(random_float(rng, 1.0f, 4.0f)); break;
            case 2: y = 1.0 + std::floor(uniform(rng, 0.0, 12.0)) / 4.0; break;  // 1, 1.25, ..., 3.75
            case 3: y = others[i % 9]; break;
            default: y = std::floor(uniform(rng, 1.0, 5.0)); break;  // 1 ... 4
        }
        bad.check("pow", x, y, exact_pow(x, y), mpfr.pow(x, y));
    }
    EXPECT_EQ(bad.count, 0);
}

// Powers whose true value is a double or lies exactly halfway between two:
// cubes of 18-bit integers, x^1.5 and x^1.25 of perfect powers, x^0.5 against
// sqrt, and subnormal halfway results; ties must go to the even neighbour.
TEST(ExactPow, ExactAndHalfwayResultsRoundAsTheTrueValue) {
    Mpfr mpfr;
    Mismatches bad;
    std::mt19937_64 rng(14);
    auto check = [&](double x, double y) { bad.check("pow", x, y, exact_pow(x, y), mpfr.pow(x, y)); };
    for (int i = 0; i < 3000; ++i) {
        const double m18 = std::floor(uniform(rng, 131072.0, 262144.0));
        check(m18, 3.0);                 // 52 to 54 bits: often halfway
        check(m18 * m18, 1.5);           // = m18^3
        const double m11 = std::floor(uniform(rng, 1024.0, 2048.0));
        check(m11 * m11 * m11 * m11, 1.25);  // = m11^5, 51 to 55 bits
        check(m11 * m11 * m11 * m11, 0.25);  // = m11
        const double m27 = std::floor(uniform(rng, 67108864.0, 134217728.0));
        check(m27, 2.0);
        const double x = uniform(rng, 0.0, 1e6);
        EXPECT_EQ(bits(exact_pow(x, 0.5)), bits(std::sqrt(x))) << x;
    }
    check(262143.0, 3.0);
    check(3.0 * std::ldexp(1.0, -215), 5.0);  // 243 * 2^-1075, halfway between subnormals
    check(2.0, -1075.0);                      // 2^-1075: the tie goes to zero
    check(0.5, 1074.0);
    check(9.0, 1.5);
    check(4.0, -0.5);
    check(0x1p-537, 2.0);
    EXPECT_EQ(bad.count, 0);
}

TEST(ExactMath, ExactCasesAndSpecialValuesFollowTheCLibrary) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double denorm = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    for (double x : {0.0, -0.0, 1.0, -1.0, 0.5, 700.0, 709.8, 710.0, -745.2, -746.0, -1e300, inf, -inf, nan, denorm})
        EXPECT_TRUE(same(exact_exp(x), std::exp(x))) << "exp " << x;
    for (double x : {0.0, -0.0, 1.0, -1.0, 2.0, inf, -inf, nan, denorm, big, -denorm})
        EXPECT_TRUE(same(exact_log(x), std::log(x))) << "log " << x;
    const double values[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 3.0, -3.0, 2.5, -2.5, 1e300, -1e300,
                             denorm, inf, -inf, nan};
    for (double x : values)
        for (double y : values)
            EXPECT_TRUE(same(exact_pow(x, y), std::pow(x, y))) << "pow " << x << " " << y;
    EXPECT_EQ(exact_pow(1.0 + 0x1p-52, 0x1p60), std::pow(1.0 + 0x1p-52, 0x1p60));
    EXPECT_EQ(exact_pow(2.0, 1024.0), inf);
    EXPECT_EQ(exact_pow(-2.0, 1025.0), -inf);
    EXPECT_TRUE(same(exact_pow(-0.5, 1075.0), -0.0));
}

// The batch form against exact_exp lane by lane, bit for bit (NaN payloads
// and the sign of zero included): the ranges the quick step decides, the
// arguments it must leave to exact_exp (results near overflow or subnormal,
// |x| too small for its products, NaN and infinities), each batch size up
// to two full groups and a tail, and a batch written over its arguments.
TEST(ExactExpBatch, EveryLaneHasTheBitsOfExactExp) {
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937_64 rng(16);
    std::vector<double> args;
    for (int i = 0; i < 100000; ++i) args.push_back(uniform(rng, -800.0, 800.0));
    for (int i = 0; i < 20000; ++i) {  // the draw's exponents
        const float e = random_float(rng, 0.0f, 60.0f), lowest = random_float(rng, 0.0f, 1.0f);
        args.push_back(-(static_cast<double>(e) - static_cast<double>(lowest)));
    }
    for (int e = -1074; e <= 0; ++e)
        for (double sign : {1.0, -1.0}) {
            args.push_back(sign * std::ldexp(1.0, e));
            args.push_back(sign * std::ldexp(uniform(rng, 1.0, 2.0), e));
        }
    // The edges of the quick step's normal range, of overflow, and of
    // subnormal and zero results, with their neighbours.
    for (double edge : {709.7, 709.78, 709.79, 709.782712893384, -707.0, -708.4, -708.3964185322641, -745.13,
                        -745.14, -745.1332191019412, -744.44007192138127}) {
        double x = std::nextafter(std::nextafter(edge, -inf), -inf);
        for (int k = 0; k < 5; ++k, x = std::nextafter(x, inf)) args.push_back(x);
    }
    for (int i = 0; i < 5000; ++i) args.push_back(uniform(rng, -745.2, -706.0));
    for (int i = 0; i < 2000; ++i) args.push_back(uniform(rng, 709.0, 709.8));
    uint64_t payload = 0x7ff8000000000123ULL;
    double payload_nan;
    std::memcpy(&payload_nan, &payload, sizeof payload_nan);
    for (double x : {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), -payload_nan,
                     std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                     -std::numeric_limits<double>::max()})
        args.push_back(x);

    // Past the n lanes, a value no lane may write over.
    constexpr double sentinel = -123.0;
    int mismatches = 0;
    auto expect_lanes = [&](const double* x, const std::vector<double>& got, int32_t n) {
        for (int32_t k = 0; k < n; ++k)
            if (bits(got[k]) != bits(exact_exp(x[k])) && ++mismatches <= 10)
                ADD_FAILURE() << "lane " << k << " of " << n << ": exp(" << std::hexfloat << x[k] << ") = " << got[k]
                              << ", exact_exp " << exact_exp(x[k]) << std::defaultfloat;
        for (size_t k = n; k < got.size(); ++k)
            if (got[k] != sentinel && ++mismatches <= 10) ADD_FAILURE() << "wrote past " << n << " lanes";
    };
    for (int32_t n = 0; n <= 9; ++n)
        for (size_t start = 0; start + n <= args.size(); start += std::max<int32_t>(n, 1)) {
            std::vector<double> x(args.begin() + start, args.begin() + start + n);
            x.resize(n + 4, sentinel);
            std::vector<double> out(n + 4, sentinel);
            exact_exp_batch(x.data(), out.data(), n);
            expect_lanes(x.data(), out, n);
            std::vector<double> in_place = x;
            exact_exp_batch(in_place.data(), in_place.data(), n);
            expect_lanes(x.data(), in_place, n);
        }
    EXPECT_EQ(mismatches, 0);
}

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "special/bessel_k.h"

TEST(BesselK, MatchesReferenceValues) {
    struct Case {
        float nu;
        float x;
        double expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.4210244},          {1.0f, 1.0f, 0.6019072},
        {0.5f, 1.0f, 0.4610685},          // sqrt(pi/2) e^-1
        {0.3f, 0.5f, 0.9764741},          {-0.3f, 0.5f, 0.9764741},   // negative order down to -1/2
        {2.7f, 0.8f, 8.380363},           {2.7f, 5.0f, 0.007126249},  // n = 3, mu = -0.3
        {9.3f, 4.0f, 38.28984},                                       // n = 9, mu = 0.3
        {4.0f, 1.99f, 2.246990},          {4.0f, 2.0f, 2.195916},     // series / continued fraction
        {1.5f, 10.0f, 1.979283e-05},      // close to the failure value, yet computed
        {-0.5f, 2.0f, std::sqrt(3.141592653589793 / 4.0) * std::exp(-2.0)},
    };
    for (const Case& c : cases) {
        float k = bessel_k(c.nu, c.x);
        EXPECT_NEAR(k / c.expected, 1.0, 1e-6) << "K_" << c.nu << "(" << c.x << ") = " << k;
    }
}

TEST(BesselK, RejectedArgumentsAndNonConvergenceGiveTheFailureValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float nu;
        float x;
    };
    for (Case c : {Case{0.0f, 0.0f}, {0.0f, -1.0f}, {3.0f, 0.0f}, {-0.6f, 1.0f}, {-0.6f, 0.0f}, {nan, 1.0f},
                   {1.0f, nan}, {0.0f, 1e8f}})
        EXPECT_EQ(bessel_k(c.nu, c.x), 0.00001f) << c.nu << " " << c.x;
}

TEST(BesselK, HugeOrdersEndPromptlyWithTheFloatLimits) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(bessel_k(60.0f, 1e-3f), inf);    // true value beyond the float range
    EXPECT_EQ(bessel_k(1e30f, 1.0f), inf);     // the recurrence stops once it overflows
    EXPECT_EQ(bessel_k(inf, 1.0f), inf);
    EXPECT_EQ(bessel_k(1e30f, 1000.0f), 0.0f);  // exp(-1000) is 0 in double: the recurrence stays 0
}

TEST(GammaTerms, ChebyshevSumsGiveTheReciprocalGammaFunctions) {
    double g1, g2, gp, gm;
    gamma_terms(0.0, g1, g2, gp, gm);
    EXPECT_NEAR(g1, -0.5772156649, 1e-6);  // minus Euler's constant
    EXPECT_NEAR(g2, 1.0, 1e-6);
    gamma_terms(0.5, g1, g2, gp, gm);
    EXPECT_NEAR(gp, 1.0 / 0.886226925452758, 1e-6);  // 1 / Gamma(3/2)
    EXPECT_NEAR(gm, 1.0 / 1.772453850905516, 1e-6);  // 1 / Gamma(1/2)

    // The Clenshaw sum of 1, 0, 1 at z is T0/2 + T2 = 0.5 + 2z^2 - 1.
    const float c[3] = {1.0f, 0.0f, 1.0f};
    EXPECT_FLOAT_EQ(chebyshev_eval(-1.0f, 1.0f, c, 3, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(chebyshev_eval(-1.0f, 1.0f, c, 3, 1.0f), 1.5f);
}

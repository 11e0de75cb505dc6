// The portable kernels' fused multiply-add against the C library's, bit for
// bit: the bounds of the windowed forms rely on its single rounding.
#include "sampler/kernels/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Comparing the bits tells -0.0f from 0.0f, which == on floats treats as equal.
uint32_t bits_of(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float float_of(uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

struct Triple {
    float a, b, c;
};

// Eight triples at a time through the twin, each lane against std::fma.
void expect_fused(const std::vector<Triple>& cases) {
    for (size_t first = 0; first < cases.size(); first += 8) {
        F8 a{}, b{}, c{};
        // The last batch may be partial: 200012 cases leave 4 for it. Its other lanes stay zero
        // and are not compared.
        const size_t lanes = std::min<size_t>(8, cases.size() - first);
        for (size_t j = 0; j < lanes; ++j) {
            a[j] = cases[first + j].a;
            b[j] = cases[first + j].b;
            c[j] = cases[first + j].c;
        }
        const F8 fused = portable::fused_multiply_add(a, b, c);
        for (size_t j = 0; j < lanes; ++j) {
            const float expected = std::fma(a[j], b[j], c[j]);
            // A NaN matches any NaN, since its sign and payload may differ between the two; every
            // other result must agree in each bit.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(fused[j])) << a[j] << " " << b[j] << " " << c[j];
            else
                EXPECT_EQ(bits_of(fused[j]), bits_of(expected)) << a[j] << " * " << b[j] << " + " << c[j];
        }
    }
}

TEST(PortableLanes, FusedMultiplyAddRoundsOnceWhereTheDoubleSumIsAMidpoint) {
    // 65 x 16519105 = 2^30 + 1 and 32767 x 32769 = 2^30 - 1: the exact sums
    // lie 2^-54 beside a midpoint of floats, which the double sum rounds to.
    const float above = 16519105.0f * 0x1p-54f;
    const float below = 32769.0f * 0x1p-54f;
    // The first sum is 1 + 2^-24 + 2^-54. A double drops the 2^-54, and the tie then goes to the
    // even float, 1. The second is 1 + 3 x 2^-24 - 2^-54, where the same loss gives 1 + 2^-22.
    // Rounded once, both are one_up.
    const float one_up = 1.0f + 0x1p-23f;
    std::vector<Triple> cases = {{65.0f, above, 1.0f}, {32767.0f, below, one_up}};
    // The loop walks a copy because push_back may reallocate cases. Negating a and c mirrors each
    // sum below zero.
    for (const Triple t : std::vector<Triple>(cases)) cases.push_back({-t.a, t.b, -t.c});
    expect_fused(cases);
    // The expected value is written out here, so these two checks do not depend on std::fma.
    EXPECT_EQ(portable::fused_multiply_add(F8{} + 65.0f, F8{} + above, F8{} + 1.0f)[0], one_up);
    EXPECT_EQ(portable::fused_multiply_add(F8{} + 32767.0f, F8{} + below, F8{} + one_up)[0], one_up);
}

TEST(PortableLanes, FusedMultiplyAddMatchesTheLibraryEverywhere) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    // The tiny rows are ties at half the smallest subnormal: tiny x 0.5 + tiny is 1.5 tiny and
    // rounds to 2 tiny.
    std::vector<Triple> cases = {
        {0.0f, 5.0f, -0.0f}, {-0.0f, 5.0f, -0.0f}, {3.0f, 2.0f, -6.0f},   {-3.0f, 2.0f, 6.0f},
        {inf, 1.0f, 1.0f},   {inf, 0.0f, 1.0f},    {1.0f, 1.0f, -inf},    {nan, 1.0f, 2.0f},
        {tiny, 0.5f, 0.0f},  {tiny, 0.5f, tiny},   {0x1p-75f, 0x1p-75f, -tiny}, {0x1p100f, 0x1p100f, 1.0f},
    };
    // Every exponent, subnormals too, and sums that nearly cancel.
    uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state >> 32);
    };
    const auto finite = [&next] {
        // An exponent of all ones is an infinity or a NaN, so it is drawn again.
        uint32_t b = next();
        while ((b & 0x7f800000u) == 0x7f800000u) b = next();
        return float_of(b);
    };
    for (int32_t k = 0; k < 200000; ++k) {
        const float a = finite();
        const float b = finite();
        float c = finite();
        // The double product of two floats is exact. When k is also a multiple of 7 the factor is
        // 1, and only the rounding error of the cast is left in the sum.
        if (k % 3 == 0) c = -static_cast<float>(static_cast<double>(a) * b) * (1.0f + 0x1p-20f * static_cast<float>(k % 7));
        cases.push_back({a, b, std::isfinite(c) ? c : 1.0f});
    }
    expect_fused(cases);
}

}  // namespace

// Bit-for-bit comparisons of floats for the sampler's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Comparing bytes, unlike ==, tells 0.0f from -0.0f and lets a NaN match the same NaN bits.
inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline void expect_same_floats(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
    // Unequal sizes return here, keeping b[i] in range below; the calling test itself runs on.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(same_bits(a[i], b[i])) << what << " cell " << i << ": " << a[i] << " vs " << b[i];
}

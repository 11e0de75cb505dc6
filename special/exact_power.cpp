// Exact test of x^y = odd * 2^exponent with small unsigned big integers
// (32-bit limbs, least significant first).
#include "special/exact_power.h"

#include <cstddef>
#include <vector>

#include "special/error_free.h"

using namespace exact_math_detail;

namespace {

using Big = std::vector<uint32_t>;

Big big_of(uint64_t v) {
    Big b{static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
    while (!b.empty() && b.back() == 0) b.pop_back();
    return b;
}

Big multiply(const Big& a, const Big& b) {
    Big r(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            const uint64_t t = static_cast<uint64_t>(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        r[i + b.size()] = static_cast<uint32_t>(carry);
    }
    while (!r.empty() && r.back() == 0) r.pop_back();
    return r;
}

int bit_length(uint64_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// v = odd * 2^shift for v > 0.
uint64_t strip_twos(uint64_t v, int& shift) {
    shift = 0;
    while ((v & 1) == 0) {
        v >>= 1;
        ++shift;
    }
    return v;
}

// A finite nonzero double as odd * 2^exponent.
uint64_t odd_part(double x, int& exponent) {
    const uint64_t b = bits_of(x);
    const int biased = static_cast<int>((b >> 52) & 0x7ff);
    uint64_t mantissa = b & 0x000fffffffffffffULL;
    if (biased == 0) {
        exponent = -1074;
    } else {
        mantissa |= 1ULL << 52;
        exponent = biased - 1075;
    }
    int shift;
    const uint64_t odd = strip_twos(mantissa, shift);
    exponent += shift;
    return odd;
}

}  // namespace

bool power_is_exactly(double x, double y, uint64_t odd, int exponent) {
    if (!(x > 0.0) || y == 0.0 || odd == 0 || (odd & 1) == 0) return false;
    int a;
    const uint64_t big_x = odd_part(x, a);
    int ey;
    const uint64_t my = odd_part(y < 0.0 ? -y : y, ey);
    // y = n / 2^k
    int k = 0;
    int64_t n = 0;
    if (ey >= 0) {
        // |y| > 2^20 leaves no double: X > 1 would need X^n below 2^2000, X = 1 an exponent a n
        if (bit_length(my) + ey > 21) return false;
        n = static_cast<int64_t>(my << ey);
    } else {
        k = -ey;
        n = static_cast<int64_t>(my);
    }
    if (y < 0.0) n = -n;
    // exponents: a n = exponent 2^k; n is odd when k > 0, so 2^k divides a
    int64_t reduced = a;
    if (k > 0) {
        if (k > 20 || a % (int64_t{1} << k) != 0) {
            if (a != 0) return false;
        } else {
            reduced = a / (int64_t{1} << k);
        }
    }
    if (reduced == 0) {
        if (exponent != 0) return false;
    } else if (exponent % reduced != 0 || exponent / reduced != n) {
        return false;
    }
    if (big_x == 1 || odd == 1) return big_x == 1 && odd == 1;
    if (n < 0 || k > 5) return false;  // X^n < 1 or no double is a 2^k-th power above 1
    const int64_t power = static_cast<int64_t>(n);
    if (power * (bit_length(big_x) - 1) > (static_cast<int64_t>(bit_length(odd)) << k)) return false;
    Big left{1};
    const Big base = big_of(big_x);
    for (int64_t i = 0; i < power; ++i) left = multiply(left, base);
    Big right = big_of(odd);
    for (int i = 0; i < k; ++i) right = multiply(right, right);
    return left == right;
}

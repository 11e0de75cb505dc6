// Triple-double arithmetic: sums are gathered error-free (two_sum, two_prod)
// into a list of doubles, which repeated error-free accumulation passes bring
// to a leading double, a second and a third; the exact sum of the list is
// kept by every pass.
//
// exp: x = k ln2 + r, exp(r) = (sum_{n<=12} (r/1024)^n / n!)^(2^10).
// log: x = 2^e m, m in [sqrt(1/2), sqrt(2)), log x = e ln2 + 2 atanh(s) with
//      s = (m - 1)/(m + 1), atanh(s) = sum_{n<=30} s^(2n+1)/(2n+1).
// Rounding: the value is scaled to units of the last place of its result
// (2^-1074 for subnormal results) and compared exactly with the midpoints
// around the nearest integer, each side widened by the error bound.
#include "special/triple_double.h"

#include "special/error_free.h"

using namespace exact_math_detail;

namespace {

// One error-free accumulation pass over v[first..n-1]: v[first] becomes the
// rounded sum, the other slots the rounding errors.
void accumulate_pass(double* v, int first, int n) {
    double s = v[n - 1];
    for (int i = n - 2; i >= first; --i) {
        double e;
        two_sum(v[i], s, s, e);
        v[i + 1] = e;
    }
    v[first] = s;
}

Triple normalize(double* v, int n) {
    accumulate_pass(v, 0, n);
    accumulate_pass(v, 0, n);
    if (n > 1) accumulate_pass(v, 1, n);
    if (n > 2) accumulate_pass(v, 2, n);
    double tail = 0.0;
    for (int i = n - 1; i >= 3; --i) tail += v[i];
    double h = v[0], m = n > 1 ? v[1] : 0.0, l = (n > 2 ? v[2] : 0.0) + tail;
    two_sum(m, l, m, l);
    two_sum(h, m, h, m);
    two_sum(m, l, m, l);
    return Triple{h, m, l};
}

// The sign of the exact sum of v[0..n-1] (the list is overwritten).
int sign_of_sum(double* v, int n) {
    for (int pass = 0; pass < 64; ++pass) {
        accumulate_pass(v, 0, n);
        double tail = 0.0;
        for (int i = 1; i < n; ++i) tail += v[i] < 0.0 ? -v[i] : v[i];
        const double lead = v[0] < 0.0 ? -v[0] : v[0];
        if (lead > tail * (1.0 + 0x1p-50) || (lead == 0.0 && tail == 0.0)) break;
    }
    return v[0] > 0.0 ? 1 : (v[0] < 0.0 ? -1 : 0);
}

Triple from_double(double x) { return Triple{x, 0.0, 0.0}; }

Triple negate(Triple a) { return Triple{-a.h, -a.m, -a.l}; }

Triple scale_exact(Triple a, double power_of_two_factor) {
    return Triple{a.h * power_of_two_factor, a.m * power_of_two_factor, a.l * power_of_two_factor};
}

constexpr double ln2_parts[3] = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56, 0x1.7b57a079a1934p-111};

}  // namespace

Triple triple_ln2() { return Triple{ln2_parts[0], ln2_parts[1], ln2_parts[2]}; }

Triple triple_add(Triple a, Triple b) {
    double v[6] = {a.h, b.h, a.m, b.m, a.l, b.l};
    return normalize(v, 6);
}

Triple triple_mul(Triple a, Triple b) {
    double v[9];
    two_prod(a.h, b.h, v[0], v[1]);
    two_prod(a.h, b.m, v[2], v[3]);
    two_prod(a.m, b.h, v[4], v[5]);
    v[6] = a.h * b.l;
    v[7] = a.m * b.m;
    v[8] = a.l * b.h + (a.m * b.l + a.l * b.m);
    return normalize(v, 9);
}

Triple triple_mul_double(Triple a, double b) {
    double v[5];
    two_prod(a.h, b, v[0], v[1]);
    two_prod(a.m, b, v[2], v[3]);
    v[4] = a.l * b;
    return normalize(v, 5);
}

Triple triple_div(Triple a, Triple b) {
    const double q1 = a.h / b.h;
    Triple r = triple_add(a, negate(triple_mul_double(b, q1)));
    const double q2 = r.h / b.h;
    r = triple_add(r, negate(triple_mul_double(b, q2)));
    const double q3 = r.h / b.h;
    double v[3] = {q1, q2, q3};
    return normalize(v, 3);
}

Triple triple_exp(Triple x, int& k) {
    constexpr double inverse_ln2 = 0x1.71547652b82fep0;
    constexpr double shift = 0x1.8p52;
    const double kd = (x.h * inverse_ln2 + shift) - shift;
    k = static_cast<int>(kd);
    double v[9] = {x.h, x.m, x.l};
    two_prod(-kd, ln2_parts[0], v[3], v[4]);
    two_prod(-kd, ln2_parts[1], v[5], v[6]);
    v[7] = -kd * ln2_parts[2];
    v[8] = 0.0;
    const Triple r = scale_exact(normalize(v, 9), 0x1p-10);
    const Triple one = from_double(1.0);
    Triple p = one;
    for (int n = 12; n >= 1; --n) p = triple_add(one, triple_div(triple_mul(r, p), from_double(n)));
    for (int i = 0; i < 10; ++i) p = triple_mul(p, p);
    return p;
}

Triple triple_log(double x) {
    int e = 0;
    uint64_t b = 0;
    double m = split_binary(x, e, b);
    if (m > 0x1.6a09e667f3bcdp0) {
        m *= 0.5;
        ++e;
    }
    static const struct Reciprocals {
        Triple odd[31];
        Reciprocals() {
            for (int n = 0; n <= 30; ++n) odd[n] = triple_div(from_double(1.0), from_double(2 * n + 1));
        }
    } reciprocals;
    Triple den;
    two_sum(m, 1.0, den.h, den.m);
    den.l = 0.0;
    const Triple s = triple_div(from_double(m - 1.0), den);
    const Triple s2 = triple_mul(s, s);
    Triple p = reciprocals.odd[30];
    for (int n = 29; n >= 0; --n) p = triple_add(reciprocals.odd[n], triple_mul(s2, p));
    const Triple atanh2 = scale_exact(triple_mul(s, p), 2.0);
    return triple_add(triple_mul_double(triple_ln2(), static_cast<double>(e)), atanh2);
}

namespace {

// v * 2^k rounded at the grid 2^g, as integer multiples of 2^g.
struct GridDecision {
    bool decided;
    double n;            // the rounded integer when decided, else the better guess
    double below, above; // integers around the midpoint when undecided
    int sign_vs_n;       // sign of (value - n)
};

GridDecision decide_on_grid(Triple v, int k, double relative_error, int g) {
    const double factor_exponent = k - g;  // within [-1100, 1100]
    const double f = scale_by_power_of_two(1.0, static_cast<int>(factor_exponent) / 2) *
                     scale_by_power_of_two(1.0, static_cast<int>(factor_exponent) - static_cast<int>(factor_exponent) / 2);
    const double vh = v.h * f, vm = v.m * f, vl = v.l * f;
    const double approx = vh + (vm + vl);
    const double n = approx < 0x1p52 ? (approx + 0x1p52) - 0x1p52 : approx;
    const double err = relative_error * (approx < 0.0 ? -approx : approx) + 0x1p-1000;
    // The sign of (value - n - half - widen), every term kept apart so nothing is absorbed.
    auto sign_beyond = [&](double half, double widen) {
        double t[5] = {vh - n, vm, vl, -half, -widen};
        return sign_of_sum(t, 5);
    };
    GridDecision d{};
    d.sign_vs_n = sign_beyond(0.0, 0.0);
    if (sign_beyond(0.5, err) > 0) {
        d.decided = true;
        d.n = n + 1.0;
    } else if (sign_beyond(-0.5, -err) < 0) {
        d.decided = true;
        d.n = n - 1.0;
    } else if (sign_beyond(0.5, -err) < 0 && sign_beyond(-0.5, err) > 0) {
        d.decided = true;
        d.n = n;
    } else {
        const bool upper = d.sign_vs_n >= 0;  // the midpoint in question is n + 0.5
        d.below = upper ? n : n - 1.0;
        d.above = upper ? n + 1.0 : n;
        d.n = sign_beyond(upper ? 0.5 : -0.5, 0.0) > 0 ? d.above : d.below;
    }
    return d;
}

}  // namespace

TripleRounding round_triple(Triple v, int k, double relative_error) {
    const double approx = v.h + (v.m + v.l);
    const int exponent = static_cast<int>((bits_of(approx) >> 52) & 0x7ff) - 1023 + k;
    int g = exponent - 52;
    if (g < -1074) g = -1074;
    GridDecision d{};
    for (int attempt = 0; attempt < 4; ++attempt) {
        d = decide_on_grid(v, k, relative_error, g);
        const double low = d.decided ? d.n : d.below;
        const double high = d.decided ? d.n : d.above;
        if (g > -1074 && (low < 0x1p52 || (low == 0x1p52 && d.decided && d.sign_vs_n < 0))) {
            --g;
        } else if (high > 0x1p53) {
            ++g;
        } else {
            break;
        }
    }
    TripleRounding r{};
    r.decided = d.decided;
    r.value = scale_by_power_of_two(d.n, g);
    if (!d.decided) {
        r.below = scale_by_power_of_two(d.below, g);
        r.above = scale_by_power_of_two(d.above, g);
        r.midpoint_odd = 2 * static_cast<uint64_t>(d.below) + 1;
        r.midpoint_exponent = g - 1;
    }
    return r;
}

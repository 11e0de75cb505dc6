// Correctly rounded exp, log and pow in two steps. The quick step evaluates
// in double-double to a relative error below about 2^-64 and keeps its
// result when both ends of the error interval round to the same double; the
// other cases (about one in a thousand) go to the triple-double step
// (special/triple_double.h), whose error below 2^-130 decides every rounding
// short of a result exactly on a midpoint, which only pow can produce and
// which is recognised exactly (special/exact_power.h).
//
// exp: x = (64 m + j) ln2/64 + r, |r| <= ln2/128 (ln2/64 in three parts, the
//      first with 36 bits so the product is exact), exp x = 2^m 2^(j/64) e^r,
//      2^(j/64) in double-double, e^r - 1 - r by its Taylor polynomial of
//      degree 7.
// log: x = 2^e m, m in [1, 2) in cells of 1/128 with c_j ~ 1/m_j, r = m c_j - 1
//      exact in double-double, log x = e' ln2 + log(1/c_j) [- ln2] + log1p(r)
//      (the cells above sqrt 2 count one more power of two); near 1,
//      log1p(x - 1) directly so the result keeps its relative accuracy.
// pow: x^y = exp(y log x) with log x in double-double.
#include "special/exact_math.h"

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define EXACT_MATH_WIDE 1
#endif

#include "special/error_free.h"
#include "special/exact_power.h"
#include "special/processor.h"
#include "special/triple_double.h"

using namespace exact_math_detail;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// When both ends of [s + t - err, s + t + err] round to the same double.
// err must exceed the true error bound by a little (the two additions round).
inline bool rounds_safely(double s, double t, double err, double& out) {
    const double up = s + (t + err);
    const double down = s + (t - err);
    if (up != down) return false;
    out = up;
    return true;
}

double decided_or_guess(const TripleRounding& r) { return r.value; }

// ---- tables, computed once with the triple-double step ----

struct ExpTable {
    double hi[64], lo[64];
    ExpTable() {
        for (int j = 0; j < 64; ++j) {
            int k;
            const Triple x = triple_mul_double(triple_ln2(), j / 64.0);
            Triple t = triple_exp(x, k);
            const double f = k == 0 ? 1.0 : (k == 1 ? 2.0 : 0.5);
            hi[j] = t.h * f;
            lo[j] = (t.m + t.l) * f;
        }
    }
};

const ExpTable& exp_table() {
    static const ExpTable table;
    return table;
}

constexpr int log_cells = 128;
constexpr int first_upper_cell = 53;  // cells whose centre lies above sqrt 2

struct LogTable {
    double c[log_cells], hi[log_cells], lo[log_cells];
    LogTable() {
        for (int j = 0; j < log_cells; ++j) {
            c[j] = 1.0 / (1.0 + (j + 0.5) / log_cells);
            Triple v = triple_log(c[j]);
            v = Triple{-v.h, -v.m, -v.l};
            if (j >= first_upper_cell) {
                const Triple ln2 = triple_ln2();
                v = triple_add(v, Triple{-ln2.h, -ln2.m, -ln2.l});
            }
            hi[j] = v.h;
            lo[j] = v.m + v.l;
        }
    }
};

const LogTable& log_table() {
    static const LogTable table;
    return table;
}

// ---- exp ----

// The quick step's constants, shared by its scalar and its four-lane form.
constexpr double sixty_four_over_ln2 = 0x1.71547652b82fep+6;
constexpr double round_shift = 0x1.8p52;
constexpr double ln2_64_l1 = 0x1.62e42fefap-7;  // ln2/64 = l1 + l2 + l3, l1 with 36 bits
constexpr double ln2_64_l2 = 0x1.cf79abc9e3b3ap-46;
constexpr double ln2_64_l3 = -0x1.ff0342542fc33p-100;
constexpr double quick_exp_error = 0x1p-63;
constexpr double exp_taylor[5] = {1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040};  // from the cube on
// Inside these bounds every result is normal, so rounding the mantissa and
// then scaling by 2^m is exact.
constexpr double normal_result_low = -707.0;
constexpr double normal_result_high = 709.7;

// The quick step for xh + xl (|xl| well below ulp-scale of xh, |xh| < 746):
// exp = 2^m (s + t) with a relative error below 2^-63.
void quick_exp_parts(double xh, double xl, double& s2, double& t2, int& m) {
    const double kd = (xh * sixty_four_over_ln2 + round_shift) - round_shift;
    const int ki = static_cast<int>(kd);
    const int j = ki & 63;
    m = (ki - j) / 64;

    const double a = xh - kd * ln2_64_l1;  // exact
    double ph, pe;
    two_prod(kd, ln2_64_l2, ph, pe);
    double rh, rl;
    two_sum(a, -ph, rh, rl);
    rl = rl + ((xl - pe) - kd * ln2_64_l3);
    two_sum(rh, rl, rh, rl);

    double r2h, r2l;
    two_prod(rh, rh, r2h, r2l);
    const double poly =
        exp_taylor[0] + rh * (exp_taylor[1] + rh * (exp_taylor[2] + rh * (exp_taylor[3] + rh * exp_taylor[4])));
    // e^(rh + rl) - 1 - rh, to about 2^-68
    const double w = r2h * 0.5 + ((r2l * 0.5 + rh * r2h * poly) + (rl + rl * rh));

    const ExpTable& table = exp_table();
    const double th = table.hi[j], tl = table.lo[j];
    double a1, a1e;
    two_prod(th, rh, a1, a1e);
    double s, t;
    fast_two_sum(th, a1, s, t);
    const double low = t + (a1e + (th * w + (tl + tl * rh)));
    fast_two_sum(s, low, s2, t2);
}

// exp(xh + xl) by the quick step when it decides the rounding; extra_error is
// the relative error already in the argument's value.
bool quick_exp(double xh, double xl, double extra_error, double& out) {
    double s, t;
    int m;
    quick_exp_parts(xh, xl, s, t, m);
    if (xh >= normal_result_low && xh <= normal_result_high) {
        double rounded;
        if (!rounds_safely(s, t, (quick_exp_error + extra_error) * s, rounded)) return false;
        out = rounded * power_of_two(m);
        return true;
    }
    // subnormal or close to overflow: rounded on the grid of the result
    const TripleRounding r = round_triple(Triple{s, t, 0.0}, m, quick_exp_error + extra_error);
    out = r.value;
    return r.decided;
}

TripleRounding accurate_exp(Triple x) {
    int k;
    const Triple mantissa = triple_exp(x, k);
    return round_triple(mantissa, k, 0x1p-130);
}

// ---- exp, four lanes at a time ----
//
// The quick step of exp with each operation done in four lanes at once: the
// same IEEE operations in the same order give every lane the scalar step's
// bits, so a lane it decides holds exact_exp's result. Lanes it does not
// decide (about one in a thousand), results that are not normal, and NaN go
// to exact_exp itself. The one departure is the exact product error, taken
// by a fused multiply-add instead of Dekker's splitting: both are the exact
// a b - fl(a b) (a +0 when it is zero) as long as no partial product
// underflows, which holds for kd l2 (kd a whole number, l2 about 2^-46) and,
// with |rh| >= 2^-300 or rh = 0 (every product then exact, the error +0),
// for rh rh and th rh (th in [1, 2)); a lane with a smaller rh (|x| below
// about 2^-300) is left to exact_exp.

#ifdef EXACT_MATH_WIDE
#include "special/wide_target_begin.h"

namespace wide {

// The vectors are GCC's extensions: + - * and comparisons act lane by lane
// (a comparison gives -1 where it holds). The helpers below are the only
// intrinsics, for what the extensions have no operator for.
typedef double D4 __attribute__((vector_size(32)));
typedef int64_t L4 __attribute__((vector_size(32)));
typedef int32_t I4 __attribute__((vector_size(16)));

inline D4 splat(double v) { return D4{v, v, v, v}; }

// Bit k set where lane k of the mask is set.
inline int lane_bits(L4 mask) { return _mm256_movemask_pd(reinterpret_cast<D4>(mask)); }

// a * b - c with one rounding.
inline D4 fused_multiply_subtract(D4 a, D4 b, D4 c) { return _mm256_fmsub_pd(a, b, c); }

// The first n lanes (n from 0 to 4) from p, 0 in the others; nothing past p + n is read.
inline D4 load_first(const double* p, int32_t n) {
    return _mm256_maskload_pd(p, reinterpret_cast<__m256i>(L4{0, 1, 2, 3} < n));
}

// The first n lanes of v to p; nothing past p + n is written.
inline void store_first(double* p, int32_t n, D4 v) {
    _mm256_maskstore_pd(p, reinterpret_cast<__m256i>(L4{0, 1, 2, 3} < n), v);
}

// table[j[k]] in lane k. The masked form with a defined start: the plain one
// reads an undefined vector, which g++ 12 reports as uninitialised.
inline D4 gather(const double* table, I4 j) {
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, reinterpret_cast<__m128i>(j),
                                    reinterpret_cast<D4>(L4{} - 1), 8);
}

inline void two_sum(D4 a, D4 b, D4& s, D4& e) {
    s = a + b;
    const D4 bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

inline void fast_two_sum(D4 a, D4 b, D4& s, D4& e) {
    s = a + b;
    e = b - (s - a);
}

inline void two_prod(D4 a, D4 b, D4& p, D4& e) {
    p = a * b;
    e = fused_multiply_subtract(a, b, p);
}

// quick_exp_parts for xl = 0; rh is kept for the underflow test above.
inline void quick_exp_parts(D4 x, const ExpTable& table, D4& s2, D4& t2, I4& m,
                            D4& rh) {
    const D4 kd = ((x * splat(sixty_four_over_ln2)) + splat(round_shift)) - splat(round_shift);
    const I4 ki = __builtin_convertvector(kd, I4);
    const I4 j = ki & 63;
    m = ki >> 6;  // (ki - j) / 64, a whole number

    const D4 a = x - (kd * splat(ln2_64_l1));
    D4 ph, pe;
    two_prod(kd, splat(ln2_64_l2), ph, pe);
    D4 rl;
    two_sum(a, -ph, rh, rl);
    rl = rl + ((splat(0.0) - pe) - (kd * splat(ln2_64_l3)));
    two_sum(rh, rl, rh, rl);

    D4 r2h, r2l;
    two_prod(rh, rh, r2h, r2l);
    D4 poly = rh * splat(exp_taylor[4]);
    for (int c = 3; c > 0; --c) poly = rh * (splat(exp_taylor[c]) + poly);
    poly = splat(exp_taylor[0]) + poly;
    const D4 half = splat(0.5);
    const D4 w = (r2h * half) + (((r2l * half) + ((rh * r2h) * poly)) + (rl + (rl * rh)));

    const D4 th = gather(table.hi, j);
    const D4 tl = gather(table.lo, j);
    D4 a1, a1e;
    two_prod(th, rh, a1, a1e);
    D4 s, t;
    fast_two_sum(th, a1, s, t);
    const D4 low = t + (a1e + ((th * w) + (tl + (tl * rh))));
    fast_two_sum(s, low, s2, t2);
}

inline D4 power_of_two(I4 e) { return reinterpret_cast<D4>((__builtin_convertvector(e, L4) + 1023) << 52); }

// exp in every lane into result; returns the lanes decided (bit k for lane
// k), the others hold no result.
inline int quick_exp4(D4 x, const ExpTable& table, D4& result) {
    D4 s, t, rh;
    I4 m;
    quick_exp_parts(x, table, s, t, m, rh);
    const D4 err = splat(quick_exp_error) * s;
    const D4 up = s + (t + err);
    const D4 down = s + (t - err);
    const D4 magnitude = reinterpret_cast<D4>(reinterpret_cast<L4>(rh) & INT64_MAX);
    const L4 product_exact = (magnitude >= 0x1p-300) | (magnitude == 0.0);
    const L4 decided = (up == down) & product_exact & (x >= normal_result_low) & (x <= normal_result_high);
    result = up * power_of_two(m);
    return lane_bits(decided);
}

// Up to four lanes; masked loads and stores touch nothing past x + lanes,
// and the arguments are kept in a register until every result is known, so
// out may be x.
inline void exp_group(const double* x, double* out, int32_t lanes, const ExpTable& table) {
    const D4 xv = load_first(x, lanes);
    D4 result;
    const int left = ~quick_exp4(xv, table, result) & ((1 << lanes) - 1);
    store_first(out, lanes, result);
    if (left == 0) return;
    double in[4];
    std::memcpy(in, &xv, sizeof in);
    for (int32_t k = 0; k < lanes; ++k)
        if ((left >> k) & 1) out[k] = exact_exp(in[k]);
}

void exp_batch(const double* x, double* out, int32_t n) {
    const ExpTable& table = exp_table();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) exp_group(x + i, out + i, 4, table);
    if (i < n) exp_group(x + i, out + i, n - i, table);
}

}  // namespace wide

#include "special/wide_target_end.h"
#endif

// ---- log ----

// log x (x positive, finite, not 1) as hi + lo with an absolute error below err.
void quick_log(double x, double& hi, double& lo, double& err) {
    const double r_near = x - 1.0;
    if (r_near > -1.0 / 128 && r_near < 1.0 / 128) {
        const double r = r_near;  // exact
        double qh, ql;
        two_prod(r, r, qh, ql);
        const double tail =
            -ql * 0.5 +
            r * qh *
                (1.0 / 3 -
                 r * (1.0 / 4 -
                      r * (1.0 / 5 -
                           r * (1.0 / 6 -
                                r * (1.0 / 7 - r * (1.0 / 8 - r * (1.0 / 9 - r * (1.0 / 10 - r * (1.0 / 11)))))))));
        double s, t;
        two_sum(r, -qh * 0.5, s, t);
        fast_two_sum(s, t + tail, hi, lo);
        err = 0x1p-63 * (hi < 0.0 ? -hi : hi);
        return;
    }
    int e = 0;
    uint64_t b = 0;
    const double m = split_binary(x, e, b);
    const int j = static_cast<int>((b >> 45) & 127);
    const LogTable& table = log_table();
    const double ed = static_cast<double>(e + (j >= first_upper_cell ? 1 : 0));

    double ph, pl;
    two_prod(m, table.c[j], ph, pl);
    double rh, rl;
    two_sum(ph - 1.0, pl, rh, rl);  // ph - 1 is exact
    double qh, ql;
    two_prod(rh, rh, qh, ql);
    const double poly = rh * qh * (1.0 / 3 - rh * (1.0 / 4 - rh * (1.0 / 5 - rh * (1.0 / 6 - rh * (1.0 / 7 - rh * (1.0 / 8))))));

    constexpr double ln2_hi = 0x1.62e42fefa38p-1;  // 42 bits: ed * ln2_hi is exact
    constexpr double ln2_lo = 0x1.ef35793c7673p-45;
    double s1, t1, s2, t2, s3, t3;
    two_sum(ed * ln2_hi, table.hi[j], s1, t1);
    two_sum(s1, rh, s2, t2);
    two_sum(s2, -qh * 0.5, s3, t3);
    const double low = (t1 + t2 + t3) + (ed * ln2_lo + table.lo[j] + (rl - rl * rh) - ql * 0.5 + poly);
    two_sum(s3, low, hi, lo);
    err = 0x1p-70;
}

// ---- pow ----

bool is_integer(double y) {
    const uint64_t b = bits_of(y);
    const int e = static_cast<int>((b >> 52) & 0x7ff) - 1023;
    if (e >= 52) return true;
    if (e < 0) return y == 0.0;
    return (b & ((1ULL << (52 - e)) - 1)) == 0;
}

bool is_odd_integer(double y) {
    const uint64_t b = bits_of(y);
    const int e = static_cast<int>((b >> 52) & 0x7ff) - 1023;
    if (e > 52 || e < 0 || !is_integer(y)) return false;
    const uint64_t mantissa = (b & 0x000fffffffffffffULL) | (1ULL << 52);
    return (mantissa >> (52 - e)) & 1;
}

// x^y for finite x > 0, x != 1, finite y other than 0.
double positive_pow(double x, double y) {
    const double ay = y < 0.0 ? -y : y;
    if (ay > 0x1p64) return (x > 1.0) == (y > 0.0) ? infinity : 0.0;  // |y log x| > 2^11
    double lh, ll, lerr;
    quick_log(x, lh, ll, lerr);
    double zh, ze;
    two_prod(y, lh, zh, ze);
    double zl = ze + y * ll;
    fast_two_sum(zh, zl, zh, zl);
    const double zerr = ay * lerr * (1.0 + 0x1p-40) + 0x1p-100 * (zh < 0.0 ? -zh : zh);
    if (zh > 710.0) return infinity;
    if (zh < -746.0) return 0.0;
    double out;
    if (quick_exp(zh, zl, zerr, out)) return out;

    const Triple z = triple_mul_double(triple_log(x), y);
    const TripleRounding r = accurate_exp(z);
    if (r.decided) return r.value;
    if (power_is_exactly(x, y, r.midpoint_odd, r.midpoint_exponent))
        return (bits_of(r.below) & 1) == 0 ? r.below : r.above;  // a tie goes to the even neighbour
    return decided_or_guess(r);
}

}  // namespace

double exact_exp(double x) {
    if (x != x) return x + x;
    if (x > 709.79) return infinity;  // also +inf
    if (x < -745.14) return 0.0;      // also -inf
    double out;
    if (quick_exp(x, 0.0, 0.0, out)) return out;
    return decided_or_guess(accurate_exp(Triple{x, 0.0, 0.0}));
}

void exact_exp_batch(const double* x, double* out, int32_t n) {
#ifdef EXACT_MATH_WIDE
    if (processor_has_avx2_fma()) {
        wide::exp_batch(x, out, n);
        return;
    }
#endif
    for (int32_t i = 0; i < n; ++i) out[i] = exact_exp(x[i]);
}

double exact_log(double x) {
    if (x != x) return x + x;
    if (x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0) return -infinity;
    if (x == infinity) return x;
    if (x == 1.0) return 0.0;
    double hi, lo, err, out;
    quick_log(x, hi, lo, err);
    if (rounds_safely(hi, lo, err, out)) return out;
    const Triple v = triple_log(x);
    if (v.h < 0.0) {
        const TripleRounding r = round_triple(Triple{-v.h, -v.m, -v.l}, 0, 0x1p-130);
        return -decided_or_guess(r);
    }
    return decided_or_guess(round_triple(v, 0, 0x1p-130));
}

double exact_pow(double x, double y) {
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    const double ax = x < 0.0 ? -x : x;
    const double ay = y < 0.0 ? -y : y;
    const bool odd = is_odd_integer(y);
    const bool negative_base = (bits_of(x) >> 63) != 0;  // also x = -0
    const bool negative_result = negative_base && odd;
    if (ay == infinity) {
        if (ax == 1.0) return 1.0;
        return (ax > 1.0) == (y > 0.0) ? infinity : 0.0;
    }
    if (ax == 0.0 || ax == infinity) {
        const bool large = (ax == infinity) == (y > 0.0);
        const double magnitude = large ? infinity : 0.0;
        return negative_result ? -magnitude : magnitude;
    }
    if (x < 0.0 && !is_integer(y)) return std::numeric_limits<double>::quiet_NaN();
    double magnitude;
    if (y == 1.0)
        magnitude = ax;
    else if (y == 2.0)
        magnitude = ax * ax;
    else if (ax == 1.0)
        magnitude = 1.0;
    else
        magnitude = positive_pow(ax, y);
    return negative_result ? -magnitude : magnitude;
}

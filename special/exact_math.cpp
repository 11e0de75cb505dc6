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

#include <limits>

#include "special/error_free.h"
#include "special/exact_power.h"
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

// The quick step for xh + xl (|xl| well below ulp-scale of xh, |xh| < 746):
// exp = 2^m (s + t) with a relative error below 2^-63.
void quick_exp_parts(double xh, double xl, double& s2, double& t2, int& m) {
    constexpr double sixty_four_over_ln2 = 0x1.71547652b82fep+6;
    constexpr double shift = 0x1.8p52;
    constexpr double l1 = 0x1.62e42fefap-7;  // ln2/64 = l1 + l2 + l3, l1 with 36 bits
    constexpr double l2 = 0x1.cf79abc9e3b3ap-46;
    constexpr double l3 = -0x1.ff0342542fc33p-100;
    const double kd = (xh * sixty_four_over_ln2 + shift) - shift;
    const int ki = static_cast<int>(kd);
    const int j = ki & 63;
    m = (ki - j) / 64;

    const double a = xh - kd * l1;  // exact
    double ph, pe;
    two_prod(kd, l2, ph, pe);
    double rh, rl;
    two_sum(a, -ph, rh, rl);
    rl = rl + ((xl - pe) - kd * l3);
    two_sum(rh, rl, rh, rl);

    double r2h, r2l;
    two_prod(rh, rh, r2h, r2l);
    const double poly =
        1.0 / 6 + rh * (1.0 / 24 + rh * (1.0 / 120 + rh * (1.0 / 720 + rh * (1.0 / 5040))));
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
    if (xh >= -707.0 && xh <= 709.7) {  // every result normal: round, then scale exactly
        double rounded;
        if (!rounds_safely(s, t, (0x1p-63 + extra_error) * s, rounded)) return false;
        out = rounded * power_of_two(m);
        return true;
    }
    // subnormal or close to overflow: rounded on the grid of the result
    const TripleRounding r = round_triple(Triple{s, t, 0.0}, m, 0x1p-63 + extra_error);
    out = r.value;
    return r.decided;
}

TripleRounding accurate_exp(Triple x) {
    int k;
    const Triple mantissa = triple_exp(x, k);
    return round_triple(mantissa, k, 0x1p-130);
}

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

// The modified Bessel function of the second kind K_nu(x) of real order,
// by Temme's method.
//
// The order is split as nu = n + mu with n = trunc(nu + 1/2) and
// -1/2 <= mu < 1/2. K_mu and K_(mu+1) come from Temme's series for x < 2,
//
//   K_mu = sum_i r_i f_i,   K_(mu+1) = (2/x) sum_i r_i (p_i - i f_i),
//   r_i = ((x/2)^2)^i / i!,
//   f_i = (i f_(i-1) + p_(i-1) + q_(i-1)) / (i^2 - mu^2),
//   p_i = p_(i-1) / (i - mu),  q_i = q_(i-1) / (i + mu),
//   f_0 = (pi mu / sin(pi mu)) (g1 cosh(e) + g2 (sinh(e) / e) ln(2/x)),
//   p_0 = exp(e) / (2 G+),  q_0 = 1 / (2 exp(e) G-),  e = mu ln(2/x),
//
// and from Steed's continued fraction with Temme's normalisation for x >= 2,
//
//   K_mu = sqrt(pi / (2x)) exp(-x) / s,
//   K_(mu+1) = K_mu (mu + x + 1/2 - (1/4 - mu^2) h) / x,
//
// followed by the upward recurrence
//
//   K_(mu+i+1) = (mu + i) (2/x) K_(mu+i) + K_(mu+i-1),  i = 1 ... n.
//
// g1, g2, G+ = 1/Gamma(1 + mu) and G- = 1/Gamma(1 - mu) come from five
// Chebyshev terms each, evaluated in single precision. Everything else is in
// double; the result is rounded to float once. An argument x <= 0, an order
// below -1/2 and any iteration that does not converge within 10000 steps give
// the failure value 0.00001f instead of an error.
#include "special/bessel_k.h"

#include <cmath>

#include "special/exact_math.h"

namespace {

constexpr double accuracy = 1e-10;
constexpr double smallest_value = 1e-30;
constexpr int iteration_limit = 10000;
constexpr double series_threshold = 2.0;
constexpr float failure_value = 0.00001f;
constexpr double pi = 3.141592653589793;

constexpr float gamma1_coefficients[5] = {-1.1420227f, 0.0065165111f, 0.00030870902f, -3.470627e-06f,
                                          6.9437665e-09f};
constexpr float gamma2_coefficients[5] = {1.8437406f, -0.076852843f, 0.0012719271f, -4.9717369e-06f,
                                          -3.3126121e-08f};

// The continued fraction for I'_nu(x) / I_nu(x) by the modified Lentz method;
// only whether it converges matters (it does not for very large x).
bool ratio_fraction_converges(double nu, double x) {
    const double xi2 = 2.0 / x;
    double h = nu / x;
    if (h < smallest_value) h = smallest_value;
    double b = 2.0 * nu / x;
    double d = 0.0;
    double w = h;
    for (int i = 1; i <= iteration_limit; ++i) {
        b = b + xi2;
        d = 1.0 / (b + d);
        w = b + 1.0 / w;
        double delta = w * d;
        h = delta * h;
        if (std::fabs(delta - 1.0) < accuracy) return true;
    }
    return false;
}

// Temme's series for K_mu and K_(mu+1), x < 2.
bool temme_series(double mu, double x, double& k_mu, double& k_mu1) {
    const double pimu = pi * mu;
    const double fact = std::fabs(pimu) < accuracy ? 1.0 : pimu / exact_sin(pimu);
    const double ell = -exact_log(x / 2.0);
    const double e = mu * ell;
    const double fact2 = std::fabs(e) < accuracy ? 1.0 : exact_sinh(e) / e;
    double gamma1, gamma2, gamma_plus, gamma_minus;
    gamma_terms(mu, gamma1, gamma2, gamma_plus, gamma_minus);
    double f = fact * (gamma1 * exact_cosh(e) + gamma2 * fact2 * ell);
    double sum = f;
    const double big_e = exact_exp(e);
    double p = big_e / (2.0 * gamma_plus);
    double q = 1.0 / (2.0 * big_e * gamma_minus);
    double r = 1.0;
    const double s = (x / 2.0) * (x / 2.0);
    double sum1 = p;
    for (int i = 1; i <= iteration_limit; ++i) {
        const double di = i;
        f = (di * f + p + q) / (di * di - mu * mu);
        r = r * s / di;
        p = p / (di - mu);
        q = q / (di + mu);
        const double delta = r * f;
        sum = sum + delta;
        sum1 = sum1 + r * (p - di * f);
        if (std::fabs(delta) < std::fabs(sum) * accuracy) {
            k_mu = sum;
            k_mu1 = sum1 * 2.0 / x;
            return true;
        }
    }
    return false;
}

// Steed's continued fraction for K_mu and K_(mu+1), x >= 2.
bool steed_fraction(double mu, double x, double& k_mu, double& k_mu1) {
    double b = 2.0 * (1.0 + x);
    double d = 1.0 / b;
    double h = d;
    double delta_h = d;
    double q1 = 0.0;
    double q2 = 1.0;
    const double a1 = 0.25 - mu * mu;
    double q = a1;
    double k = a1;
    double a = -a1;
    double s = 1.0 + q * delta_h;
    for (int i = 2; i <= iteration_limit; ++i) {
        const double di = i;
        a = a - 2.0 * (di - 1.0);
        k = -a * k / di;
        const double q_new = (q1 - b * q2) / a;
        q1 = q2;
        q2 = q_new;
        q = q + k * q_new;
        b = b + 2.0;
        d = 1.0 / (b + a * d);
        delta_h = (b * d - 1.0) * delta_h;
        h = h + delta_h;
        const double delta_s = q * delta_h;
        s = s + delta_s;
        if (std::fabs(delta_s / s) < accuracy) {
            h = a1 * h;
            k_mu = std::sqrt(pi / (2.0 * x)) * exact_exp(-x) / s;
            k_mu1 = k_mu * (mu + x + 0.5 - h) / x;
            return true;
        }
    }
    return false;
}

}  // namespace

float chebyshev_eval(float a, float b, const float* c, int m, float z) {
    const double da = a;
    const double db = b;
    const float y = static_cast<float>((2.0 * static_cast<double>(z) - da - db) / (db - da));
    const float y2 = static_cast<float>(2.0 * static_cast<double>(y));
    float d = 0.0f;
    float dd = 0.0f;
    for (int j = m - 1; j >= 1; --j) {
        const float previous = d;
        d = static_cast<float>(static_cast<double>(y2) * d - dd + c[j]);
        dd = previous;
    }
    return static_cast<float>(static_cast<double>(y) * d - dd + static_cast<double>(c[0]) / 2.0);
}

void gamma_terms(double mu, double& gamma1, double& gamma2, double& gamma_plus, double& gamma_minus) {
    const float t = static_cast<float>(8.0 * mu * mu - 1.0);
    gamma1 = chebyshev_eval(-1.0f, 1.0f, gamma1_coefficients, 5, t);
    gamma2 = chebyshev_eval(-1.0f, 1.0f, gamma2_coefficients, 5, t);
    gamma_plus = gamma2 - mu * gamma1;
    gamma_minus = gamma2 + mu * gamma1;
}

float bessel_k(float nu_in, float x_in) {
    // Written as negations so that a NaN argument or order is refused too.
    if (!(x_in > 0.0f)) return failure_value;
    if (!(nu_in >= -0.5f)) return failure_value;
    // K grows without bound with the order at any finite argument.
    if (std::isinf(nu_in)) return nu_in;

    const double nu = nu_in;
    const double x = x_in;
    const double n = std::trunc(nu + 0.5);
    const double mu = nu - n;

    if (!ratio_fraction_converges(nu, x)) return failure_value;

    double k_mu = 0.0;
    double k_mu1 = 0.0;
    const bool converged = x < series_threshold ? temme_series(mu, x, k_mu, k_mu1) : steed_fraction(mu, x, k_mu, k_mu1);
    if (!converged) return failure_value;

    const double xi2 = 2.0 / x;
    for (double i = 1.0; i <= n; i += 1.0) {
        const double next = (mu + i) * xi2 * k_mu1 + k_mu;
        k_mu = k_mu1;
        k_mu1 = next;
        // Both terms are positive, so an infinity or two zeros stay as they
        // are for the rest of the recurrence: stop early for huge orders.
        if (i < n && (!(k_mu1 < HUGE_VAL) || (k_mu == 0.0 && k_mu1 == 0.0))) {
            k_mu = k_mu1;
            break;
        }
    }
    return static_cast<float>(k_mu);
}

// The modified Bessel function of the second kind of real order.
#pragma once

// K_nu(x) in single precision for nu >= -1/2 and x > 0; 0.00001 for other
// arguments and for iterations that do not converge.
float bessel_k(float nu, float x);

// Clenshaw sum of m Chebyshev coefficients at z on [a, b], in single precision.
float chebyshev_eval(float a, float b, const float* c, int m, float z);

// gamma1, gamma2, 1/Gamma(1 + mu) and 1/Gamma(1 - mu) for |mu| <= 1/2.
void gamma_terms(double mu, double& gamma1, double& gamma2, double& gamma_plus, double& gamma_minus);

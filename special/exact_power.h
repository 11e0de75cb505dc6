// Whether x^y (x > 0 finite, y finite) equals odd * 2^exponent exactly, by
// integer arithmetic. With x = X 2^a (X odd) and y = n / 2^k (n odd when
// k > 0), x^y = M 2^b (M odd) holds exactly when X^n = M^(2^k) and
// a n = b 2^k; a double X > 1 makes that possible only for k <= 5 and
// n * log2(X) <= 2^k * log2(M), so the integers stay below about 2000 bits.
#pragma once

#include <cstdint>

bool power_is_exactly(double x, double y, uint64_t odd, int exponent);

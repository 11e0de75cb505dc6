// Closes the region target_begin.h opened.
#if DORVANE_AVX2_KERNELS
#include "special/wide_target_end.h"
#endif

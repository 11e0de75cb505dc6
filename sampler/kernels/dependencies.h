// Every header from outside the module that the kernels' parts use. The
// parts are compiled inside a target region (target_begin.h), and an inline
// function first seen there would be made for that target only, where a
// caller outside the kernels could pick it up: so these come first, always.
#pragma once

#include "sampler/kernels/target.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "filters/filter.h"
#include "histogram/bin_rule.h"
#include "sampler/kernels/kernels.h"
#include "sampler/scratch.h"
#include "sampler/state.h"
#include "sampler/tap_prefetch.h"
#include "sampler/update_form.h"
#include "sampler/vector_types.h"

#if DORVANE_AVX2_KERNELS
#include <immintrin.h>
#endif

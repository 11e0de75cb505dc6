// What the sampler will hold for one filter, in bytes, before any of it is
// allocated: the candidate buffers (greylevel x taps responses, greylevel x
// bins counts) and the scratch of sampler/scratch.cpp, including the
// filter's share of the bank's arena. An upper bound, so that a run can be
// refused before it asks for more memory than the machine has; a change of
// the scratch's layout changes it too.
#pragma once

#include <cstdint>

int64_t sampler_filter_bytes(int64_t taps, int64_t bins, int64_t levels);

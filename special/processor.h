// What the processor the run is on can execute, asked of it once: the one
// place that decides whether the wide kernels (the sampler's update, the
// batch of exp, the response rows) may run. Every kernel has a portable
// twin with the same bits, so the answer changes the speed alone.
#pragma once

struct ProcessorFeatures {
    bool avx = false;       // 256-bit floating point (x86-64)
    bool avx2_fma = false;  // AVX2 and FMA (x86-64)
};

// The processor's features, asked once. With DORVANE_KERNELS=portable in the
// environment none are reported: the whole run takes the portable code.
const ProcessorFeatures& processor_features();

// Whether DORVANE_KERNELS=portable held when the processor was asked.
bool portable_kernels_asked();

inline bool processor_has_avx2_fma() { return processor_features().avx2_fma; }

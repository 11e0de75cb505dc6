// What the processor the run is on can execute, asked of it once: the one
// place that decides whether the 256-bit kernels (the sampler's update and
// the batch of exp) may run.
#pragma once

// AVX2 and FMA (x86-64); false on every other processor.
bool processor_has_avx2_fma();

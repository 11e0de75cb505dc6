/*
 * Detects AVX and AVX2 with FMA through compiler builtins, unless the environment vetoes it, and
 * keeps each answer in a function-local static.
 */
#include "special/processor.h"

#include <cstdlib>
#include <cstring>

namespace {

bool environment_asks_portable() {
    const char* asked = std::getenv("DORVANE_KERNELS");
    return asked && std::strcmp(asked, "portable") == 0;
}

ProcessorFeatures ask_processor() {
    ProcessorFeatures features;
    // Both flags keep their false defaults here, as on other compilers or architectures.
    if (environment_asks_portable()) return features;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    features.avx = __builtin_cpu_supports("avx");
    features.avx2_fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
    return features;
}

}  // namespace

const ProcessorFeatures& processor_features() {
    static const ProcessorFeatures features = ask_processor();
    return features;
}

bool portable_kernels_asked() {
    // Reads the environment separately from processor_features, so the two agree only if the
    // variable is unchanged between their first calls.
    static const bool asked = environment_asks_portable();
    return asked;
}

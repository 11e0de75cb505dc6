/*
 * GCC-style builtins answer on x86 and a static keeps it; otherwise returns false.
 */
#include "special/processor.h"

bool processor_has_avx2_fma() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return available;
#else
    return false;
#endif
}

// The Octave module: dorvane_core linked as it is, with this one file
// compiled against Octave's own mex.h.
//
// The library is compiled once against host/host.h and calls the host by
// plain C names; Octave resolves those names when it loads the module. That
// is sound only while Octave's declarations agree with host/host.h at the
// ABI level, which the assertions below check at build time (a pointer to
// void and a pointer to an incomplete struct are passed alike; mwSize and
// size_t must both be 64-bit integers). The reference to mexFunction makes
// the linker take the entry out of the static library.
#include <cstddef>
#include <exception>
#include <type_traits>

#include "host/host.h"
#include "host/interrupt.h"

#if !defined(DORVANE_REAL_MEX_H)
#error "compile with -DDORVANE_REAL_MEX_H=<octave/mex.h>"
#endif

static_assert(std::is_integral_v<mwSize> && sizeof(mwSize) == sizeof(std::size_t),
              "mxGetString's length is passed as size_t by the library");
static_assert(std::is_same_v<decltype(&mexPrintf), int (*)(const char*, ...)>);
static_assert(std::is_same_v<decltype(&mexEvalString), int (*)(const char*)>);
static_assert(std::is_same_v<decltype(&mxGetN), std::size_t (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxGetString), int (*)(const mxArray*, char*, mwSize)>);
static_assert(std::is_same_v<decltype(&mexWarnMsgIdAndTxt), void (*)(const char*, const char*, ...)>);
static_assert(std::is_same_v<decltype(&mexErrMsgIdAndTxt), void (*)(const char*, const char*, ...)>);
static_assert(std::is_same_v<decltype(&mexFunction), void (*)(int, mxArray**, int, const mxArray**)>);
static_assert(std::is_same_v<decltype(&mxIsChar), bool (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxIsNumeric), bool (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxIsLogical), bool (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxIsComplex), bool (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxIsDouble), bool (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxGetM), std::size_t (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxGetNumberOfDimensions), mwSize (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxGetNumberOfElements), std::size_t (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxGetScalar), double (*)(const mxArray*)>);
static_assert(std::is_same_v<decltype(&mxGetPr), double* (*)(const mxArray*)>);
// mxComplexity is an enum of the same two values, passed as an int.
static_assert(sizeof(mxComplexity) == sizeof(int) && mxREAL == 0);
static_assert(std::is_same_v<decltype(&mxCreateDoubleMatrix), mxArray* (*)(mwSize, mwSize, mxComplexity)>);
static_assert(std::is_same_v<decltype(&mxCreateString), mxArray* (*)(const char*)>);
static_assert(std::is_same_v<decltype(&mxCreateCellMatrix), mxArray* (*)(mwSize, mwSize)>);
static_assert(std::is_same_v<decltype(&mxSetCell), void (*)(mxArray*, mwIndex, mxArray*)>);
static_assert(std::is_same_v<decltype(&mxCreateStructMatrix), mxArray* (*)(mwSize, mwSize, int, const char**)>);
static_assert(std::is_same_v<decltype(&mxSetField), void (*)(mxArray*, mwIndex, const char*, mxArray*)>);
static_assert(std::is_same_v<decltype(&mxDestroyArray), void (*)(mxArray*)>);
static_assert(std::is_integral_v<mwIndex> && sizeof(mwIndex) == sizeof(std::size_t));

[[gnu::used]] static void (*const module_entry)(int, mxArray**, int, const mxArray**) = &mexFunction;

// Octave's Ctrl-C: its handler counts the interrupt in octave_interrupt_state
// and leaves it to the code to notice. Thrown back as Octave's own
// interrupt_exception it reaches the prompt as an interrupt, past every
// try/catch, as Ctrl-C does in Octave's own functions.
#include <octave/quit.h>

namespace {

bool octave_interrupt_pending() { return octave_interrupt_state > 0; }

bool octave_interrupt_raised(const std::exception& error) {
    return dynamic_cast<const octave::interrupt_exception*>(&error) != nullptr;
}

void raise_octave_interrupt() {
    octave_quit();  // throws when the interrupt is still pending
    throw octave::interrupt_exception();
}

const HostInterrupt octave_interrupt{octave_interrupt_pending, octave_interrupt_raised, raise_octave_interrupt};

[[maybe_unused]] const bool interrupt_registered = (register_host_interrupt(&octave_interrupt), true);

}  // namespace

// The library's console lines reach this definition first (the module keeps
// it to itself, exports.map) and go on to Octave's own mexPrintf unless a
// quiet call holds them back: Octave's console cannot be redirected as the
// command's standard output is.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "host/console_mute.h"

extern "C" int mexPrintf(const char* format, ...) {
    if (console_muted()) return 0;
    using Print = int (*)(const char*, ...);
    static const Print octave_print = reinterpret_cast<Print>(dlsym(RTLD_DEFAULT, "mexPrintf"));
    char small[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return length;
    const char* text = small;
    std::vector<char> large;
    if (static_cast<size_t>(length) >= sizeof small) {
        large.resize(static_cast<size_t>(length) + 1);
        va_start(args, format);
        std::vsnprintf(large.data(), large.size(), format, args);
        va_end(args);
        text = large.data();
    }
    if (!octave_print || octave_print == &mexPrintf) return std::fputs(text, stdout) < 0 ? -1 : length;
    return octave_print("%s", text);
}

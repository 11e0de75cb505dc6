// The run's pseudo-random integers and the uniform deviate built on them.
//
// The generator is the portable one of the C standard's example, so the same
// seed gives the same draws on every machine and in every host:
//   next := next * 1103515245 + 12345   (unsigned 32-bit)
//   draw := (next / 65536) mod 32768    (0 ... 32767)
// It is process-wide state, seeded once at the start of every run.
#pragma once

#include <cstdint>

constexpr int32_t random_draw_max = 32767;

void seed_random(uint32_t seed);
int32_t random_draw();

// One step of the generator held in state: the draw it gives.
inline int32_t draw_from_state(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>((state / 65536u) % 32768u);
}

// A copy of the run's generator, to see its coming draws without moving it.
struct RandomPeek {
    uint32_t state;
    int32_t operator()() { return draw_from_state(state); }
};
RandomPeek peek_random();

// The deviate from any source of draws: one draw discarded, then
// u := (r mod 32767) / 32767 rounded to float, drawn again while u is 0 or 1.
// Results are k / 32767 for k = 1 ... 32766.
template <typename Draw>
float uniform_deviate_from(Draw&& draw) {
    (void)draw();
    for (;;) {
        int32_t r = draw();
        float u = static_cast<float>(static_cast<double>(r % 32767) / 32767.0);
        if (u != 0.0f && u != 1.0f) return u;
    }
}

// The deviate from the run's generator: 0 < u < 1.
float uniform_deviate();

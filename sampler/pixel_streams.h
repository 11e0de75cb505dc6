// A random stream per pixel update of the sweep over sets: counter-based,
// so the draws of an update depend on the sweep's key and the update's place
// in the order alone, never on which thread makes them or when.
//
//   word(key, place, n) = mix(mix(key + place x G) + (n + 1) x G)   (64-bit)
//   draw n              = the top 15 bits of word n (0 ... 32767)
//
// with mix the finaliser of SplitMix64 and G = 2^64 / golden ratio; the
// deviate is made from the stream's draws as the run's uniform deviate is
// from the run's generator (image/random.h): a float strictly between 0 and 1.
#pragma once

#include <cstdint>

#include "image/random.h"

inline uint64_t mix_bits(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

constexpr uint64_t stream_step = 0x9e3779b97f4a7c15ull;

struct PixelStream {
    uint64_t base;
    uint64_t counter = 0;

    PixelStream(uint64_t key, uint64_t place) : base(mix_bits(key + place * stream_step)) {}
    int32_t operator()() { return static_cast<int32_t>(mix_bits(base + ++counter * stream_step) >> 49); }
};

inline float stream_deviate(uint64_t key, uint64_t place) {
    PixelStream stream(key, place);
    return uniform_deviate_from(stream);
}

// A sweep's key: four draws of the run's generator, so that every sweep of
// a run (and every seed) has streams of its own, and the sweep's result
// depends only on its inputs and the generator's state at its start.
inline uint64_t draw_sweep_key() {
    uint64_t key = 0;
    for (int n = 0; n < 4; ++n) key = (key << 15) | static_cast<uint64_t>(random_draw());
    return key;
}

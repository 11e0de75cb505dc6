#include "image/random.h"

namespace {
uint32_t generator_state = 1;
}

void seed_random(uint32_t seed) { generator_state = seed; }

int32_t random_draw() {
    generator_state = generator_state * 1103515245u + 12345u;
    return static_cast<int32_t>((generator_state / 65536u) % 32768u);
}

float uniform_deviate() { return uniform_deviate_from(random_draw); }

/*
 * Holds the run's single generator state; uniform_deviate advances it through random_draw, while
 * peek_random copies it.
 */
#include "image/random.h"

namespace {
uint32_t generator_state = 1;
}

void seed_random(uint32_t seed) { generator_state = seed; }

int32_t random_draw() { return draw_from_state(generator_state); }

RandomPeek peek_random() { return RandomPeek{generator_state}; }

float uniform_deviate() { return uniform_deviate_from(random_draw); }

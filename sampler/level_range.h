// The grey levels one update weighs: every level, or (the near form) only a
// block of the levels around the pixel's own.
//
// The near form splits the levels into blocks of `width` and lets the pixel
// take any level of the block that holds its current one, drawn from the
// conditional restricted to that block. The block must not depend on where
// the current level lies inside it: a window centred on the current level
// would move with it, the chance of a step a -> b would be weighed against
// another sum of weights than that of b -> a, and the sampler would no
// longer leave its distribution as it is. Over one fixed partition each
// update is a Gibbs update of the block, which keeps the distribution, but
// a pixel could never leave its block; so the partition alternates between
// two, the second shifted by half a block, chosen by the pixel and the
// sweep alone (never by the image): (row + col + phase) odd takes the
// shifted one, so neighbouring pixels and consecutive sweeps of one pixel
// alternate. Every boundary of one partition lies inside a block of the
// other, and blocks cut at level 0 or at the top are simply shorter.
#pragma once

#include <algorithm>
#include <cstdint>

struct LevelRange {
    int32_t first = 0;  // the lowest level weighed
    int32_t end = 0;    // one past the highest

    int32_t count() const { return end - first; }
    // The levels in runs of eight from first (the kernels' chunks).
    int32_t chunks() const { return (end - first + 7) / 8; }
    int32_t chunk_first(int32_t chunk) const { return first + 8 * chunk; }
    int32_t chunk_levels(int32_t chunk) const { return std::min(8, end - chunk_first(chunk)); }
    int32_t chunk_of(int32_t level) const { return (level - first) / 8; }
    bool operator==(const LevelRange& other) const { return first == other.first && end == other.end; }
};

inline LevelRange every_level_range(int32_t levels) { return {0, levels}; }

// The block of width levels (0: every level) that holds level a of levels
// at (row, col) in the sweep of that phase. Eight levels or fewer are
// always weighed together: the kernels take them at once.
inline LevelRange near_level_block(int32_t width, int32_t levels, int32_t row, int32_t col, int32_t a,
                                   uint32_t phase) {
    if (width <= 0 || width >= levels || levels <= 8) return every_level_range(levels);
    const uint32_t odd = (static_cast<uint32_t>(row) + static_cast<uint32_t>(col) + phase) & 1u;
    const int32_t shift = odd ? width / 2 : 0;
    const int32_t first = (a + shift) / width * width - shift;
    return {std::max(first, 0), std::min(first + width, levels)};
}

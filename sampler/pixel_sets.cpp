#include "sampler/pixel_sets.h"

#include <algorithm>
#include <cstdlib>

#include "sampler/sweep.h"

void bank_reach(const FilterBank& bank, int32_t& reach_rows, int32_t& reach_cols) {
    reach_rows = 0;
    reach_cols = 0;
    for (const Filter& filter : bank.filters) {
        if (!filter.used) continue;
        for (int32_t k = 0; k < filter.taps; ++k) {
            reach_rows = std::max(reach_rows, std::abs(filter.row_off[k]));
            reach_cols = std::max(reach_cols, std::abs(filter.col_off[k]));
        }
    }
}

int32_t lattice_period(int32_t side, int32_t reach) {
    const int64_t least = 2 * static_cast<int64_t>(reach) + 1;
    for (int32_t period = 1; period < side; ++period)
        if (period >= least && side % period == 0) return period;
    return std::max(side, 1);
}

PixelSets cut_pixel_sets(const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order) {
    PixelSets sets;
    sets.rows = std::max(rows, 0);
    sets.cols = rows > 0 ? std::max(cols, 0) : 0;
    sets.visit_order = visit_order;
    bank_reach(bank, sets.reach_rows, sets.reach_cols);
    sets.period_rows = lattice_period(sets.rows, sets.reach_rows);
    sets.period_cols = lattice_period(sets.cols, sets.reach_cols);
    const int32_t pixels = sets.rows * sets.cols;
    const int32_t classes = sets.period_rows * sets.period_cols;
    const bool ordered = visit_order >= 2 && visit_order <= 4;

    // Each class's pixels in visiting order, the classes as the order first meets them.
    std::vector<int32_t> class_rank(static_cast<size_t>(classes), -1);
    std::vector<int32_t> class_of_rank;
    std::vector<int32_t> visited(static_cast<size_t>(pixels));
    VisitState pixel;
    for (int32_t u = 0; u < pixels; ++u) {
        if (ordered) {
            if (u == 0)
                pixel = first_visit(visit_order, sets.rows, sets.cols);
            else
                next_visit(pixel, visit_order, sets.rows, sets.cols);
        } else {
            pixel.row = u / sets.cols;
            pixel.col = u % sets.cols;
        }
        const int32_t cls = (pixel.row % sets.period_rows) * sets.period_cols + pixel.col % sets.period_cols;
        if (class_rank[cls] < 0) {
            class_rank[cls] = static_cast<int32_t>(class_of_rank.size());
            class_of_rank.push_back(cls);
        }
        visited[u] = pixel.row * sets.cols + pixel.col;
    }
    const int32_t sets_made = static_cast<int32_t>(class_of_rank.size());
    // Every class holds the same number of pixels: the periods divide the sides.
    const int32_t per_set = sets_made > 0 ? pixels / sets_made : 0;
    sets.set_start.resize(static_cast<size_t>(sets_made) + 1);
    for (int32_t s = 0; s <= sets_made; ++s) sets.set_start[s] = s * per_set;
    sets.cells.resize(static_cast<size_t>(pixels));
    std::vector<int32_t> filled(static_cast<size_t>(sets_made), 0);
    for (int32_t u = 0; u < pixels; ++u) {
        const int32_t cell = visited[u];
        const int32_t row = cell / sets.cols;
        const int32_t col = cell % sets.cols;
        const int32_t set = class_rank[(row % sets.period_rows) * sets.period_cols + col % sets.period_cols];
        sets.cells[static_cast<size_t>(set) * per_set + filled[set]++] = cell;
    }
    return sets;
}

void match_pixel_sets(PixelSets& sets, const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order) {
    int32_t reach_rows = 0;
    int32_t reach_cols = 0;
    bank_reach(bank, reach_rows, reach_cols);
    const bool ordered_same = sets.visit_order == visit_order ||
                              ((sets.visit_order < 2 || sets.visit_order > 4) && (visit_order < 2 || visit_order > 4));
    if (sets.rows == std::max(rows, 0) && sets.cols == (rows > 0 ? std::max(cols, 0) : 0) && ordered_same &&
        sets.reach_rows == reach_rows && sets.reach_cols == reach_cols && !sets.set_start.empty())
        return;
    sets = cut_pixel_sets(bank, rows, cols, visit_order);
}

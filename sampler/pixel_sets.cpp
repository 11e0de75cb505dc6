/*
 * Turns the conflicts between a filter bank's offsets into numbered sets of pixels on a periodic
 * image, kept as one flat cell list with start offsets. cut_pixel_sets gathers the conflicts,
 * searches for a lattice and colours greedily, keeps whichever needs fewer classes, splits large
 * classes and then sorts the cells by set. match_pixel_sets stands before it and leaves a cut
 * alone while its inputs are equivalent. order_pixel_sets reads a finished cut and writes a
 * shuffled copy, so one cut serves many keys.
 */
#include "sampler/pixel_sets.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "sampler/pixel_streams.h"
#include "sampler/sweep.h"

namespace {

// The remainder in 0 ... side - 1, for side above 0. C++ gives a negative remainder for a negative
// value, hence the added side: wrapped(-3, 8) is -3 + 8 = 5.
int32_t wrapped(int64_t value, int32_t side) {
    const int64_t r = value % side;
    return static_cast<int32_t>(r < 0 ? r + side : r);
}

// Values outside 2 to 4 all visit row by row in visiting_order, so 0, 1 and 7 count as one order
// and need no new cut.
bool same_order(int32_t a, int32_t b) {
    const bool a_listed = a >= 2 && a <= 4;
    const bool b_listed = b >= 2 && b <= 4;
    return a == b || (!a_listed && !b_listed);
}

}  // namespace

std::vector<int32_t> conflict_offsets(const FilterBank& bank) {
    int32_t reach_rows = 0;
    int32_t reach_cols = 0;
    for (const Filter& filter : bank.filters) {
        if (!filter.used) continue;
        for (int32_t k = 0; k < filter.taps; ++k) {
            reach_rows = std::max(reach_rows, std::abs(filter.row_off[k]));
            reach_cols = std::max(reach_cols, std::abs(filter.col_off[k]));
        }
    }
    // Differences lie within twice the reach: one bit each.
    const int32_t height = 4 * reach_rows + 1;
    // With a reach of 1 the offsets run -1 ... 1, their differences -2 ... 2, and the side is 5.
    // The 2 x reach added below moves the smallest difference to index 0.
    const int32_t width = 4 * reach_cols + 1;
    std::vector<uint8_t> seen(static_cast<size_t>(height) * static_cast<size_t>(width), 0);
    for (const Filter& filter : bank.filters) {
        if (!filter.used) continue;
        for (int32_t i = 0; i < filter.taps; ++i)
            for (int32_t j = 0; j < filter.taps; ++j) {
                const int32_t dr = filter.row_off[i] - filter.row_off[j] + 2 * reach_rows;
                const int32_t dc = filter.col_off[i] - filter.col_off[j] + 2 * reach_cols;
                seen[static_cast<size_t>(dr) * width + dc] = 1;
            }
    }
    std::vector<std::pair<int32_t, int32_t>> found;
    // The double loop above marks d and -d alike, so half the grid suffices: rows below the
    // centre, and in the centre row the columns right of it.
    for (int32_t dr = 0; dr <= 2 * reach_rows; ++dr)
        for (int32_t dc = -2 * reach_cols; dc <= 2 * reach_cols; ++dc) {
            if (dr == 0 && dc <= 0) continue;
            if (seen[static_cast<size_t>(dr + 2 * reach_rows) * width + dc + 2 * reach_cols]) found.push_back({dr, dc});
        }
    // Nearest by row plus column distance. Ties keep the scan's order, so equal banks give equal
    // lists, which match_pixel_sets relies on when it compares them.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::abs(a.first) + std::abs(a.second) < std::abs(b.first) + std::abs(b.second);
    });
    std::vector<int32_t> flat;
    for (const auto& d : found) {
        flat.push_back(d.first);
        flat.push_back(d.second);
    }
    return flat;
}

// A difference lies in the lattice when it is i row periods down and its column, less i x shear,
// is a multiple of period_cols. With periods 2 and 5 and shear 2 on a 10 x 10 torus, (2, 7) meets,
// as 7 - 2 = 5, and (2, 6) does not. One sign of each conflict is enough, because a lattice
// holding d holds -d.
bool lattice_meets(const std::vector<int32_t>& conflicts, int32_t rows, int32_t cols, int32_t period_rows,
                   int32_t period_cols, int32_t shear) {
    for (size_t n = 0; n + 1 < conflicts.size(); n += 2) {
        const int32_t dr = wrapped(conflicts[n], rows);
        const int32_t dc = wrapped(conflicts[n + 1], cols);
        if (dr == 0 && dc == 0) continue;  // the pixel's own window round the wrap
        if (dr % period_rows != 0) continue;
        if (wrapped(dc - int64_t{shear} * (dr / period_rows), period_cols) == 0) return true;
    }
    return false;
}

namespace {

struct Lattice {
    int32_t period_rows;
    int32_t period_cols;
    int32_t shear;
};

std::vector<int32_t> divisors(int32_t side) {
    std::vector<int32_t> found;
    for (int32_t d = 1; d <= side; ++d)
        if (side % d == 0) found.push_back(d);
    return found;
}

// A lattice of the fewest classes with no conflict in it; the torus itself
// (sets of one pixel) when every smaller one has one.
Lattice fewest_classes(const std::vector<int32_t>& conflicts, int32_t rows, int32_t cols) {
    std::vector<std::pair<int64_t, std::pair<int32_t, int32_t>>> shapes;
    for (int32_t pr : divisors(rows))
        for (int32_t pc : divisors(cols)) shapes.push_back({int64_t{pr} * pc, {pr, pc}});
    std::stable_sort(shapes.begin(), shapes.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // Shapes come by rising class count, so the first that passes has the fewest. The full torus
    // with shear 0 passes for any conflicts: its lattice holds only (0, 0), which lattice_meets
    // skips.
    for (const auto& shape : shapes) {
        const int32_t pr = shape.second.first;
        const int32_t pc = shape.second.second;
        // Shears that differ by pc describe the same lattice, so those below pc cover them all.
        for (int32_t shear = 0; shear < pc; ++shear) {
            // After rows / pr periods the row is back where it began, so the total shift must be a
            // multiple of pc. With rows 6, pr 2 and pc 6, 3 x shear must divide by 6, which leaves
            // the even shears.
            if (int64_t{rows / pr} * shear % pc != 0) continue;
            if (!lattice_meets(conflicts, rows, cols, pr, pc, shear)) return Lattice{pr, pc, shear};
        }
    }
    return Lattice{rows, cols, 0};
}

// Greedy colouring along the visiting order: each pixel takes the lowest
// colour none of its conflicting pixels coloured before it has.
std::vector<int32_t> greedy_colours(const std::vector<int32_t>& conflicts, const std::vector<int32_t>& visited,
                                    int32_t rows, int32_t cols, int32_t& colours) {
    const size_t pixels = visited.size();
    std::vector<int32_t> colour(pixels, -1);
    // One entry per colour: the last visit at which a conflicting pixel held it. Comparing with u
    // saves clearing the marks for each pixel.
    std::vector<int32_t> stamp;
    colours = 0;
    for (size_t u = 0; u < pixels; ++u) {
        const int32_t cell = visited[u];
        const int32_t row = cell / cols;
        const int32_t col = cell % cols;
        // The list holds one of each pair d and -d, so both signs are needed to reach the
        // conflicting pixels on either side.
        for (size_t n = 0; n + 1 < conflicts.size(); n += 2)
            for (int32_t sign : {1, -1}) {
                const int32_t other = wrapped(row + sign * conflicts[n], rows) * cols +
                                      wrapped(col + sign * conflicts[n + 1], cols);
                const int32_t c = colour[other];
                if (c >= 0 && other != cell) stamp[c] = static_cast<int32_t>(u);
            }
        int32_t chosen = 0;
        while (chosen < colours && stamp[chosen] == static_cast<int32_t>(u)) ++chosen;
        // Every colour so far is taken by a conflicting pixel, so a new one opens; stamp grows
        // with it to stay indexable by colour.
        if (chosen == colours) {
            stamp.push_back(-1);
            ++colours;
        }
        colour[cell] = chosen;
    }
    return colour;
}

// The pixels in visiting order: 1 to 4 as the sweep's orders, any other
// value row by row.
std::vector<int32_t> visiting_order(int32_t rows, int32_t cols, int32_t visit_order) {
    const bool listed = visit_order >= 2 && visit_order <= 4;
    std::vector<int32_t> visited(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    VisitState pixel;
    for (size_t u = 0; u < visited.size(); ++u) {
        if (!listed) {
            visited[u] = static_cast<int32_t>(u);
            continue;
        }
        // next_visit steps on from the pixel before, so first_visit must set the state at u = 0
        // and the state must live across the loop.
        if (u == 0)
            pixel = first_visit(visit_order, rows, cols);
        else
            next_visit(pixel, visit_order, rows, cols);
        visited[u] = pixel.row * cols + pixel.col;
    }
    return visited;
}

}  // namespace

PixelSets cut_pixel_sets(const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order) {
    PixelSets sets;
    sets.rows = std::max(rows, 0);
    // No rows means no columns either, the same normal form match_pixel_sets compares with.
    sets.cols = sets.rows > 0 ? std::max(cols, 0) : 0;
    sets.visit_order = visit_order;
    sets.conflicts = conflict_offsets(bank);
    const int32_t pixels = sets.rows * sets.cols;
    // A lone 0 means no sets; an empty image returns with it, and set_count gives 0.
    sets.set_start = {0};
    if (pixels == 0) return sets;
    const std::vector<int32_t> visited = visiting_order(sets.rows, sets.cols, visit_order);

    // The lattice where it gives no more sets than the colouring: sets of
    // one size. On sides that are powers of two the dilations (1, 2, 4, 8)
    // leave every small lattice a conflict, and the colouring wins.
    const Lattice lattice = fewest_classes(sets.conflicts, sets.rows, sets.cols);
    int32_t classes = lattice.period_rows * lattice.period_cols;
    std::vector<int32_t> colour(static_cast<size_t>(pixels));
    for (int32_t cell = 0; cell < pixels; ++cell) {
        const int32_t row = cell / sets.cols;
        const int64_t shifted = cell % sets.cols - int64_t{lattice.shear} * (row / lattice.period_rows);
        // The class is the row within its period and the column with the shear taken back. For
        // periods 2 and 5 and shear 2, pixel (3, 4) gives 1 x 5 + (4 - 2) = 7, and so does (1, 2),
        // one period up.
        colour[cell] = (row % lattice.period_rows) * lattice.period_cols + wrapped(shifted, lattice.period_cols);
    }
    int32_t colours = 0;
    std::vector<int32_t> greedy = greedy_colours(sets.conflicts, visited, sets.rows, sets.cols, colours);
    // A tie goes to the lattice. For the colouring the period and shear fields keep their defaults
    // and do not describe the sets.
    if (colours < classes) {
        sets.lattice = false;
        classes = colours;
        colour = std::move(greedy);
    } else {
        sets.lattice = true;
        sets.period_rows = lattice.period_rows;
        sets.period_cols = lattice.period_cols;
        sets.shear = lattice.shear;
    }

    // A class larger than max_set_pixels in pieces of near-equal size along
    // the visiting order, each piece a set.
    std::vector<int32_t> class_size(static_cast<size_t>(classes), 0);
    for (int32_t cell : visited) ++class_size[colour[cell]];
    // Running totals of the pieces, each class's count rounded up: 130 pixels at 64 a set make 3.
    // Any part of a class without conflicts has none either.
    std::vector<int32_t> first_piece(static_cast<size_t>(classes) + 1, 0);
    for (int32_t c = 0; c < classes; ++c)
        first_piece[c + 1] = first_piece[c] + (class_size[c] + max_set_pixels - 1) / max_set_pixels;
    std::vector<int32_t> placed(static_cast<size_t>(classes), 0);
    for (int32_t cell : visited) {
        const int32_t c = colour[cell];
        const int64_t pieces = first_piece[c + 1] - first_piece[c];
        // The piece follows from the pixel's place within its class. For 130 pixels in 3 pieces,
        // places 0 to 43 give piece 0, 44 to 86 piece 1 and 87 to 129 piece 2. From here colour
        // holds piece numbers, not classes.
        colour[cell] = first_piece[c] + static_cast<int32_t>(placed[c]++ * pieces / class_size[c]);
    }
    classes = first_piece[classes];

    // The sets as the order first meets them, each set's pixels in visiting order.
    std::vector<int32_t> rank(static_cast<size_t>(classes), -1);
    std::vector<int32_t> size(static_cast<size_t>(classes), 0);
    int32_t ranked = 0;
    for (int32_t cell : visited) {
        int32_t& r = rank[colour[cell]];
        if (r < 0) r = ranked++;
        ++size[r];
    }
    std::vector<int32_t> start(static_cast<size_t>(ranked) + 1, 0);
    for (int32_t s = 0; s < ranked; ++s) start[s + 1] = start[s] + size[s];
    // The next free slot of each set. Filling in visiting order keeps that order within a set
    // without a sort.
    std::vector<int32_t> filled(start.begin(), start.end() - 1);
    sets.cells.resize(static_cast<size_t>(pixels));
    for (int32_t cell : visited) sets.cells[filled[rank[colour[cell]]]++] = cell;
    sets.set_start.assign(start.begin(), start.end());
    return sets;
}

void match_pixel_sets(PixelSets& sets, const FilterBank& bank, int32_t rows, int32_t cols, int32_t visit_order) {
    const int32_t r = std::max(rows, 0);
    const int32_t c = r > 0 ? std::max(cols, 0) : 0;
    // An empty set_start marks sets never cut, since even an empty image leaves one entry. The
    // conflicts are compared last, as they must be computed anew from the bank.
    if (!sets.set_start.empty() && sets.rows == r && sets.cols == c && same_order(sets.visit_order, visit_order) &&
        sets.conflicts == conflict_offsets(bank))
        return;
    sets = cut_pixel_sets(bank, rows, cols, visit_order);
}

void order_pixel_sets(const PixelSets& cut, uint64_t key, PixelSets& ordered) {
    // Sets never cut have a count of -1, taken here as none.
    const int32_t sets = std::max(set_count(cut), 0);
    std::vector<int32_t> order(static_cast<size_t>(sets));
    for (int32_t s = 0; s < sets; ++s) order[s] = s;
    // The stream of a place no pixel has, so no pixel's draw repeats its words.
    PixelStream stream(key, ~uint64_t{0});
    // A Fisher-Yates shuffle from the back: place s swaps with one of 0 ... s. The order depends
    // on the key and the number of sets alone.
    for (int32_t s = sets - 1; s > 0; --s) {
        const uint64_t word = mix_bits(stream.base + ++stream.counter * stream_step);
        // Scales the word's top 32 bits to 0 ... s: with s = 3 and a top half of 0x80000000, times
        // 4 and shifted down gives 2. The whole word is used because the stream's own draws have
        // only 15 bits, too few for many sets.
        std::swap(order[s], order[static_cast<int32_t>((word >> 32) * static_cast<uint64_t>(s + 1) >> 32)]);
    }
    // ordered must be another object than cut, whose cells are still read while these are
    // overwritten. The copy also supplies the sizes and the leading 0 of set_start.
    ordered = cut;  // its cells and sets reordered below
    int32_t filled = 0;
    for (int32_t n = 0; n < sets; ++n) {
        const int32_t s = order[n];
        for (int32_t i = cut.set_start[s]; i < cut.set_start[s + 1]; ++i) ordered.cells[filled++] = cut.cells[i];
        ordered.set_start[n + 1] = filled;
    }
}

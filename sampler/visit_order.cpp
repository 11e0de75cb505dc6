// Visiting orders of the sweep.
//
//   0  random: row = trunc(r1 x rows), col = trunc(r2 x cols), redrawn both
//      while row = rows or col = cols;
//   2  column by column; 3 and 4 the diagonal zigzags from the top-left and
//      the top-right corner; any other value row by row.
#include <cstdint>

#include "image/random.h"
#include "sampler/sweep.h"

namespace {

// Both deviates are taken on each pass, so one rejected coordinate costs the stream a whole new
// pair.
template <typename Draw>
void draw_pixel(VisitState& state, int32_t rows, int32_t cols, Draw&& draw) {
    for (;;) {
        const float r1 = uniform_deviate_from(draw);
        const float r2 = uniform_deviate_from(draw);
        state.row = static_cast<int32_t>(static_cast<double>(r1) * rows);
        state.col = static_cast<int32_t>(static_cast<double>(r2) * cols);
        // A product can reach the bound itself: a deviate of 1.0 with 5 rows gives row 5, one past
        // the last index 4.
        if (state.row != rows && state.col != cols) return;
    }
}

void zigzag_from_top_left(VisitState& s, int32_t rows, int32_t cols) {
    s.row += s.direction;
    s.col -= s.direction;
    // The far edges are tested before -1 because a corner step crosses two edges at once. With 3
    // columns, going up from (0, 2) gives (-1, 3), which becomes (1, 2); testing row == -1 first
    // would leave col at 3.
    if (s.col == cols) {
        s.row += 2;
        s.col = cols - 1;
        s.direction = -s.direction;
    } else if (s.row == rows) {
        s.col += 2;
        s.row = rows - 1;
        s.direction = -s.direction;
    } else if (s.row == -1) {
        s.row = 0;
        s.direction = -s.direction;
    } else if (s.col == -1) {
        s.col = 0;
        s.direction = -s.direction;
    }
}

void zigzag_from_top_right(VisitState& s, int32_t rows, int32_t cols) {
    s.row += s.direction;
    s.col += s.direction;
    // Mirror image of the other zigzag, so col == -1 must come before row == -1: going up from (0,
    // 0) gives (-1, -1), which becomes (1, 0).
    if (s.col == -1) {
        s.row += 2;
        s.col = 0;
        s.direction = -s.direction;
    } else if (s.row == rows) {
        s.col -= 2;
        s.row = rows - 1;
        s.direction = -s.direction;
    } else if (s.row == -1) {
        s.row = 0;
        s.direction = -s.direction;
    } else if (s.col == cols) {
        s.col = cols - 1;
        s.direction = -s.direction;
    }
}

}  // namespace

VisitState first_visit(int32_t visit_order, int32_t rows, int32_t cols) {
    VisitState state;
    if (visit_order == 0) draw_pixel(state, rows, cols, random_draw);
    if (visit_order == 4) state.col = cols - 1;
    return state;
}

void next_visit(VisitState& state, int32_t visit_order, int32_t rows, int32_t cols) {
    switch (visit_order) {
    case 0:
        draw_pixel(state, rows, cols, random_draw);
        return;
    case 2:
        // Nothing wraps after the last pixel: col then equals cols, so the caller has to count the
        // visits.
        if (++state.row == rows) {
            state.row = 0;
            ++state.col;
        }
        break;
    case 3:
        zigzag_from_top_left(state, rows, cols);
        break;
    case 4:
        zigzag_from_top_right(state, rows, cols);
        break;
    default:
        if (++state.col == cols) {
            state.col = 0;
            ++state.row;
        }
        break;
    }
}

VisitState peek_next_visit(const VisitState& state, int32_t visit_order, int32_t rows, int32_t cols) {
    // Stepping a copy leaves the caller's state where it is.
    VisitState next = state;
    if (visit_order != 0) {
        next_visit(next, visit_order, rows, cols);
        return next;
    }
    // The prediction matches next_visit only if exactly one deviate is drawn from the stream
    // before that call.
    RandomPeek ahead = peek_random();
    (void)uniform_deviate_from(ahead);  // the current update's level
    draw_pixel(next, rows, cols, ahead);
    return next;
}

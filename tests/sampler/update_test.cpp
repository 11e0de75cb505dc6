// The sweep's update path (evaluate_update, evaluate_next_update, commit_update) against the
// literal reference, bit for bit, on every target of the update: energies,
// counts and responses after each commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "histogram/bin_rule.h"
#include "sampler/setup.h"
#include "sampler/update.h"
#include "sampler/update_form.h"
#include "bit_compare.h"
#include "sampler_fixture.h"

namespace {

// The mixed shapes and a 9 x 9 whose taps reach past several edges.
FilterBank ordinary_bank() {
    std::vector<Filter> filters = mixed_filters();
    filters.push_back(make_filter(9, 9, test_weights(81, 5), 1, 21, -2.0f, 0.2f));
    return make_bank(std::move(filters));
}

// Bins where the edges cannot be used or do not bound the moves: a negative
// and a zero unit (bin_index decides), a weight that is not finite, bins
// much narrower than the float spacing of the responses near 1000, where one
// rounding step of a response crosses more edges than its move suggests,
// responses that are infinite (and, set by the test, not a number), and a
// unit so small that the float quotient cannot bound the bins.
FilterBank strange_bank() {
    std::vector<Filter> filters;
    filters.push_back(make_filter(3, 3, test_weights(9, 7), 1, 9, 4.0f, -0.7f));
    filters.push_back(make_filter(3, 1, test_weights(3, 8), 1, 6, 0.0f, 0.0f));
    filters.push_back(make_filter(1, 3, {0.5f, std::numeric_limits<float>::infinity(), -0.5f}, 1, 7, -3.0f, 1.0f));
    filters.push_back(make_filter(3, 1, {0.0f, 2e-5f, 1000.0f}, 1, 40, 1000.0f - 20e-5f, 1e-5f));
    filters.push_back(make_filter(1, 1, {1.0f}, 1, 8, 0.0f, 1.0f));
    // Finite weights whose sums overflow: infinite responses.
    filters.push_back(make_filter(1, 3, {3e38f, -3e38f, 1.0f}, 1, 6, -3.0f, 1.0f));
    // Bins far narrower than any float quotient can bound.
    filters.push_back(make_filter(1, 3, {1.0f, -1.0f, 0.5f}, 1, 5, 0.0f, 1e-31f));
    return make_bank(std::move(filters));
}

// Box filters of 9, 25 and 81 taps on a flat image: every tap of a filter
// sits in one bin and a few levels away they all leave it together, which
// moves a bin's count further than the sixteen or thirty-two counts the
// update keeps around it (and, above eight levels, the counts of one chunk
// further apart than the sixteen it looks up at once). The bins grow with
// the levels above eight, so that the flat image's responses stay in range.
FilterBank box_bank(int32_t levels) {
    std::vector<Filter> filters;
    const float scale = levels > 8 ? static_cast<float>(levels) / 8.0f : 1.0f;
    for (int32_t side : {3, 5, 9}) {
        const float weight = 1.0f / static_cast<float>(side * side);
        filters.push_back(make_filter(side, side, std::vector<float>(static_cast<size_t>(side * side), weight), 1, 40,
                                      0.0f, (0.1f + 0.01f * static_cast<float>(side)) * scale));
    }
    return make_bank(std::move(filters));
}

// One update at (row, col): the energies of the fast bank, by evaluate_update
// (checked) or evaluate_next_update, against the literal evaluation of the
// same state (those of the levels the update weighs); then grey committed to
// both banks and to the image.
void expect_update_as_literal(int32_t row, int32_t col, int32_t grey, bool checked, float power, Image& image,
                              FilterBank& fast, SamplerState& fast_state, FilterBank& literal) {
    const LevelRange weighed = candidate_levels(fast_state, fast.greylevel, row, col, image.data[row][col]);
    std::vector<float> fast_energy(static_cast<size_t>(fast.greylevel));
    std::vector<float> literal_energy(static_cast<size_t>(literal.greylevel));
    if (checked)
        evaluate_update(row, col, fast_energy.data(), image, fast, fast_state, power);
    else
        evaluate_next_update(row, col, fast_energy.data(), image, fast, fast_state, power);
    reference_candidate_responses(row, col, image, literal);
    reference_candidate_histograms(literal);
    reference_candidate_energies(row, col, literal_energy.data(), image, literal, power);
    const auto weighed_part = [&](const std::vector<float>& energy) {
        return std::vector<float>(energy.begin() + weighed.first, energy.begin() + weighed.end);
    };
    expect_same_floats(weighed_part(fast_energy), weighed_part(literal_energy), "energy");
    // A drawn level is one of the block's.
    grey = weighed.first + (grey - weighed.first) % weighed.count();
    if (grey < weighed.first) grey += weighed.count();
    commit_update(row, col, grey, fast, fast_state);
    reference_commit(row, col, grey, literal);
    reference_add(grey, literal);
    image.data[row][col] = grey;
}

enum class Kind { ordinary, strange, boxes };

FilterBank bank_of(Kind kind, int32_t levels) {
    if (kind == Kind::strange) return strange_bank();
    return kind == Kind::boxes ? box_bank(levels) : ordinary_bank();
}

struct Case {
    int32_t rows;
    int32_t cols;
    int32_t levels;
    Kind kind;
};

}  // namespace

// Random states, pixels everywhere (interior, border band, windows wider
// than the image), powers switched and reused, grey levels 1 to 256, counts
// moved far by one candidate (and, above eight levels, by whole chunks).
TEST(UpdatePath, MatchesTheLiteralEvaluationBitForBit) {
    const Kind o = Kind::ordinary;
    const Case cases[] = {{20, 17, 8, o},  {6, 5, 4, o},  {3, 9, 3, o},  {1, 1, 2, o},
                          {12, 12, 1, o},  {11, 13, 17, o}, {7, 6, 64, o}, {13, 10, 2, o},
                          {10, 9, 256, o}, {10, 9, 8, Kind::strange}, {6, 7, 17, Kind::strange},
                          {9, 8, 256, Kind::strange}, {14, 15, 8, Kind::boxes}, {12, 11, 6, Kind::boxes},
                          {14, 13, 33, Kind::boxes}, {12, 12, 256, Kind::boxes}};
    const float powers[] = {1.0f, 2.0f, 1.7f, 2.0f, 4.0f, 0.5f};
    for (KernelTarget target : update_targets()) {
        uint32_t seed = 11;
        for (const Case& c : cases) {
            FilterBank fast = bank_of(c.kind, c.levels);
            FilterBank literal = bank_of(c.kind, c.levels);
            Image image = random_image(c.rows, c.cols, c.levels, seed++);
            if (c.kind == Kind::strange)  // mostly 1, so that the responses of the narrow bins lie near 1000
                for (int32_t& cell : image.data.cells) cell = cell % 3 == 0 ? cell : 1 % c.levels;
            if (c.kind == Kind::boxes)
                for (int32_t& cell : image.data.cells) cell = c.levels / 2;
            SamplerState fast_state = set_up_state(fast, image, c.levels);
            force_target(fast_state, target);
            fast_state.path.hint_tap_cells = seed % 2 == 0;  // hints of the cells ahead change nothing
            set_up_state(literal, image, c.levels);
            if (c.kind == Kind::strange)  // responses that are not numbers, as state the update must carry along
                for (FilterBank* bank : {&fast, &literal})
                    for (int32_t cell = 0; cell < c.rows * c.cols; cell += 4)
                        bank->filters[4].response.data.cells[cell] = std::nanf("");
            for (int32_t step = 0; step < 60; ++step) {
                SCOPED_TRACE(testing::Message() << kernel_target_name(target) << " " << c.rows << "x" << c.cols
                                                << " levels " << c.levels << " step " << step);
                const int32_t row = (step * 7 + 3) % c.rows;
                const int32_t col = (step * 5 + step / 3) % c.cols;
                const float power = powers[(step / 10) % 6];
                const int32_t grey = (step * 3 + step / 7) % c.levels;
                // The sweep's form, through the changes of power too, and now and then the checked one.
                expect_update_as_literal(row, col, grey, step == 0 || step % 4 == 1, power, image, fast, fast_state, literal);
                for (int32_t f = 0; f < fast.count; ++f) {
                    expect_same_floats(fast.filters[f].syn_hist, literal.filters[f].syn_hist, "syn_hist");
                    expect_same_floats(fast.filters[f].response.data.cells, literal.filters[f].response.data.cells,
                                       "response");
                }
            }
        }
    }
}

// Counts moved behind the update's back (a recount, a target scaled again,
// a count that is no longer a whole number) and a filter replaced by one of
// other taps and bins (the bank set up again, its scratch laid out anew) are
// picked up by the next update.
TEST(UpdatePath, FollowsCountsTargetsAndFiltersChangedBetweenUpdates) {
    for (KernelTarget target : update_targets()) {
        FilterBank fast = ordinary_bank();
        FilterBank literal = ordinary_bank();
        Image image = random_image(9, 11, 8, 3);
        SamplerState fast_state = set_up_state(fast, image, 8);
        force_target(fast_state, target);
        set_up_state(literal, image, 8);
        for (int32_t step = 0; step < 12; ++step) {
            SCOPED_TRACE(testing::Message() << kernel_target_name(target) << " step " << step);
            if (step == 6)
                for (FilterBank* bank : {&fast, &literal}) {
                    bank->filters[2] = make_filter(7, 7, test_weights(49, 9), 1, 33, -1.5f, 0.1f);
                    set_up_state(*bank, image, 8);
                }
            expect_update_as_literal(step % 9, (step * 4) % 11, step % 8, true, 1.5f, image, fast, fast_state, literal);
            for (FilterBank* bank : {&fast, &literal}) {
                Filter& f = bank->filters[(step * 5) % bank->count];
                f.target_hist[step % f.bins] *= 1.25f;
                f.syn_hist[(step + 1) % f.bins] += step % 3 == 0 ? 0.5f : 3.0f;
            }
        }
    }
}

// A 3 x 3 box of ones on a flat image: every response is 9, in one bin. A
// commit moves nine of them out, which leaves that bin's count just outside
// the middle of the counts the update keeps around it; the next pixel,
// diagonally two away, shares one response with the first, so its other
// levels move eight responses out of the bin: the count eight below, the
// first one the kept counts may lack.
TEST(UpdatePath, ACountThatDriftedToTheEdgeOfItsKeptCountsIsNotTrusted) {
    for (KernelTarget target : update_targets()) {
        for (bool checked : {false, true}) {
            SCOPED_TRACE(testing::Message() << kernel_target_name(target) << " checked " << checked);
            auto box = [] { return make_bank({make_filter(3, 3, std::vector<float>(9, 1.0f), 1, 28, 0.0f, 1.0f)}); };
            FilterBank fast = box();
            FilterBank literal = box();
            Image image = random_image(12, 12, 4, 1);
            for (int32_t& cell : image.data.cells) cell = 1;
            SamplerState fast_state = set_up_state(fast, image, 4);
            force_target(fast_state, target);
            set_up_state(literal, image, 4);
            const int32_t pixels[][2] = {{5, 5}, {7, 7}, {9, 9}};
            for (int32_t step = 0; step < 3; ++step)
                expect_update_as_literal(pixels[step][0], pixels[step][1], 2, step == 0 || checked, 1.5f, image, fast,
                                         fast_state, literal);
        }
    }
}

namespace {

// Responses near 1000, where the float spacing (6.1e-5) is six bins: a move
// of 15 or 16 steps of 2.07e-6 (3.1 to 3.3 bins, a little over half the
// spacing) rounds up to the next float, six bins on, beyond the four edges
// the plan gives the tap.
FilterBank overshooting_bank() {
    return make_bank({make_filter(1, 3, {0.0f, 2.07e-6f, 1000.0f}, 1, 40, 1000.0f - 20e-5f, 1e-5f)});
}

// The same at eight levels or fewer: seven steps of 4.5e-6 (3.2 bins) round
// up to the next float.
FilterBank overshooting_few_levels_bank() {
    return make_bank({make_filter(1, 3, {0.0f, 4.5e-6f, 1000.0f}, 1, 40, 1000.0f - 20e-5f, 1e-5f)});
}

// Bins placed by a negative unit: the edges cannot serve them.
FilterBank unordered_bins_bank() { return make_bank({make_filter(3, 3, test_weights(9, 7), 1, 9, 4.0f, -0.7f)}); }

}  // namespace

// Each form of the update, reached by a case of its own and held there to
// the literal reference, as the sampler's record of the forms that ran shows.
TEST(UpdatePath, EachFormIsReachedAndMatchesTheLiteralEvaluation) {
    struct FormCase {
        UpdateForm form;
        bool kernels;        // on every target of the kernels, else the candidate operations
        FilterBank (*bank)();
        int32_t levels;
        bool checked;        // evaluate_update at every step, else evaluate_next_update after the first
        bool mostly_level1;  // the image mostly level 1 (responses near 1000 for the overshooting taps)
        bool huge_count;     // a count above 2^23 in every filter, which no window holds (images of 2896 x
                             // 2896 or more): above eight levels the crossing counts
    };
    const FormCase cases[] = {
        {UpdateForm::candidate_operations, false, ordinary_bank, 8, false, false, false},
        {UpdateForm::every_level, true, unordered_bins_bank, 8, true, false, false},
        {UpdateForm::crossing_counts, true, ordinary_bank, 17, true, false, true},
        {UpdateForm::crossing_recount, true, overshooting_bank, 17, true, true, true},
        {UpdateForm::crossing_recount, true, overshooting_few_levels_bank, 8, true, true, true},
        {UpdateForm::windows, true, ordinary_bank, 8, true, false, false},
        {UpdateForm::windows_in_step, true, ordinary_bank, 8, false, false, false},
        {UpdateForm::chunked_windows, true, ordinary_bank, 16, true, false, false},
        {UpdateForm::chunked_windows, true, overshooting_bank, 33, true, true, false},
        {UpdateForm::chunked_windows, true, ordinary_bank, 256, true, false, false},
        {UpdateForm::chunked_windows_in_step, true, ordinary_bank, 33, false, false, false},
        {UpdateForm::chunked_windows_in_step, true, ordinary_bank, 256, false, false, false},
    };
    for (const FormCase& c : cases)
        for (KernelTarget target : c.kernels ? kernel_targets() : std::vector{KernelTarget::candidate_operations}) {
            SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(c.form) << ", " << c.levels << " levels, "
                                            << kernel_target_name(target));
            FilterBank fast = c.bank();
            FilterBank literal = c.bank();
            Image image = random_image(11, 12, c.levels, 5);
            if (c.mostly_level1)
                for (int32_t& cell : image.data.cells) cell = cell % 3 == 0 ? cell : 1;
            SamplerState fast_state = set_up_state(fast, image, c.levels);
            force_target(fast_state, target);
            set_up_state(literal, image, c.levels);
            if (c.huge_count)
                for (FilterBank* bank : {&fast, &literal})
                    for (Filter& f : bank->filters) f.syn_hist[0] = 16777216.0f;
            for (int32_t step = 0; step < 40; ++step) {
                SCOPED_TRACE(testing::Message() << "step " << step);
                const int32_t grey = (step * 5 + step / 3) % c.levels;
                expect_update_as_literal((step * 7) % 11, (step * 5 + 2) % 12, grey, step == 0 || c.checked, 1.5f,
                                         image, fast, fast_state, literal);
                for (int32_t f = 0; f < fast.count; ++f) {
                    expect_same_floats(fast.filters[f].syn_hist, literal.filters[f].syn_hist, "syn_hist");
                    expect_same_floats(fast.filters[f].response.data.cells, literal.filters[f].response.data.cells,
                                       "response");
                }
            }
            std::string runs;
            for (int64_t n : fast_state.form_runs) runs += " " + std::to_string(n);
            EXPECT_GT(fast_state.form_runs[static_cast<int32_t>(c.form)], 0) << "updates of each form:" << runs;
        }
}

// The forms a test may force on every filter, where the windows would
// serve: each runs on every target of the kernels, the sweep's later updates
// included, and gives the literal reference's bits; no update takes another
// form. Above eight levels also in blocks of 8 (the grey refinement's near
// form), whose levels alone are weighed.
TEST(UpdatePath, EachForcedFormRunsAloneAndMatchesTheLiteralEvaluation) {
    const UpdateForm forced[] = {UpdateForm::every_level, UpdateForm::crossing_counts, UpdateForm::crossing_recount};
    for (KernelTarget target : kernel_targets())
        for (UpdateForm form : forced)
            for (const auto& [levels, near] : {std::pair{8, 0}, std::pair{17, 0}, std::pair{17, 8}, std::pair{33, 8}}) {
                SCOPED_TRACE(testing::Message() << kernel_target_name(target) << ", form " << static_cast<int>(form)
                                                << ", " << levels << " levels, blocks of " << near);
                FilterBank fast = ordinary_bank();
                FilterBank literal = ordinary_bank();
                Image image = random_image(11, 12, levels, 8);
                SamplerState fast_state = set_up_state(fast, image, levels);
                force_target(fast_state, target);
                fast_state.forced_form = form;
                fast_state.near_levels = near;
                set_up_state(literal, image, levels);
                for (int32_t step = 0; step < 24; ++step) {
                    SCOPED_TRACE(testing::Message() << "step " << step);
                    expect_update_as_literal((step * 7) % 11, (step * 5 + 2) % 12, (step * 3) % levels,
                                             step == 0 || step % 5 == 4, 1.5f, image, fast, fast_state, literal);
                }
                const int64_t filters = static_cast<int64_t>(fast_state.filters.size());
                EXPECT_EQ(fast_state.form_runs[static_cast<int32_t>(form)], 24 * filters);
            }
}

// Steps whose fused candidate c + s w is not float(c + s w) in double: the
// exact sum lies a little above the float halfway between two floats, the
// double expression rounds it first to that halfway point and then, a tie,
// to the even float below; the bins part the two floats.
// - 255 levels: from c = 2^-24 + 2^-47 on w = 8421505 x 2^-24 (exponents 23
//   apart), 255 w + c just above the halfway point between 128 and 128 +
//   2^-16 (the chunked form);
// - a step of 153 at 256 levels, exponents 22 apart (the fewest at which
//   the forms part with steps of up to 255): c = 0x1.800002p-22 on w =
//   0x1.f2870ap+0;
// - 8 levels: from c = 2^-51 on w = 9586988 x 2^-23 (51 apart: nearer, a
//   step of at most 7 leaves the double sum exact), 7 w itself the halfway
//   point between 8388614 and 8388615 x 2^-20 (the windowed form).
TEST(UpdatePath, FarStepsRoundTheCandidatesAsTheDoubleExpression) {
    struct FarStep {
        int32_t levels, step;
        float w, c, mark0, unit;
        UpdateForm form;
    };
    const FarStep cases[] = {
        {256, 255, 8421505.0f * 0x1p-24f, 0x1p-24f + 0x1p-47f, 128.0f, 0x3p-17f, UpdateForm::chunked_windows},
        {256, 153, 0x1.f2870ap+0f, 0x1.800002p-22f, 0x1.29f2b4p+8f, 0x3p-16f, UpdateForm::chunked_windows},
        {8, 7, 9586988.0f * 0x1p-23f, 0x1p-51f, 8388614.0f * 0x1p-20f, 0x3p-21f, UpdateForm::windows},
    };
    for (KernelTarget target : kernel_targets())
        for (const FarStep& step : cases) {
            SCOPED_TRACE(testing::Message() << kernel_target_name(target) << ", " << step.levels << " levels, step "
                                            << step.step);
            auto bank = [&] {
                return make_bank({make_filter(1, 3, {step.w, 0.0f, step.c}, 1, 2, step.mark0, step.unit)});
            };
            FilterBank fast = bank();
            FilterBank literal = bank();
            Image image = random_image(4, 6, step.levels, 1);
            for (int32_t& cell : image.data.cells) cell = 1;
            image.data[1][2] = 0;
            SamplerState fast_state = set_up_state(fast, image, step.levels);
            force_target(fast_state, target);
            set_up_state(literal, image, step.levels);
            expect_update_as_literal(1, 2, step.step, true, 2.0f, image, fast, fast_state, literal);
            expect_same_floats(fast.filters[0].syn_hist, literal.filters[0].syn_hist, "syn_hist");
            EXPECT_GT(fast_state.form_runs[static_cast<int32_t>(step.form)], 0);
        }
}

// A candidate a hair (about 1e-5 of a bin) across an edge its tap's float
// bounds put it short of: the bounds of the taps' edges must allow for
// errors that grow with |response| / unit, with |mark[0]| / unit and with
// the move in bins.
// - c = 20.25 in bin 238 of 256 from mark[0] = 0, a hair above the edge
//   below; the level 0 candidate, four steps of 4.2e-7 down, in bin 237;
// - c = 0.0741 in bin 129 of 285 from mark[0] = -11.54, a hair above the
//   edge below; the level 0 candidate, one step down, in bin 128;
// - c = 0.904 in bin 2 of 391, the level 0 candidate seven steps of -17.35
//   (336.5 bins) up, a hair above the edge below bin 339, one edge past
//   the 42 x 8 the tap counts;
// - c = 0.1434 in bin 4 of 1600, the level 0 candidate ten steps of -3.93
//   (960 bins) up, on the edge below bin 964, one past the 84 x 8 the
//   chunk counts (16 levels only).
// At 8 levels (the windowed form) where the levels fit, and 16 (the chunked
// one).
TEST(UpdatePath, ACandidateAHairBeyondItsTapsFloatBoundsCountsItsCrossing) {
    struct NearEdge {
        float c, w, mark0, unit;
        int32_t bins, level, bin, to_level, candidate_bin;
    };
    const NearEdge cases[] = {
        {0x1.440e7p+4f, 0x1.c49ba6p-22f, 0.0f, 0x1.5d4c76p-4f, 256, 4, 238, 0, 237},
        {0x1.2f8688p-4f, 0x1.77571ep-24f, -0x1.713b92p+3f, 0x1.722878p-4f, 285, 1, 129, 0, 128},
        {0x1.cea226p-1f, -0x1.159484p+4f, 0.0f, 0x1.721b5cp-2f, 391, 7, 2, 0, 339},
        {0x1.25ae88p-3f, -0x1.f77434p+1f, 0.0f, 0x1.4fa2cep-5f, 1600, 10, 4, 0, 964},
    };
    for (KernelTarget target : kernel_targets())
        for (const NearEdge& e : cases)
            for (const auto& [levels, form] :
                 {std::pair{8, UpdateForm::windows}, std::pair{16, UpdateForm::chunked_windows}}) {
                if (std::max(e.level, e.to_level) >= levels) continue;
                SCOPED_TRACE(testing::Message() << kernel_target_name(target) << ", response " << e.c << ", " << levels
                                                << " levels");
                auto bank = [&] { return make_bank({make_filter(1, 3, {e.w, 0.0f, 0.0f}, 1, e.bins, e.mark0, e.unit)}); };
                FilterBank fast = bank();
                FilterBank literal = bank();
                Image image = random_image(4, 6, levels, 1);
                for (int32_t& cell : image.data.cells) cell = e.level;
                SamplerState fast_state = set_up_state(fast, image, levels);
                force_target(fast_state, target);
                set_up_state(literal, image, levels);
                // Every response the pixel's taps read at c, the counts made again.
                for (FilterBank* b : {&fast, &literal}) {
                    for (int32_t col = 1; col <= 3; ++col) b->filters[0].response.data[1][col] = e.c;
                    count_synthesized_histograms(*b);
                }
                const double candidate = static_cast<double>(e.c) + (e.to_level - e.level) * static_cast<double>(e.w);
                ASSERT_EQ(filter_bin(fast.filters[0], e.c), e.bin);
                ASSERT_EQ(filter_bin(fast.filters[0], static_cast<float>(candidate)), e.candidate_bin);
                expect_update_as_literal(1, 2, e.to_level, true, 2.0f, image, fast, fast_state, literal);
                expect_same_floats(fast.filters[0].syn_hist, literal.filters[0].syn_hist, "syn_hist");
                EXPECT_GT(fast_state.form_runs[static_cast<int32_t>(form)], 0);
            }
}

// The filters in two shares, each with an arena of its own (as threads
// would hold them), give the bits of one share.
TEST(UpdatePath, SharesOfTheFiltersWithArenasOfTheirOwn) {
    for (KernelTarget target : kernel_targets()) {
        SCOPED_TRACE(kernel_target_name(target));
        FilterBank fast = ordinary_bank();
        FilterBank literal = ordinary_bank();
        Image image = random_image(10, 13, 8, 9);
        SamplerState fast_state = set_up_state(fast, image, 8);
        force_target(fast_state, target);
        set_up_state(literal, image, 8);
        const int32_t used = static_cast<int32_t>(fast_state.filters.size());
        fast_state.shares.assign(2, SamplerShare{});
        fast_state.shares[0].end = used / 2;
        fast_state.shares[1].first = used / 2;
        fast_state.shares[1].end = used;
        for (int32_t step = 0; step < 40; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            expect_update_as_literal((step * 3) % 10, (step * 7 + 1) % 13, (step * 5) % 8, step % 9 == 0, 1.5f, image,
                                     fast, fast_state, literal);
        }
        EXPECT_EQ(fast_state.shares.size(), 2u);
    }
}

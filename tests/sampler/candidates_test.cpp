// The candidate evaluation against the literal reference, bit for bit, and
// the invariants of one update.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "sampler/candidates.h"
#include "sampler/setup.h"
#include "bit_compare.h"
#include "sampler_fixture.h"

namespace {

struct StateCase {
    int32_t rows;
    int32_t cols;
    int32_t levels;
};

}  // namespace

// Random states, pixels everywhere (interior, border band, windows wider than
// the image), several powers in turn so the term cache is switched and
// reused: every buffer, count and energy equals the reference's.
TEST(CandidateEvaluation, MatchesTheLiteralEvaluationBitForBit) {
    const StateCase cases[] = {{20, 17, 8}, {6, 5, 4}, {3, 9, 3}, {1, 1, 2}, {12, 12, 1}};
    const float powers[] = {1.0f, 2.0f, 1.7f, 2.0f, 4.0f, 0.5f};
    uint32_t seed = 11;
    for (const StateCase& c : cases) {
        FilterBank fast = mixed_bank();
        FilterBank literal = mixed_bank();
        Image image = random_image(c.rows, c.cols, c.levels, seed++);
        SamplerState fast_state = set_up_state(fast, image, c.levels);
        set_up_state(literal, image, c.levels);
        std::vector<float> fast_energy(static_cast<size_t>(c.levels));
        std::vector<float> literal_energy(static_cast<size_t>(c.levels));
        for (int32_t step = 0; step < 60; ++step) {
            SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " step " << step);
            int32_t row = static_cast<int32_t>((step * 7 + 3) % c.rows);
            int32_t col = static_cast<int32_t>((step * 5 + step / 3) % c.cols);
            float power = powers[(step / 10) % 6];
            compute_candidate_responses(row, col, image, fast, fast_state);
            compute_candidate_histograms(fast, fast_state);
            candidate_energies(row, col, fast_energy.data(), image, fast, fast_state, power);
            reference_candidate_responses(row, col, image, literal);
            reference_candidate_histograms(literal);
            reference_candidate_energies(row, col, literal_energy.data(), image, literal, power);
            expect_same_floats(fast_energy, literal_energy, "energy");
            int32_t grey = static_cast<int32_t>((step * 3) % c.levels);
            commit_candidate_responses(row, col, grey, fast, fast_state);
            add_candidate_histogram(grey, fast);
            reference_commit(row, col, grey, literal);
            reference_add(grey, literal);
            image.data[row][col] = grey;
            for (int32_t f = 0; f < fast.count; ++f) {
                expect_same_floats(fast.filters[f].cand_resp.cells, literal.filters[f].cand_resp.cells, "cand_resp");
                expect_same_floats(fast.filters[f].cand_hist.cells, literal.filters[f].cand_hist.cells, "cand_hist");
                expect_same_floats(fast.filters[f].syn_hist, literal.filters[f].syn_hist, "syn_hist");
                expect_same_floats(fast.filters[f].response.data.cells, literal.filters[f].response.data.cells,
                                   "response");
            }
        }
    }
}

// Between the two halves of an update syn_hist lacks exactly the pixel's
// taps; every candidate row counts taps; keeping the current level leaves
// responses and counts as they were.
TEST(CandidateEvaluation, CountsOfOneUpdateAndKeepingTheCurrentLevel) {
    FilterBank bank = mixed_bank();
    Image image = random_image(9, 10, 8, 5);
    SamplerState state = set_up_state(bank, image, 8);
    std::vector<std::vector<float>> responses_before;
    std::vector<std::vector<float>> counts_before;
    for (const Filter& f : bank.filters) {
        responses_before.push_back(f.response.data.cells);
        counts_before.push_back(f.syn_hist);
    }
    std::vector<float> energy(8);
    const int32_t row = 0;
    const int32_t col = 4;
    const int32_t current = image.data[row][col];
    compute_candidate_responses(row, col, image, bank, state);
    compute_candidate_histograms(bank, state);
    candidate_energies(row, col, energy.data(), image, bank, state, 2.0f);
    for (const Filter& f : bank.filters) {
        if (!f.used) continue;
        for (int32_t g = 0; g < 8; ++g)
            EXPECT_EQ(std::accumulate(f.cand_hist[g], f.cand_hist[g] + f.bins, 0.0f), static_cast<float>(f.taps));
        EXPECT_EQ(std::accumulate(f.syn_hist.begin(), f.syn_hist.end(), 0.0f), static_cast<float>(90 - f.taps));
    }
    commit_candidate_responses(row, col, current, bank, state);
    add_candidate_histogram(current, bank);
    for (int32_t f = 0; f < bank.count; ++f) {
        expect_same_floats(bank.filters[f].response.data.cells, responses_before[f], "response");
        expect_same_floats(bank.filters[f].syn_hist, counts_before[f], "syn_hist");
    }
}

// A pixel at row 0 with half_rows 2 reads the rows rows-2 and rows-1 through
// the taps with row offsets -2 and -1; a 1 x 1 kernel adds (g - a) x coef.
TEST(CandidateEvaluation, WrapAroundRowsAndThePointFilter) {
    std::vector<Filter> filters;
    filters.push_back(make_filter(5, 1, test_weights(5, 9), 1, 9, -4.0f, 1.0f));
    filters.push_back(make_filter(1, 1, {0.75f}, 1, 6, 0.0f, 1.0f));
    FilterBank bank = make_bank(std::move(filters));
    Image image = random_image(7, 4, 5, 8);
    SamplerState state = set_up_state(bank, image, 5);
    compute_candidate_responses(0, 2, image, bank, state);
    const Filter& column = bank.filters[0];
    const int32_t a = image.data[0][2];
    EXPECT_EQ(column.cand_resp[a][0], column.response.data[5][2]);
    EXPECT_EQ(column.cand_resp[a][1], column.response.data[6][2]);
    EXPECT_EQ(column.cand_resp[a][2], column.response.data[0][2]);
    const Filter& point = bank.filters[1];
    for (int32_t g = 0; g < 5; ++g)
        EXPECT_EQ(point.cand_resp[g][0], static_cast<float>(0.75 * a + (g - a) * 0.75)) << g;
    compute_candidate_histograms(bank, state);
    for (int32_t g = 0; g < 5; ++g) EXPECT_EQ(point.cand_hist[g][(g * 3) / 4 + ((g * 3) % 4 >= 2 ? 1 : 0)], 1.0f) << g;
}

// With power 1 the energy is the L1 mismatch of the counts, with power 2 the
// squared one, here on a one-filter bank small enough to count by hand.
TEST(CandidateEvaluation, PowerOneAndTwoAreTheL1AndSquaredMismatch) {
    FilterBank bank = make_bank({make_filter(1, 1, {1.0f}, 1, 3, 0.0f, 1.0f)});
    Image image = random_image(2, 2, 3, 1);
    image.data[0][0] = 0;
    image.data[0][1] = 0;
    image.data[1][0] = 1;
    image.data[1][1] = 2;
    SamplerState state = set_up_state(bank, image, 3);
    bank.filters[0].target_hist = {1.5f, 1.5f, 1.0f};
    std::vector<float> energy(3);
    compute_candidate_responses(0, 0, image, bank, state);
    compute_candidate_histograms(bank, state);
    candidate_energies(0, 0, energy.data(), image, bank, state, 1.0f);
    // Counts with the pixel at 0, 1, 2: (2,1,1), (1,2,1), (1,1,2).
    EXPECT_EQ(energy, (std::vector<float>{1.0f, 1.0f, 2.0f}));
    add_candidate_histogram(0, bank);
    compute_candidate_histograms(bank, state);
    candidate_energies(0, 0, energy.data(), image, bank, state, 2.0f);
    EXPECT_EQ(energy, (std::vector<float>{0.5f, 0.5f, 1.5f}));
}

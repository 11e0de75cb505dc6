// The draws of the sweep over sets: the energies a draw weighs are the
// terms of the pixel's listed bins against the moved counts, whichever of
// its windows or its term cache a term comes from.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "sampler/kernels/set_kernels.h"
#include "sampler/set_draws.h"
#include "sampler/sweep.h"
#include "sampler_fixture.h"
#include "special/exact_math.h"

namespace {

// The draw's probabilities from the rule itself, in the listed order.
std::vector<double> literal_probabilities(const SetBins& bins, const SetMoves& moves, const PixelDraft& draft,
                                          int32_t used_count, float temp, float power) {
    const int32_t levels = bins.levels;
    std::vector<float> energy(static_cast<size_t>(levels), 0.0f);
    for (size_t e = 0; e < draft.bins.size(); ++e) {
        const int32_t bin = draft.bins[e];
        const int32_t* h = draft.counts.data() + e * levels;
        for (int32_t g = 0; g < levels; ++g) {
            const double count = static_cast<double>(h[g]) +
                                 static_cast<double>(moves.count[bin] - static_cast<float>(h[draft.old]));
            const float d = static_cast<float>(count - static_cast<double>(bins.target[bin]));
            energy[g] += static_cast<float>(exact_pow(std::fabs(static_cast<double>(d)), static_cast<double>(power)));
        }
    }
    std::vector<double> probability(static_cast<size_t>(levels));
    grey_level_probabilities(energy.data(), levels, used_count, temp, probability.data());
    return probability;
}

}  // namespace

// The one-level draw and every target's kernel, each with a scratch of its
// own kept from draw to draw, at 8 levels, fewer (lanes that are no level)
// and more (the kernels' one-level path).
TEST(SetDraws, TheEnergiesAreTheTermsOfTheListedBinsAgainstTheMovedCounts) {
    for (int32_t levels : {8, 5, 11}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        FilterBank bank = mixed_bank();
        bank.greylevel = levels;
        const SetPlan plan = make_set_plan(bank, 16, 16);
        SetBins bins = make_set_bins(plan);
        const int32_t bin_count = static_cast<int32_t>(bins.filter_of.size());
        ASSERT_GT(bin_count, 4);
        std::mt19937 random(5);
        // Counts a few hundred, one not a whole number (the term cache alone).
        for (int32_t bin = 0; bin < bin_count; ++bin) {
            Filter& f = bank.filters[bins.filter_of[bin]];
            f.syn_hist[bins.bin_of[bin]] = static_cast<float>(200 + random() % 400) + (bin == 1 ? 0.5f : 0.0f);
            f.target_hist[bins.bin_of[bin]] = static_cast<float>(random() % 600) * 0.75f;
        }
        set_bin_targets(bins, bank);
        SetMoves moves;
        prepare_set_moves(bins, bank, moves);
        struct Draw {
            std::string name;
            void (*draw)(const SetBins&, const SetMoves&, PixelDraft&, float, int32_t, float, float, DrawScratch&);
            DrawScratch scratch;
        };
        std::vector<Draw> draws{{"one level at a time", draw_set_pixel, {}}};
        for (KernelTarget target : kernel_targets())
            draws.push_back({kernel_target_name(target), set_kernels_of(target).draw_pixel, {}});
        for (Draw& d : draws) prepare_draw_scratch(bins, d.scratch);

        for (int32_t draw = 0; draw < 400; ++draw) {
            SCOPED_TRACE("draw " + std::to_string(draw));
            // Mostly a few taps moving between levels; now and then many (beyond a window).
            PixelDraft draft;
            draft.old = static_cast<int32_t>(random() % levels);
            const int32_t spread = draw % 7 == 0 ? 90 : 4;
            for (int32_t bin = 0; bin < bin_count; ++bin) {
                if (random() % 3 == 0) continue;
                draft.bins.push_back(bin);
                const int32_t base = static_cast<int32_t>(random() % 40);
                for (int32_t g = 0; g < levels; ++g)
                    draft.counts.push_back(base + static_cast<int32_t>(random() % (spread + 1)));
            }
            // The power grows now and then, as between sweeps; the targets
            // change once at the same power (as a new image's would).
            const float power = draw < 200 ? 1.0f : 1.6f;
            if (draw == 300) {
                for (Filter& f : bank.filters)
                    for (float& t : f.target_hist) t = t * 1.25f + 3.0f;
                set_bin_targets(bins, bank);
            }
            const float deviate = static_cast<float>(random() % 32767 + 1) / 32767.0f;
            const std::vector<double> expected = literal_probabilities(bins, moves, draft, 3, 0.5f, power);
            std::vector<double> cumulative(static_cast<size_t>(levels));
            std::vector<double> p = expected;
            const int32_t chosen = draw_level_at(deviate, p.data(), cumulative.data(), levels);
            for (Draw& d : draws) {
                SCOPED_TRACE(d.name);
                d.draw(bins, moves, draft, deviate, 3, 0.5f, power, d.scratch);
                for (int32_t g = 0; g < levels; ++g) ASSERT_EQ(d.scratch.probability[g], expected[g]) << "level " << g;
                ASSERT_EQ(draft.chosen, chosen);
            }
            // The counts drift, far enough now and then to move the windows.
            add_moves(draft, levels, moves);
            if (draw % 50 == 49) apply_set_moves(bins, moves, bank);
        }
        EXPECT_GT(moves.changes, 100);
    }
}

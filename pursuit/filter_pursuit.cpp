/*
 * Grows a filter bank greedily: it synthesizes an image with the current bank, measures how far
 * each candidate's histogram on that image lies from the one observed in the texture, and adds the
 * candidates that differ most. The kernels, the planned stage and the observed histograms are
 * prepared once. After that, each round builds fresh synthesis records but measures with the same
 * candidate records. The rounds end when one adds nothing, because no candidate is left, the
 * largest distance is below the bound, or the tap budget is spent. Helpers report failure by
 * throwing, and the entry point turns that into a reason text.
 */
#include "pursuit/filter_pursuit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "driver/multiscale_stages.h"
#include "filters/bank_lists.h"
#include "histogram/targets.h"
#include "host/console_mute.h"
#include "host/fatal.h"
#include "host/interrupt.h"
#include "image/pgm.h"
#include "image/pyramid.h"
#include "pursuit/histogram_distance.h"
#include "pursuit/stage_synthesis.h"
#include "special/exact_math.h"

namespace fs = std::filesystem;

namespace {

// Thrown when the pursuit cannot go on; pursue_filters catches it and hands the reason to its
// caller.
struct Refusal {
    std::string reason;
};

void write_work_file(const fs::path& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept before fclose, which may change errno.
    const int error = errno;
    // Buffered text may reach the disk only at the close, so a failed fclose counts as a failed
    // write. It stands first in the condition so that the file is closed even after a short write.
    if (file) ok = std::fclose(file) == 0 && ok;
    if (!ok) throw Refusal{"cannot write the pursuit's file '" + path.string() + "': " + std::strerror(error)};
}

// The list of the candidates given, their kernels in the work folder.
std::string candidate_list(const PursuitResult& result, const std::vector<int32_t>& which, const fs::path& folder) {
    // The entries keep the order of `which`; pursue relies on this when it pairs filter m of the
    // measured bank with measured[m].
    std::vector<BankEntry> entries;
    for (int32_t c : which) entries.push_back(result.candidates[c].entry);
    return filter_list_text(entries, folder.string());
}

// The stage the pursuit measures: the coarsest level of the pyramid the
// settings would make, whatever bank they name.
Parameters coarsest_stage(const Parameters& run, PursuitResult& result) {
    Parameters file = run;
    if (file.pyramid_levels == 1) file.pyramid_levels = 0;
    int32_t observed_rows = file.syn_rows;
    int32_t observed_cols = file.syn_cols;
    if (!read_pgm_size(file.input_image.c_str(), observed_rows, observed_cols))
        throw Refusal{"cannot read the size of the texture '" + file.input_image + "'"};
    const FilterBank no_filters;
    const int halvings = pyramid_halvings(file, no_filters, observed_rows, observed_cols);
    const std::vector<SynthesisStage> stages = plan_stages(file, halvings, observed_rows, observed_cols);
    result.level = halvings;
    result.rows = stages[0].rows;
    result.cols = stages[0].cols;
    result.observed_rows = halved_side(observed_rows, halvings);
    result.observed_cols = halved_side(observed_cols, halvings);
    // The limit applies to the sides after halving, while the message gives the full sizes, so the
    // sizes shown can be above the limit.
    const int32_t side = std::min({result.rows, result.cols, result.observed_rows, result.observed_cols});
    if (side < min_pursuit_side)
        throw Refusal{"the pursuit needs a texture and a result of at least " + std::to_string(min_pursuit_side) +
                      " x " + std::to_string(min_pursuit_side) + " pixels; here the texture is " +
                      std::to_string(observed_rows) + " x " + std::to_string(observed_cols) +
                      " and the result " + std::to_string(file.syn_rows) + " x " + std::to_string(file.syn_cols)};
    Parameters stage = stage_parameters(file, stages, 0);
    stage.snapshots = 0;
    stage.hist_report = 0;
    return stage;
}

// Every round's schedule: the stage's, from its start temperature to its
// floor, in fewer sweeps.
Parameters round_schedule(const Parameters& stage) {
    Parameters p = stage;
    const int sweeps = pursuit_round_sweeps;
    // The cooling is the factor that, divided out sweeps - 1 times, leads from the start
    // temperature to the floor. With a ratio of 16 and 5 sweeps it is 16^(1/4) = 2, and four
    // divisions by 2 cover the 16. The formula needs at least two sweeps and a floor that is not
    // zero.
    p.start_cooling = static_cast<float>(
        exact_pow(static_cast<double>(stage.start_temp) / stage.start_low_temp, 1.0 / (sweeps - 1)));
    p.max_sweeps = sweeps - 1;
    p.check_every = sweeps - 1;
    p.precool = 0;
    return p;
}

void pursue(const PursuitSettings& settings, PursuitResult& result,
            const std::function<void(const PursuitResult&)>& after_round) {
    const fs::path folder = fs::absolute(settings.work_folder).lexically_normal();
    // Results of an earlier call are dropped here; after a failure the caller finds whatever this
    // call had filled in so far.
    result = PursuitResult{};
    result.candidates = candidate_bank(settings.run.greylevel);
    for (const KernelWeights& kernel : candidate_kernels())
        write_work_file(folder / (kernel.name + ".txt"), kernel_file_text(kernel));

    // Must precede the side computed below, since it fills in the level and the sizes of the
    // result.
    Parameters stage = coarsest_stage(settings.run, result);
    stage.output_prefix = (folder / "pursuit").string();
    const int32_t side = std::min({result.rows, result.cols, result.observed_rows, result.observed_cols});
    // A candidate that reaches beyond the smallest side is not measured, and so can never be added
    // in a round.
    std::vector<int32_t> measured;
    for (int32_t c = 0; c < static_cast<int32_t>(result.candidates.size()); ++c)
        if (result.candidates[c].reach <= side) measured.push_back(c);
    result.measured = static_cast<int32_t>(measured.size());

    // The seeds enter without being measured, marked by round -1 and distance -1, and their taps
    // count against the budget.
    std::vector<int32_t> bank;
    for (int32_t c = 0; c < static_cast<int32_t>(result.candidates.size()); ++c) {
        if (!result.candidates[c].seed) continue;
        bank.push_back(c);
        result.chosen.push_back({c, -1, -1.0f});
        result.taps += result.candidates[c].taps;
    }
    if (result.taps > settings.tap_budget)
        throw Refusal{"a budget of " + std::to_string(settings.tap_budget) + " taps admits not even the seeds (" +
                      std::to_string(result.taps) + " taps)"};

    // The candidates' bins and observed histograms, once.
    RunRecords candidates;
    stage.filter_file = (folder / "candidates.txt").string();
    write_work_file(stage.filter_file, candidate_list(result, measured, folder));
    set_up_stage(candidates, stage, settings.options);
    // Copied now because compute_histograms later puts the synthesized image's histograms into the
    // same target_hist fields.
    std::vector<std::vector<float>> observed;
    for (const Filter& filter : candidates.bank.filters) observed.push_back(filter.target_hist);

    Image image;
    const Parameters round_stage = round_schedule(stage);
    // A round that adds filters is always followed by another, so the final bank has been
    // synthesized and measured too.
    for (int round = 0;; ++round) {
        const auto start = std::chrono::steady_clock::now();
        PursuitRound r;
        {
            // These records live only within the block: the image is moved out first, and the rest
            // is released before the candidates are measured.
            RunRecords synthesis;
            Parameters bank_stage = round_stage;
            bank_stage.filter_file = (folder / "bank.txt").string();
            write_work_file(bank_stage.filter_file, candidate_list(result, bank, folder));
            set_up_stage(synthesis, bank_stage, settings.options);
            sweep_stage(synthesis);
            r.sweeps = bank_stage.max_sweeps + 1;
            image = std::move(synthesis.synthesized);
        }
        compute_histograms(candidates.bank, image, candidates.pool);

        std::vector<CandidateDistance> distances;
        for (size_t m = 0; m < measured.size(); ++m) {
            const float d = histogram_distance(observed[m], candidates.bank.filters[m].target_hist);
            // Filters already in the bank are not ranked again; the largest of their distances
            // shows how well the synthesis matched them.
            if (std::find(bank.begin(), bank.end(), measured[m]) != bank.end())
                r.matched = std::max(r.matched, d);
            else
                distances.push_back({measured[m], d});
        }
        // Being stable, the sort keeps tied candidates in the order of the candidate list.
        std::stable_sort(distances.begin(), distances.end(),
                         [](const CandidateDistance& a, const CandidateDistance& b) { return a.distance > b.distance; });
        r.largest.assign(distances.begin(), distances.begin() + std::min(distances.size(), pursuit_shown_distances));
        // Never negative: the seeds were checked against the budget, and so is every later
        // addition.
        const int64_t room = settings.tap_budget - result.taps;
        char text[200];
        if (distances.empty()) {
            result.stop = "every candidate is in the bank";
        } else if (distances[0].distance < settings.bound) {
            std::snprintf(text, sizeof text, "the largest distance left, %.4f, is below the bound %.4f",
                          static_cast<double>(distances[0].distance), static_cast<double>(settings.bound));
            result.stop = text;
        } else if (result.candidates[distances[0].candidate].taps > room) {
            // Only the candidate with the largest distance is tested here; a cheaper one further
            // down is not tried in its place.
            std::snprintf(text, sizeof text, "the budget of %lld taps is reached: %s needs %d taps, %lld are left",
                          static_cast<long long>(settings.tap_budget),
                          result.candidates[distances[0].candidate].entry.kernel.c_str(),
                          result.candidates[distances[0].candidate].taps, static_cast<long long>(room));
            result.stop = text;
        } else {
            for (const CandidateDistance& d : distances) {
                if (r.added.size() == pursuit_added_per_round) break;
                const int32_t taps = result.candidates[d.candidate].taps;
                // The first candidate has passed both tests above; later ones are held to the
                // bound and to the taps still left after each addition. With 40 taps left and
                // candidates of 25 and 20, the first leaves 15, so the second ends the loop.
                if (!r.added.empty() && (d.distance < settings.bound || taps > settings.tap_budget - result.taps)) break;
                r.added.push_back(d.candidate);
                bank.push_back(d.candidate);
                result.taps += taps;
                result.chosen.push_back({d.candidate, round, d.distance});
            }
        }
        // Includes the filters just added, whereas the sweeps and distances of this round belong
        // to the bank before them.
        r.taps = result.taps;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.rounds.push_back(r);
        // Called before the loop can end, so the last round is reported too, with its stop text
        // set.
        if (after_round) after_round(result);
        if (r.added.empty()) break;
    }
}

}  // namespace

// Returns true when the pursuit ran to its stop rule; otherwise false with `reason` set, which is
// left untouched on success.
bool pursue_filters(const PursuitSettings& settings, PursuitResult& result, std::string& reason,
                    const std::function<void(const PursuitResult&)>& after_round) {
    // Lives until the return, so it also covers the calls of after_round.
    const ConsoleMute mute(true);
    try {
        pursue(settings, result, after_round);
        return true;
    } catch (const Refusal& refusal) {
        reason = refusal.reason;
    } catch (const RunInterrupted&) {
        reason = "stopped by a signal";
    } catch (const FatalError& failure) {
        reason = failure.what();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one.
        reason = "out of memory";
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    return false;
}

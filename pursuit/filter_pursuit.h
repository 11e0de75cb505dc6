// Filter pursuit: the filter bank chosen for one texture, greedily, by the
// largest remaining difference between the observed texture's histograms and
// those of a synthesis.
//
// The pursuit works at the coarsest level of the spatial pyramid the
// settings' run would make (the texture and the size halved while both keep
// 32 pixels a side), with the run's own steps for that stage
// (pursuit/stage_synthesis.h). From the seeds (filters/candidate_bank.h:
// the intensity, the Laplacian of sigma 1 and the finest Gabor pairs at six
// orientations), each round
//   1. synthesizes the level with the bank chosen so far, from the
//      settings' initial image and seed, the stage's schedule from its start
//      temperature to its floor in pursuit_round_sweeps sweeps (afresh each
//      round: an image kept from a round before keeps the large structures
//      that formed without the filters added since);
//   2. measures every candidate (filters/candidate_bank.h) that fits the
//      level: its distance, half the L1 distance between its normalised
//      histograms on the observed texture and on the synthesis, over the
//      bins the run places from the observed texture (the filter error of the
//      run's error checks, in [0, 1]);
//   3. adds the candidate of the largest distance among those not chosen
//      (ties: the earlier in the bank), then the next largest too when it is
//      not below the bound and fits the budget left (two a round: half the
//      rounds for a bank of a given size, so a larger budget fits init's
//      time; at 32 x 32 the two largest distances are often within the
//      sampling noise of each other, so one round more would not tell them
//      apart anyway),
// and stops when the largest distance is below the bound or its candidate's
// taps do not fit the budget left. (Passing over it for a smaller one that
// fits would spend a whole round on each 3-tap gradient at the end.) Every
// draw starts from the settings' seed, and every result of the run's steps
// is the same for any number of threads, so the same texture and settings
// give the same choice on every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/run_options.h"
#include "filters/candidate_bank.h"
#include "params/parameters.h"

// Chosen by the measurements of docs/performance.md ("Filter pursuit"). The
// bound is about the distance two samples of one texture show at 32 x 32
// with 11 to 15 bins, where a smaller difference cannot be seen; the budget
// keeps init within the time of one run of the fixed bank (and the bank
// within two thirds of its taps).
constexpr float default_pursuit_bound = 0.05f;
constexpr int64_t default_pursuit_taps = 1300;
// A level smaller than this a side leaves too few pixels for a histogram.
constexpr int32_t min_pursuit_side = 16;
// The sweeps of every round's synthesis.
constexpr int pursuit_round_sweeps = 11;
// The candidates a round adds at the most.
constexpr int pursuit_added_per_round = 2;
// The distances --explain shows per round.
constexpr size_t pursuit_shown_distances = 5;

struct PursuitSettings {
    Parameters run;           // the settings of the run the bank is chosen for
    std::string work_folder;  // an existing folder of the pursuit's own: kernels, lists, error history
    float bound = default_pursuit_bound;
    int64_t tap_budget = default_pursuit_taps;
    RunOptions options;       // threads
};

struct CandidateDistance {
    int32_t candidate = 0;
    float distance = 0.0f;
};

struct PursuitRound {
    int sweeps = 0;                         // of its synthesis
    std::vector<CandidateDistance> largest; // the largest distances of the candidates not chosen, largest first
    float matched = 0.0f;                   // the largest distance of the filters already chosen
    std::vector<int32_t> added;             // the candidates added, largest distance first; none in the last round
    int64_t taps = 0;                       // of the bank after the round
    double seconds = 0.0;
};

struct ChosenFilter {
    int32_t candidate = 0;
    int round = -1;         // the round that added it; -1 for a seed
    float distance = -1.0f; // its distance then
};

struct PursuitResult {
    std::vector<CandidateFilter> candidates;
    int level = 0;  // halvings of the texture and of the size
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t observed_rows = 0;
    int32_t observed_cols = 0;
    int32_t measured = 0;  // candidates that fit the level
    std::vector<ChosenFilter> chosen;
    std::vector<PursuitRound> rounds;
    std::string stop;  // why it stopped
    int64_t taps = 0;
};

// False with the reason when the pursuit cannot be made (a texture too
// small, a budget that admits not even the seeds, a failure of the run's
// steps) or was stopped by a request to stop (host/interrupt.h). after_round, when given, sees the result after every round.
bool pursue_filters(const PursuitSettings& settings, PursuitResult& result, std::string& reason,
                    const std::function<void(const PursuitResult&)>& after_round = {});

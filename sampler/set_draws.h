// The draws of the sweep over sets, apart from the evaluation.
//
// A pixel's counts at every level (sampler/set_evaluation.h: count_set_pixel)
// depend on the responses alone, which no other pixel of its set changes:
// every pixel of a set is counted at once, in parallel, from the set's
// start. Its energies are what depends on the image's counts, and they are
// made at the draw, from the bins where the pixel's count depends on its
// level only (in the other bins every level has the same term, which leaves
// the probabilities as they are): a few terms, not an evaluation.
//
// The set's draws go in runs of its order: a run's pixels are drawn against
// the counts as the set's earlier runs left them, each pixel's own level
// taken out,
//
//   energy[g] = float sum, in the listed bins' order, of
//               term(h_g[b] + float(syn[b] + moved[b] - h_a[b]))     (term as the sequential sweep's)
//
// with h_g[b] the pixel's count in b at level g, a its level, syn the counts
// at the set's start and moved the changes of the set's earlier runs. So a
// run's pixels draw at once, against counts at most a run old, and a set is
// as large as its independence allows: the runs need no barrier, only their
// order. The runs and the order are the set's, whatever thread draws: the
// draws are the same for any number of threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "filters/filter.h"
#include "sampler/set_evaluation.h"

// The most pixels of a set drawn against the same counts: one in 1024 of
// the image, 16 at least. Drawn against one set's counts, the pixels of a run
// that change their level all move the counts of the same under-filled bins
// at once, an overshoot that grows with the run (docs/performance.md).
inline int32_t set_run_pixels(int32_t pixels) { return pixels / 1024 > 16 ? pixels / 1024 : 16; }

// A list that keeps its storage from pixel to pixel, and lets a kernel write
// ahead of its end and then count what it kept (room, then grow): the
// count of a pixel appends every bin it looks at and keeps some.
template <typename T>
struct DraftList {
    std::vector<T> storage;
    size_t used = 0;

    size_t size() const { return used; }
    bool empty() const { return used == 0; }
    T* data() { return storage.data(); }
    const T* data() const { return storage.data(); }
    T& operator[](size_t i) { return storage[i]; }
    const T& operator[](size_t i) const { return storage[i]; }
    const T* begin() const { return storage.data(); }
    const T* end() const { return storage.data() + used; }
    void clear() { used = 0; }
    void reserve(size_t n) {
        if (storage.size() < n) storage.resize(n);
    }
    void push_back(T value) {
        if (used == storage.size()) storage.resize(std::max<size_t>(16, 2 * used));
        storage[used++] = value;
    }
    // Where n more may be written.
    T* room(size_t n) {
        reserve(used + n);
        return storage.data() + used;
    }
    void grow(size_t n) { used += n; }
    friend bool operator==(const DraftList& a, const DraftList& b) {
        return a.used == b.used && std::equal(a.begin(), a.end(), b.begin());
    }
};

// One pixel's counts, kept from its evaluation to its draw and commit.
struct PixelDraft {
    int32_t old = 0;               // its level at the set's start
    int32_t chosen = 0;            // the level drawn
    DraftList<int32_t> bins;       // the bins (SetPlan's delta layout) whose count depends on the level
    DraftList<int32_t> counts;     // levels per listed bin: the pixel's count there at each level, or its
                                   // change from the count at old (sampler/kernels/set_counts.h): the
                                   // draws and moves weigh only the differences
};

// Where the draws find a bin of the plan's delta layout; read only.
struct SetBins {
    int32_t levels = 0;
    size_t term_size = 0;
    std::vector<int32_t> filter_of;  // its filter's place in the bank
    std::vector<int32_t> bin_of;     // its index among the filter's bins
    std::vector<size_t> term_of;     // where its term cache starts
    std::vector<int32_t> mask_of;    // its term cache's slots - 1
    std::vector<float> target;       // its target count (set_bin_targets)
    uint64_t target_serial = 1;      // one more each time set_bin_targets changes a target
};

// A pixel's count in a bin differs from the bin's count by what its own
// level moves there, a few taps: each bin has a window of the terms of
// window_width consecutive counts, held in a ring (count n in slot n mod
// window_width), made when a draw first needs them. A window moves only when
// a draw's counts leave it, and keeps the terms of the counts it still
// holds: the counts of a set's runs swing back and forth. Counts that span
// more than a window, or are not whole, take the term cache.
constexpr int32_t window_width = 128;
constexpr int32_t no_centre = INT32_MIN;      // no whole count
constexpr int32_t no_window = -(1 << 30);    // a window's first count where it holds none: far from every count

// One thread's scratch for its draws.
struct DrawScratch {
    std::vector<float> terms;          // the term cache (sampler/scratch.h)
    std::vector<float> window;         // per bin: window_width terms, NaN where not made yet
    std::vector<int32_t> first;        // per bin: the lowest count its window holds, or no_window
    std::vector<float> window_target;  // per bin: the target its window's terms were made for
    uint64_t target_serial = 0;        // SetBins::target_serial when the windows were last checked
    uint32_t term_power = 0;
    bool terms_made = false;
    std::vector<float> energy;         // levels
    std::vector<float> bin_terms;      // levels: one bin's
    std::vector<double> probability;   // levels: the last draw's
    std::vector<double> cumulative;    // levels
};

// The count changes of a set's runs drawn so far. The draws see count, the
// start plus the whole moves rounded once, so that the moves may be added in
// any order, by any thread.
struct SetMoves {
    std::vector<float> start;     // per bin: syn_hist at the set's start
    std::vector<float> count;     // per bin: start + moved, as the draws see it
    std::vector<int32_t> whole;   // per bin: count as a whole number, or no_centre where it is not one
    std::vector<int32_t> moved;   // per bin: the count changes added so far
    int32_t changes = 0;          // draws that changed their pixel's level (add_moves)
};

SetBins make_set_bins(const SetPlan& plan);
// The targets as bank holds them (every sweep: a run may scale them).
void set_bin_targets(SetBins& bins, const FilterBank& bank);
void prepare_draw_scratch(const SetBins& bins, DrawScratch& scratch);
// No moves, the counts those of bank.
void prepare_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves);
void prepare_pixel_draft(const SetPlan& plan, PixelDraft& draft);

// The draft's bins and counts from a pixel's counts at every level, laid out
// as SetWorkspace::hist (per used filter, levels x bins from hist_base).
void keep_level_counts(const SetPlan& plan, const int32_t* hist, PixelDraft& draft);
// The same for one filter's counts h (levels x bins), appended to the draft.
void keep_filter_counts(const SetFilterPlan& fp, int32_t levels, const int32_t* h, PixelDraft& draft);

// draft.chosen, drawn with the deviate against the moves' counts;
// scratch.probability holds the probabilities. One level at a time: the
// kernels (sampler/kernels/set_draw.h) give its bits eight levels at once.
void draw_set_pixel(const SetBins& bins, const SetMoves& moves, PixelDraft& draft, float deviate, int32_t used_count,
                    float temp, float power, DrawScratch& scratch);

// The pieces every form of the draw shares.
// The windows and the term cache forgotten where they hold another power's
// or another target's terms.
void ready_draw_terms(const SetBins& bins, DrawScratch& scratch, float power);
// Whether bin's window holds the whole count n.
inline bool window_holds(const DrawScratch& scratch, int32_t bin, int32_t n) {
    return static_cast<uint32_t>(n) - static_cast<uint32_t>(scratch.first[bin]) < static_cast<uint32_t>(window_width);
}
// terms[g] for the live levels of a listed bin, h its levels' counts (a
// the pixel's level), one level at a time: from its window where the
// counts fit in one (moved there if need be), else the term cache.
void listed_bin_terms(const SetBins& bins, const SetMoves& moves, DrawScratch& scratch, int32_t bin, const int32_t* h,
                      int32_t a, int32_t levels, double exponent, float* terms);
// draft.chosen from the energies in scratch.energy.
void finish_set_draw(PixelDraft& draft, float deviate, int32_t levels, int32_t used_count, float temp,
                     DrawScratch& scratch);

// The drawn pixel's count changes added to the moves, which count and whole
// follow at once.
void add_moves(const PixelDraft& draft, int32_t levels, SetMoves& moves);
// The same changes added to moved alone, with atomic adds, while other
// threads add theirs; whether the pixel changed its level. count and whole
// follow at publish_set_moves.
bool add_moves_atomically(const PixelDraft& draft, int32_t levels, SetMoves& moves);
// count and whole from start and moved (no thread adding meanwhile).
void publish_set_moves(SetMoves& moves);
// syn_hist += the moves, which are forgotten.
void apply_set_moves(const SetBins& bins, SetMoves& moves, FilterBank& bank);
// The moves forgotten, where the commits themselves kept syn_hist.
void forget_set_moves(const SetBins& bins, const FilterBank& bank, SetMoves& moves);

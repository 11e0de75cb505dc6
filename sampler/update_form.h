// The forms of one filter's update, chosen in one place and counted in the
// sampler's record, so that a test can tell which ran. Every form gives the
// bits of the candidate operations.
#pragma once

#include <cstdint>

enum class UpdateForm : int32_t {
    candidate_operations,  // the five candidate operations: no kernels for the processor, or asked for
    every_level,           // bin_index on every candidate: bins or weights the bin edges cannot serve
    crossing_counts,       // edge crossings within the reach each tap's plan gives
    crossing_recount,      // the same with every edge, after a tap reached beyond its plan
    windows,               // eight grey levels or fewer and whole counts: the windows checked, the taps
                           // counted in the arena's lists
    windows_in_step,       // the same, trusting the checks of the filter's previous update
    chunked_windows,       // more than eight grey levels and whole counts: the windows form over chunks of
                           // eight levels, each chunk counting only the edges its own candidates span
    chunked_windows_in_step,  // the same, trusting the checks of the filter's previous update
};
constexpr int32_t update_form_count = 8;

// What the form of a filter's update depends on.
struct UpdateFormFacts {
    bool kernels;     // the update's kernels run (else the candidate operations)
    bool in_step;     // the filter's last update passed every check, and only commits changed it since
    bool exact_bins;  // the bin edges are exact and the crossing plan usable
    bool few_levels;  // eight grey levels or fewer: rows of eight
    bool many_levels; // 9 to 256 grey levels: chunks of eight (the fused candidates' bound holds to 255 steps)
    // A form a test asks for (SamplerState::forced_form), taken where the
    // rest allow it: every_level always, the crossing counts (crossing_recount:
    // with every edge from the start) where the bins are exact, the windows
    // where they hold; else the form the facts give. candidate_operations:
    // none (those are a target of their own, sampler/run_path.h).
    UpdateForm forced = UpdateForm::candidate_operations;
};

// windows_hold() centres the windows on every count and says whether they
// hold them all; it is asked only where the rest allow the windows. The
// crossing counts become the recount afterwards, when a tap overshot its
// plan (recount_after).
template <typename WindowsHold>
inline UpdateForm choose_update_form(const UpdateFormFacts& facts, WindowsHold windows_hold) {
    if (!facts.kernels) return UpdateForm::candidate_operations;
    if (facts.forced == UpdateForm::every_level) return UpdateForm::every_level;
    if ((facts.forced == UpdateForm::crossing_counts || facts.forced == UpdateForm::crossing_recount) &&
        facts.exact_bins)
        return facts.forced;
    if (facts.in_step) return facts.few_levels ? UpdateForm::windows_in_step : UpdateForm::chunked_windows_in_step;
    if (!facts.exact_bins) return UpdateForm::every_level;
    if ((facts.few_levels || facts.many_levels) && windows_hold())
        return facts.few_levels ? UpdateForm::windows : UpdateForm::chunked_windows;
    return UpdateForm::crossing_counts;
}

inline UpdateForm recount_after(UpdateForm form, bool overshot) {
    return form == UpdateForm::crossing_counts && overshot ? UpdateForm::crossing_recount : form;
}

inline bool is_chunked(UpdateForm form) {
    return form == UpdateForm::chunked_windows || form == UpdateForm::chunked_windows_in_step;
}
inline bool is_windowed(UpdateForm form) {
    return form == UpdateForm::windows || form == UpdateForm::windows_in_step || is_chunked(form);
}

// One filter's responses on one texture, sorted once, so that the counts of
// any bins come from a search per bin edge instead of a pass over every
// response.
//
// With a positive unit the bin rule is monotone in the response (each step
// of it, the difference, the quotient, its rounding to float, the rounding
// to the nearest integer and the clamp, keeps the order), so the responses
// of bin k are a run of the sorted ones; a response that is not a number
// falls into bin 0 under every rule and is only counted. Every count is
// therefore exactly the one a pass over all responses gives. For a unit
// that is not positive (the rule then reverses or breaks the order) the
// counts are taken by that pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SortedResponses {
    std::vector<float> values;      // the responses that are numbers, ascending
    size_t not_a_number = 0;        // responses that are not
    const float* responses = nullptr;  // as computed, for a unit that is not positive
    size_t count = 0;
};

// Sort count responses into sorted (which keeps a pointer to them: they
// must outlive its use). keys is a working buffer.
void sort_responses(const float* responses, size_t count, SortedResponses& sorted, std::vector<uint32_t>& keys);

// counts[k] := number of responses whose bin (bin rule with mark0, unit) is
// k, for k = 0 ... bins-1; the same as count_bins over every response.
void count_sorted_bins(const SortedResponses& sorted, float mark0, float unit, int32_t bins,
                       std::vector<int64_t>& counts);

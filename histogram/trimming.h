// The per-texture range of one filter: evenly spread marks, bin counts and
// the trimming passes that close the range in on the bulk of the responses.
//
// Every value is a float; each expression is evaluated in double and rounded
// once when stored.
//
//   spread:   mark[k] = lo + k (hi - lo) / bins
//   one pass: spread the marks, unit = (hi - lo) / bins, count every response
//             by the bin rule; with T the threshold and c_k the counts,
//     low end  (c_0 < T):        cum = c_0; for k = 1 ... bins-1:
//                                  cum + c_k > T: lo += 0.05 (T - cum) unit / c_k,
//                                                 lo += 0.0005 unit, stop
//                                  otherwise:     lo += unit, cum += c_k
//     high end (c_{bins-1} < T): cum = c_{bins-1}; for k = bins-2 down to 1,
//                                  the same with hi -= ...
//   The passes repeat while an end bin holds less than T, at most 100 times.
//   When the last pass still trims, its marks and unit stay while lo and hi
//   have moved once more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t max_trimming_passes = 100;

// mark[k] := lo + k (hi - lo) / bins for k = 0 ... bins-1.
void spread_marks(float* mark, int32_t bins, float lo, float hi);

// counts[k] := number of values whose bin (bin rule with mark0, unit) is k,
// for k = 0 ... bins-1. Counted in integers, so no count stalls at 2^24.
void count_bins(const float* values, size_t count, float mark0, float unit, int32_t bins, std::vector<int64_t>& counts);

struct TrimmedRange {
    float lo = 0;
    float hi = 0;
    int32_t passes = 0;
};

// The trimming passes over the responses, starting from [lo, hi]. mark
// (bins entries) and unit receive the bins of the last pass; counts is
// the working buffer (at least bins entries) and holds the counts of the
// last pass. Every pass recounts every response: the rule as written, which
// the sorted form below is held to.
TrimmedRange trim_range(const float* responses, size_t count, int32_t bins, float threshold, float lo, float hi,
                        float* mark, float& unit, std::vector<int64_t>& counts);

// The same passes with the same results, each pass's counts found on the
// sorted responses (histogram/sorted_responses.h).
struct SortedResponses;
TrimmedRange trim_sorted_range(const SortedResponses& responses, int32_t bins, float threshold, float lo, float hi,
                               float* mark, float& unit, std::vector<int64_t>& counts);

// Grey values to ranks on a common set of levels, so that the texture
// measure sees neither the grey mapping nor the number of grey levels.
//
// Each image's values become their mid-rank fraction (the share of pixels
// below a value plus half the share at it), which no increasing grey mapping
// changes. When the two images hold different numbers of distinct values, the
// one with more is first put on the levels of the one with fewer: each of
// its values joins the first level of the coarser image whose cumulative
// share reaches the value's mid-rank fraction, and takes that level's
// fraction. A texture and the same texture quantised to fewer levels by any
// increasing rule then become the same picture. An image of one grey level
// (a flat picture) leaves the other on its own ranks. The rule depends only on the
// two images' level counts, not on their order, so it is symmetric.
#pragma once

#include <cstdint>
#include <vector>

struct RankedPair {
    std::vector<double> first;   // one value in (0, 1) per pixel, row by row
    std::vector<double> second;
};

RankedPair common_grey_ranks(const std::vector<int32_t>& first, const std::vector<int32_t>& second);

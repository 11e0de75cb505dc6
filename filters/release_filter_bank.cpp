// Releasing one filter and the whole bank. A released filter has index -1
// and is never released twice; an empty bank is left as it is.
#include "filters/filter_bank.h"

namespace {
template <typename T>
void free_vector(std::vector<T>& values) {
    std::vector<T>().swap(values);
}
}  // namespace

void release_filter(Filter& filter, const FilterBank& bank) {
    (void)bank;  // the grids know their own row count
    if (filter.index < 0) return;
    free_vector(filter.coef);
    free_vector(filter.row_off);
    free_vector(filter.col_off);
    free_vector(filter.mark);
    free_vector(filter.syn_hist);
    free_vector(filter.lambda);
    free_vector(filter.target_hist);
    if (!filter.cand_resp.empty()) free_grid(filter.cand_resp);
    if (!filter.cand_hist.empty()) free_grid(filter.cand_hist);
    if (filter.response.rows > 0) {
        free_grid(filter.response.data);
        filter.response.rows = 0;
    }
    filter.index = -1;
}

void release_filter_bank(FilterBank& bank) {
    if (bank.count <= 0) return;
    for (Filter& filter : bank.filters) release_filter(filter, bank);
    free_vector(bank.filters);
    free_vector(bank.levels);
    free_vector(bank.bin_offset);
    bank.count = 0;
    bank.used_count = 0;
    bank.level_count = 0;
    bank.max_bins = 0;
    bank.total_bins = 0;
}

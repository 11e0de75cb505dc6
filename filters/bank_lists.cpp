/*
 * Builds the kernels and the filter lists that refer to them, and renders a list as text. An entry
 * holds a kernel by name alone, so renaming a kernel means changing the literal names in the lists
 * too. The Gabor names come from gabor_name, which keeps lists and kernels in step through the
 * same period and degrees.
 */
#include "filters/bank_lists.h"

namespace {

const int gabor_periods[] = {4, 8};
const int gabor_degrees[] = {0, 30, 60, 90, 120, 150};
const double log_sigmas[] = {0.5, 1.0, 2.0};

// Appends 12 entries, both kernels of a pair at each of six orientations. The period is the
// undilated one: period 4 at scale index 1 acts as period 8.
void add_gabor_pairs(std::vector<BankEntry>& list, int scale_index, int period, int bins) {
    for (int degrees : gabor_degrees) {
        list.push_back({scale_index, gabor_name(false, period, degrees), bins});
        list.push_back({scale_index, gabor_name(true, period, degrees), bins});
    }
}

}  // namespace

// 3 + 3 + 2 * 6 * 2 = 30 kernels.
std::vector<KernelWeights> shipped_kernels() {
    std::vector<KernelWeights> kernels = {intensity_kernel(), gradient_kernel(false), gradient_kernel(true)};
    for (double sigma : log_sigmas) kernels.push_back(laplacian_of_gaussian_kernel(sigma));
    for (int period : gabor_periods)
        for (int degrees : gabor_degrees) {
            kernels.push_back(gabor_kernel(false, period, degrees));
            kernels.push_back(gabor_kernel(true, period, degrees));
        }
    return kernels;
}

// The intensity, the gradients, LoGs at effective sigma 0.5, 1, 2 and 4, and
// Gabor pairs of effective period 8 in six orientations.
std::vector<BankEntry> small_bank() {
    std::vector<BankEntry> list = {{0, "intensity", 8}, {0, "grad_x", 15},  {0, "grad_y", 15}, {0, "log_0.5", 15},
                                   {0, "log_1.0", 15},  {0, "log_2.0", 15}, {2, "log_1.0", 15}};
    add_gabor_pairs(list, 1, 4, 11);
    return list;
}

// 1 + 6 + 5 + 36 = 48 entries. The widest Laplacian is log_2.0 at scale index 2, sigma 2 * 4 = 8.
std::vector<BankEntry> large_bank() {
    std::vector<BankEntry> list = {{0, "intensity", 8}};
    for (int scale_index = 0; scale_index <= 2; ++scale_index) {
        list.push_back({scale_index, "grad_x", 15});
        list.push_back({scale_index, "grad_y", 15});
    }
    for (BankEntry e : {BankEntry{0, "log_0.5", 15}, BankEntry{0, "log_1.0", 15}, BankEntry{0, "log_2.0", 15},
                        BankEntry{2, "log_1.0", 15}, BankEntry{2, "log_2.0", 15}})
        list.push_back(e);
    add_gabor_pairs(list, 0, 4, 11);
    add_gabor_pairs(list, 1, 4, 11);
    add_gabor_pairs(list, 1, 8, 11);
    return list;
}

// LoGs of effective sigma 1 to 8 from the 7 x 7 kernel of sigma 1, Gabor
// pairs of effective period 4, 8 and 16 from the 7 x 7 kernels of period 4:
// as many filters as the large bank, results as close to the texture, half
// its taps.
std::vector<BankEntry> multiscale_bank() {
    std::vector<BankEntry> list = {{0, "intensity", 8}};
    for (int scale_index = 0; scale_index <= 2; ++scale_index) {
        list.push_back({scale_index, "grad_x", 15});
        list.push_back({scale_index, "grad_y", 15});
    }
    list.push_back({0, "log_0.5", 15});
    // Dilations 1, 2, 4 and 8 of the one kernel give sigma 1, 2, 4 and 8.
    for (int scale_index = 0; scale_index <= 3; ++scale_index) list.push_back({scale_index, "log_1.0", 15});
    for (int scale_index = 0; scale_index <= 2; ++scale_index) add_gabor_pairs(list, scale_index, 4, 11);
    return list;
}

// With prefix "k", the entry {2, "log_1.0", 15} becomes the line "2 k/log_1.0.txt 15". An empty
// list gives just the count 0.
std::string filter_list_text(const std::vector<BankEntry>& list, const std::string& prefix) {
    std::string text = std::to_string(list.size()) + "\n";
    for (const BankEntry& e : list)
        text += std::to_string(e.scale_index) + " " + (prefix.empty() ? "" : prefix + "/") + e.kernel + ".txt " +
                std::to_string(e.bins) + "\n";
    return text;
}

// A kernel listed at two scales counts twice, and dilation adds no taps. An entry whose name
// matches no kernel adds nothing.
int64_t bank_taps(const std::vector<BankEntry>& list, const std::vector<KernelWeights>& kernels) {
    int64_t taps = 0;
    for (const BankEntry& e : list)
        for (const KernelWeights& k : kernels)
            if (k.name == e.kernel) taps += static_cast<int64_t>(k.weights.size());
    return taps;
}

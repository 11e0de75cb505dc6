// Filter lists as the generator writes them: the three shipped banks of
// examples/filters and the text of any list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/kernel_formulas.h"

struct BankEntry {
    int32_t scale_index = 0;  // the dilation 2^scale_index
    std::string kernel;       // a KernelWeights name
    int32_t bins = 0;
};

// Every kernel the shipped lists name, in the order the files are written.
std::vector<KernelWeights> shipped_kernels();

// About 20 filters for the golden run and the sampler benchmark.
std::vector<BankEntry> small_bank();
// Gradients at three scales, LoGs of effective sigma 0.5 to 8, Gabor pairs
// of effective period 4, 8 and 16 from kernels of their own size.
std::vector<BankEntry> large_bank();
// The large bank's scales reached by dilating small kernels: what dorvane
// init writes with the fixed bank and the example runs.
std::vector<BankEntry> multiscale_bank();

// The list file: the count, then "scale-index PREFIX/KERNEL.txt bins" per
// entry (PREFIX/ left out when the prefix is empty).
std::string filter_list_text(const std::vector<BankEntry>& list, const std::string& prefix);

// The taps of the entries whose kernels are among kernels.
int64_t bank_taps(const std::vector<BankEntry>& list, const std::vector<KernelWeights>& kernels);

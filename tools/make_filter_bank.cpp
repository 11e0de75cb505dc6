// make_filter_bank: writes the default kernel files and filter lists.
//
//   make_filter_bank FOLDER [KERNEL_PREFIX]
//
// writes FOLDER/kernels/*.txt, FOLDER/bank_small.txt, FOLDER/bank_large.txt and
// FOLDER/bank_multiscale.txt.
// The lists name each kernel KERNEL_PREFIX/<file> (default kernels, which
// the loader finds beside the list, from whatever folder a run starts in).
// The kernels and the lists are the library's (filters/kernel_formulas.h,
// filters/bank_lists.h), so dorvane init writes the same weights.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filters/bank_lists.h"

namespace {

bool write_text(const std::filesystem::path& path, const std::string& text) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "make_filter_bank: cannot create %s: %s\n", path.string().c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "make_filter_bank: failed when writing %s\n", path.string().c_str());
    return ok;
}

bool write_list(const std::filesystem::path& path, const std::vector<BankEntry>& list, const std::string& prefix,
                const std::vector<KernelWeights>& kernels) {
    if (!write_text(path, filter_list_text(list, prefix))) return false;
    std::printf("%s: %zu filters, %lld taps\n", path.string().c_str(), list.size(),
                static_cast<long long>(bank_taps(list, kernels)));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: make_filter_bank FOLDER [KERNEL_PREFIX]\n"
                     "writes FOLDER/kernels/*.txt, FOLDER/bank_small.txt, FOLDER/bank_large.txt and\n"
                     "FOLDER/bank_multiscale.txt;\n"
                     "the lists name the kernels KERNEL_PREFIX/<file> (default kernels, beside the list)\n");
        return argc == 2 ? 0 : 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string prefix = argc == 3 ? argv[2] : "kernels";
    std::error_code error;
    std::filesystem::create_directories(folder / "kernels", error);
    if (error) {
        std::fprintf(stderr, "make_filter_bank: cannot create %s: %s\n", (folder / "kernels").string().c_str(),
                     error.message().c_str());
        return 1;
    }
    const std::vector<KernelWeights> kernels = shipped_kernels();
    for (const KernelWeights& k : kernels)
        if (!write_text(folder / "kernels" / (k.name + ".txt"), kernel_file_text(k))) return 1;
    if (!write_list(folder / "bank_small.txt", small_bank(), prefix, kernels)) return 1;
    if (!write_list(folder / "bank_large.txt", large_bank(), prefix, kernels)) return 1;
    if (!write_list(folder / "bank_multiscale.txt", multiscale_bank(), prefix, kernels)) return 1;
    return 0;
}

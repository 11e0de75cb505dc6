// make_filter_bank: writes the default kernel files and filter lists.
//
//   make_filter_bank FOLDER [KERNEL_PREFIX]
//
// writes FOLDER/kernels/*.txt, FOLDER/bank_small.txt, FOLDER/bank_large.txt and
// FOLDER/bank_multiscale.txt.
// The lists name each kernel KERNEL_PREFIX/<file> (default kernels, which
// the loader finds beside the list, from whatever folder a run starts in).
//
// Kernels, with x the column offset (to the right) and y the row offset
// upwards (y = -row offset), r^2 = x^2 + y^2:
//   intensity         1 x 1, weight 1
//   grad_x            1 x 3: 0 -1 1            grad_y: its transpose, 3 x 1
//   log_S             Laplacian of Gaussian, sigma S, half size ceil(3 S):
//                     -1 / (pi S^4) (1 - r^2 / (2 S^2)) exp(-r^2 / (2 S^2))
//   gabor_cos_P_AAA   exp(-r^2 / (2 s^2)) cos(2 pi u / P)
//   gabor_sin_P_AAA   exp(-r^2 / (2 s^2)) sin(2 pi u / P)
//                     period P, orientation AAA degrees, u = x cos a + y sin a,
//                     s = 0.35 P, half size ceil(2 s)
// Weights are computed in double, rounded to float and written with %.9g so
// the file holds that float exactly; magnitudes below 1e-9 (the residue of
// sin(pi) and the like) are written as 0. The loader removes every kernel's
// mean and scales it, so no kernel is normalised here.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Kernel {
    std::string name;  // file name without ".txt"
    int rows = 0;
    int cols = 0;
    std::vector<float> weights;  // row by row
};

struct Entry {
    int scale_index;
    std::string kernel;
    int bins;
};

float clean(double w) {
    if (std::fabs(w) < 1e-9) return 0.0f;
    return static_cast<float>(w) + 0.0f;  // no negative zero
}

template <typename Weight>
Kernel square_kernel(const std::string& name, int half, Weight weight) {
    Kernel k{name, 2 * half + 1, 2 * half + 1, {}};
    for (int row = -half; row <= half; ++row)
        for (int col = -half; col <= half; ++col) k.weights.push_back(clean(weight(col, -row)));
    return k;
}

std::string sigma_text(double sigma) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", sigma);
    return text;
}

Kernel laplacian_of_gaussian(double sigma) {
    int half = static_cast<int>(std::ceil(3.0 * sigma));
    return square_kernel("log_" + sigma_text(sigma), half, [sigma](double x, double y) {
        double q = (x * x + y * y) / (2.0 * sigma * sigma);
        return -1.0 / (std::numbers::pi * std::pow(sigma, 4.0)) * (1.0 - q) * std::exp(-q);
    });
}

double snap(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }

std::string gabor_name(const char* part, int period, int degrees) {
    char text[64];
    std::snprintf(text, sizeof text, "gabor_%s_%d_%03d", part, period, degrees);
    return text;
}

Kernel gabor(bool sine, int period, int degrees) {
    double s = 0.35 * period;
    int half = static_cast<int>(std::ceil(2.0 * s));
    double angle = degrees * std::numbers::pi / 180.0;
    double c = snap(std::cos(angle));
    double n = snap(std::sin(angle));
    return square_kernel(gabor_name(sine ? "sin" : "cos", period, degrees), half, [=](double x, double y) {
        double u = x * c + y * n;
        double phase = 2.0 * std::numbers::pi * u / period;
        double envelope = std::exp(-(x * x + y * y) / (2.0 * s * s));
        return envelope * (sine ? std::sin(phase) : std::cos(phase));
    });
}

const int gabor_periods[] = {4, 8};
const int gabor_degrees[] = {0, 30, 60, 90, 120, 150};
const double log_sigmas[] = {0.5, 1.0, 2.0};

std::vector<Kernel> all_kernels() {
    std::vector<Kernel> kernels;
    kernels.push_back({"intensity", 1, 1, {1.0f}});
    kernels.push_back({"grad_x", 1, 3, {0.0f, -1.0f, 1.0f}});
    kernels.push_back({"grad_y", 3, 1, {0.0f, -1.0f, 1.0f}});
    for (double sigma : log_sigmas) kernels.push_back(laplacian_of_gaussian(sigma));
    for (int period : gabor_periods)
        for (int degrees : gabor_degrees) {
            kernels.push_back(gabor(false, period, degrees));
            kernels.push_back(gabor(true, period, degrees));
        }
    return kernels;
}

void add_gabor_pairs(std::vector<Entry>& list, int scale_index, int period, int bins) {
    for (int degrees : gabor_degrees) {
        list.push_back({scale_index, gabor_name("cos", period, degrees), bins});
        list.push_back({scale_index, gabor_name("sin", period, degrees), bins});
    }
}

// About 20 filters for the example run and the benchmark: the intensity,
// the gradients, LoGs at effective sigma 0.5, 1, 2 and 4, and Gabor pairs of
// effective period 8 in six orientations.
std::vector<Entry> small_bank() {
    std::vector<Entry> list = {{0, "intensity", 8}, {0, "grad_x", 15},  {0, "grad_y", 15}, {0, "log_0.5", 15},
                               {0, "log_1.0", 15},  {0, "log_2.0", 15}, {2, "log_1.0", 15}};
    add_gabor_pairs(list, 1, 4, 11);
    return list;
}

// A larger bank: gradients at three scales, LoGs at effective sigma 0.5 to 8,
// Gabor pairs of effective period 4, 8 and 16.
std::vector<Entry> large_bank() {
    std::vector<Entry> list = {{0, "intensity", 8}};
    for (int scale_index = 0; scale_index <= 2; ++scale_index) {
        list.push_back({scale_index, "grad_x", 15});
        list.push_back({scale_index, "grad_y", 15});
    }
    for (Entry e : {Entry{0, "log_0.5", 15}, Entry{0, "log_1.0", 15}, Entry{0, "log_2.0", 15},
                    Entry{2, "log_1.0", 15}, Entry{2, "log_2.0", 15}})
        list.push_back(e);
    add_gabor_pairs(list, 0, 4, 11);
    add_gabor_pairs(list, 1, 4, 11);
    add_gabor_pairs(list, 1, 8, 11);
    return list;
}

// The bank dorvane init writes and the example runs: the large bank's
// scales reached by dilating small kernels instead of large ones (LoGs of
// effective sigma 1 to 8 from the 7 x 7 kernel of sigma 1, Gabor pairs of
// effective period 4, 8 and 16 from the 7 x 7 kernels of period 4). As many
// filters as the large bank, results as close to the texture, half its taps.
std::vector<Entry> multiscale_bank() {
    std::vector<Entry> list = {{0, "intensity", 8}};
    for (int scale_index = 0; scale_index <= 2; ++scale_index) {
        list.push_back({scale_index, "grad_x", 15});
        list.push_back({scale_index, "grad_y", 15});
    }
    list.push_back({0, "log_0.5", 15});
    for (int scale_index = 0; scale_index <= 3; ++scale_index) list.push_back({scale_index, "log_1.0", 15});
    for (int scale_index = 0; scale_index <= 2; ++scale_index) add_gabor_pairs(list, scale_index, 4, 11);
    return list;
}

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

std::string kernel_text(const Kernel& k) {
    std::string text = std::to_string(k.rows) + " " + std::to_string(k.cols) + "\n";
    char number[32];
    for (int row = 0; row < k.rows; ++row) {
        for (int col = 0; col < k.cols; ++col) {
            std::snprintf(number, sizeof number, "%.9g", static_cast<double>(k.weights[row * k.cols + col]));
            text += (col ? " " : "") + std::string(number);
        }
        text += "\n";
    }
    return text;
}

bool write_list(const std::filesystem::path& path, const std::vector<Entry>& list, const std::string& prefix,
                const std::vector<Kernel>& kernels) {
    std::string text = std::to_string(list.size()) + "\n";
    long taps = 0;
    for (const Entry& e : list) {
        text += std::to_string(e.scale_index) + " " + prefix + "/" + e.kernel + ".txt " + std::to_string(e.bins) + "\n";
        for (const Kernel& k : kernels)
            if (k.name == e.kernel) taps += static_cast<long>(k.weights.size());
    }
    if (!write_text(path, text)) return false;
    std::printf("%s: %zu filters, %ld taps\n", path.string().c_str(), list.size(), taps);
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
    const std::vector<Kernel> kernels = all_kernels();
    for (const Kernel& k : kernels)
        if (!write_text(folder / "kernels" / (k.name + ".txt"), kernel_text(k))) return 1;
    if (!write_list(folder / "bank_small.txt", small_bank(), prefix, kernels)) return 1;
    if (!write_list(folder / "bank_large.txt", large_bank(), prefix, kernels)) return 1;
    if (!write_list(folder / "bank_multiscale.txt", multiscale_bank(), prefix, kernels)) return 1;
    return 0;
}

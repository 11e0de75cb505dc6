// The keyword a mistyped word most likely meant: the fewest insertions,
// deletions, substitutions or swaps of neighbours (graylevel -> greylevel,
// Seed -> seed, syntesize-para -> synthesize-para).
#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "params/settings.h"

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Optimal string alignment distance, letter case ignored.
size_t edit_distance(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1, 0));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::string_view closest_keyword(std::string_view word) {
    // A token is at most 255 characters; the distance only needs its start
    // to tell the keywords apart.
    const std::string_view probe = word.substr(0, 64);
    std::string_view best;
    size_t best_distance = 0;
    for (std::string_view name : keyword_names()) {
        const size_t distance = edit_distance(probe, name);
        if (best.empty() || distance < best_distance) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

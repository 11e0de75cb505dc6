// The keywords of the parameter file with their values, for --help-keywords. "int",
// "real" and "word" are the conversions; a keyword given twice takes its
// later values.
#include "app/command/keyword_help.h"

// The table is built on the first call and shared by every later one, so the reference stays valid
// until the program ends. Its string_views point at string literals, which live as long; an entry
// made from a temporary std::string would be left pointing at freed memory.
const std::vector<KeywordHelp>& keyword_help() {
    // The value texts are data as well as help: keyword_is_inert searches them, so rewording one
    // can move its keyword to the other list of --help-keywords. A text split over two source
    // lines is joined with nothing between, hence the space that ends each first piece.
    static const std::vector<KeywordHelp> table = {
        {"input-image", "word: the observed texture (PGM)"},
        {"filter-file", "word: the filter list"},
        {"output-prefix", "word: the start of every output name (default: input-image_filter-file)"},
        {"hist-mark-file", "word: echoed only"},
        {"lambda-file", "word: stored only"},
        {"true-lambda-file", "word: stored only"},
        {"database-file", "word: echoed only"},
        {"synthesis-flags", "int target form (0 counted, else analytical); if not 0: real, real largest L1 distance"},
        {"bound-term", "real in [0, 1] (else 0.1): stored only"},
        {"top-window", "int: stored only"},
        {"seg-window", "int: echoed only"},
        {"use-refine-win", "int: stored only"},
        {"seed", "int: the generator's seed (517)"},
        {"greylevel", "int: grey levels, 1 to 256 (8)"},
        {"synthesize-image", "int rows, int cols (128 128); word initial image (n noise, c constant, or a PGM), "
                             "int constant grey level"},
        {"learning-para", "int, int, real; real: no effect"},
        {"synthesize-para", "real, real (replaced by the schedule), int max sweeps (2000), int check interval (20), "
                            "real error to stop at (0.025), int pre-cooling steps (0)"},
        {"object-para", "int int int int: stored only"},
        {"quelmar-para", "real start temperature (400), real cooling (1.05), real temperature floor (1), "
                         "real start exponent (1), int visiting order (0), real exponent growth (1), "
                         "real exponent ceiling (4)"},
        {"quelmar-seq-para", "int end, int start of the sequence of images (10000 0)"},
        {"quelmar-mask-para", "word mask file, word init-mask file, int divisor (1)"},
        {"tail-para", "real tail factor (1: none), real tolerance"},
        {"quelmar-entropy-para", "int real real real: stored only"},
        {"synthesize-low-temp", "real: no effect (replaced by the schedule)"},
        {"satellite-para", "int real int int int int: stored only"},
        {"satellite-models", "int count, then that many int: stored only"},
        {"hole-para", "int int int: stored only"},
        {"hole-add-para", "int int int: stored only"},
        {"output-para", "int snapshot interval (20), int histogram report (0 off)"},
        {"lambda-iter", "int: stored only"},
        {"interactive", "int: echoed only"},
        {"rand-seed", "int: the same as seed"},
        {"seed-pixel-para", "int int int real real real: echoed only"},
        {"texture-KL-para", "word word; int: stored only"},
        {"contrast-stretch", "int: 1 stretches the textures to their 0.5-99.5 percentile range, with _view copies (0)"},
        {"result-png", "int: 1 also writes the last image as PREFIX.png, the _view copy with contrast-stretch (0)"},
        {"snapshots", "int: 0 writes no snapshot during the sweeps (1)"},
        {"pyramid-para", "int levels (1 single scale, 0 chosen from the image and bank), int refinement sweeps "
                         "per finer level, real their start temperature (1 6 5)"},
        {"grey-refine-para", "int grey levels of a last stage (0 none), int sweeps, real start temperature, optional int "
                             "block of levels each update weighs (0 every level) (0 3 2 0)"},
        {"sweep-form", "int: 1 draws sets of independent pixels at once, the same image on any thread count (0)"},
        {"input-texture", "int count (at most 10), then per texture: word path, word name, word name"},
        {"seed-points", "int count (at most 100), then per point: int row, int col; stored only"},
    };
    return table;
}

// Scans the entry's help text and keeps no flag of its own. One mark anywhere is enough, even
// after values that carry none: learning-para, "int, int, real; real: no effect", counts as inert
// as a whole.
bool keyword_is_inert(const KeywordHelp& entry) {
    // The match is exact, including case and the single space. "replaced by the schedule" is not a
    // mark, so synthesize-para stays among the working keywords, while synthesize-low-temp is
    // inert because its text also says "no effect".
    for (std::string_view mark : {"stored only", "echoed only", "no effect"})
        if (entry.values.find(mark) != std::string_view::npos) return true;
    // Without a mark the keyword is listed as one that acts on the run, so a new keyword that does
    // nothing needs one of the three phrases in its text.
    return false;
}

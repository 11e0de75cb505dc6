// The parameter file: defaults, then keywords with their values, then the
// derived values.
//
// The file is a stream of white-space separated tokens, read in the "C"
// locale from a stream opened "rb". A token beginning with '#' discards the
// rest of its line; a keyword of the table reads its values in groups, where
// a failed conversion ends its group, leaves the fields unchanged and is read
// again as the next token; any other token is an invalid choice and discards
// the rest of its line. Afterwards:
//   output_prefix := input_image "_" filter_file      when none was given
//   lambda_file   := output_prefix "_lambda.dat"      when none was given
//   temp          := temperature
//   satellite_para6 := 1 when it is not 0
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <locale.h>
#include <memory>
#include <string>
#include <string_view>

#include "host/console_text.h"
#include "host/files.h"
#include "host/host.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "params/value_reader.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// "Decreased by 1" as the file's value minus one, wrapping like the 32-bit
// arithmetic it stands for instead of overflowing.
int32_t minus_one(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) - 1u); }

// The reading's numbers must not depend on the locale a host has set.
class CLocaleScope {
public:
    CLocaleScope() : c_locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (c_locale_) previous_ = uselocale(c_locale_);
    }
    ~CLocaleScope() {
        if (c_locale_) {
            uselocale(previous_);
            freelocale(c_locale_);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t c_locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

// Reads `count` list entries with read_entry(i) (true when the whole entry
// was read). An entry that fails without consuming anything would fail the
// same way for every later entry, so the loop stops there: a huge count at
// the end of the file costs nothing.
template <typename ReadEntry>
void read_list(ValueReader& in, int64_t count, ReadEntry read_entry) {
    for (int64_t i = 0; i < count; ++i) {
        long before = in.position();
        if (!read_entry(i) && in.position() == before) return;
    }
}

void read_textures(ValueReader& in, Parameters& p) {
    in.read_int(p.texture_count);
    int32_t count = p.texture_count;
    if (count > max_textures) {
        std::printf("Too many input texture images. ");
        std::printf("Only the first %d will be used.\n", max_textures);
    }
    read_list(in, count, [&](int64_t i) {
        if (i < max_textures)
            return in.read_text("input-texture", p.texture_image[i]) &&
                   in.read_text("input-texture", p.texture_name2[i]) &&
                   in.read_text("input-texture", p.texture_name3[i]);
        return in.skip_text() && in.skip_text() && in.skip_text();
    });
    if (count > max_textures) p.texture_count = max_textures;
}

void read_seed_points(ValueReader& in, Parameters& p) {
    in.read_int(p.seed_point_count);
    int32_t count = p.seed_point_count;
    if (count > max_seed_points) std::printf(" Too many seed points. Only the first %d will be used.\n", max_seed_points);
    read_list(in, count, [&](int64_t i) {
        int32_t discarded = 0;
        if (i < max_seed_points) return in.read_int(p.seed_points[i].row) && in.read_int(p.seed_points[i].col);
        return in.read_int(discarded) && in.read_int(discarded);
    });
    if (count > max_seed_points) p.seed_point_count = max_seed_points;
}

// satellite_para1 keeps the count as read; models beyond the record's room
// are read and discarded.
void read_satellite_models(ValueReader& in, Parameters& p) {
    in.read_int(p.satellite_para1);
    read_list(in, p.satellite_para1, [&](int64_t i) {
        int32_t discarded = 0;
        return in.read_int(i < max_satellite_models ? p.satellite_models[i] : discarded);
    });
    p.satellite_by_models = 1;
}

struct Keyword {
    std::string_view name;
    void (*read)(ValueReader& in, Parameters& p);
};

// Each `a && b && c` is one group: the first failure ends it.
const Keyword keywords[] = {
    {"input-image", [](ValueReader& in, Parameters& p) { in.read_text("input-image", p.input_image); }},
    {"filter-file", [](ValueReader& in, Parameters& p) { in.read_text("filter-file", p.filter_file); }},
    {"output-prefix", [](ValueReader& in, Parameters& p) { in.read_text("output-prefix", p.output_prefix); }},
    {"hist-mark-file", [](ValueReader& in, Parameters& p) { in.read_text("hist-mark-file", p.hist_mark_file); }},
    {"lambda-file", [](ValueReader& in, Parameters& p) { in.read_text("lambda-file", p.lambda_file); }},
    {"true-lambda-file",
     [](ValueReader& in, Parameters& p) { in.read_text("true-lambda-file", p.true_lambda_file); }},
    {"database-file", [](ValueReader& in, Parameters& p) { in.read_text("database-file", p.database_file); }},
    {"synthesis-flags",
     [](ValueReader& in, Parameters& p) {
         in.read_int(p.hist_form);
         if (p.hist_form != 0) (void)(in.read_real(p.synthesis_flags2) && in.read_real(p.max_l1));
     }},
    {"bound-term",
     [](ValueReader& in, Parameters& p) {
         in.read_real(p.bound_term);
         // Written so that a NaN is replaced too: the field stays in [0, 1].
         if (!(p.bound_term >= 0.0f && p.bound_term <= 1.0f)) p.bound_term = 0.1f;
     }},
    {"top-window",
     [](ValueReader& in, Parameters& p) {
         in.read_int(p.top_window);
         p.top_window = minus_one(p.top_window);
     }},
    {"seg-window",
     [](ValueReader& in, Parameters& p) {
         in.read_int(p.seg_window);
         p.seg_window = minus_one(p.seg_window);
     }},
    {"use-refine-win", [](ValueReader& in, Parameters& p) { in.read_int(p.use_refine_win); }},
    {"seed", [](ValueReader& in, Parameters& p) { in.read_int(p.seed); }},
    {"greylevel", [](ValueReader& in, Parameters& p) { in.read_int(p.greylevel); }},
    {"synthesize-image",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.syn_rows) && in.read_int(p.syn_cols));
         (void)(in.read_text("synthesize-image", p.init_image) && in.read_int(p.init_grey));
     }},
    {"learning-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.learning_para1) && in.read_int(p.learning_para2) && in.read_real(p.learning_para3));
         in.read_real(p.learn_rate);
     }},
    {"synthesize-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_real(p.temperature) && in.read_real(p.cooling) && in.read_int(p.max_sweeps) &&
                in.read_int(p.check_every) && in.read_real(p.error_stop) && in.read_int(p.precool));
     }},
    {"object-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.object_para1) && in.read_int(p.object_para2) && in.read_int(p.object_para3) &&
                in.read_int(p.object_para4));
     }},
    {"quelmar-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_real(p.start_temp) && in.read_real(p.start_cooling) && in.read_real(p.start_low_temp) &&
                in.read_real(p.start_power) && in.read_int(p.visit_order) && in.read_real(p.power_growth) &&
                in.read_real(p.max_power));
     }},
    {"quelmar-seq-para",
     [](ValueReader& in, Parameters& p) { (void)(in.read_int(p.seq_count) && in.read_int(p.seq_start)); }},
    {"quelmar-mask-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_text("quelmar-mask-para", p.mask_file) &&
                in.read_text("quelmar-mask-para", p.mask_init_file) && in.read_int(p.mask_divisor));
     }},
    {"tail-para",
     [](ValueReader& in, Parameters& p) { (void)(in.read_real(p.tail_factor) && in.read_real(p.tail_epsilon)); }},
    {"quelmar-entropy-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.entropy_para1) && in.read_real(p.entropy_para2) && in.read_real(p.entropy_para3) &&
                in.read_real(p.entropy_para4));
     }},
    {"synthesize-low-temp", [](ValueReader& in, Parameters& p) { in.read_real(p.low_temp); }},
    {"satellite-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.satellite_para1) && in.read_real(p.satellite_para2) && in.read_int(p.satellite_para3) &&
                in.read_int(p.satellite_para4) && in.read_int(p.satellite_para5) && in.read_int(p.satellite_para6));
         p.satellite_by_models = 0;
     }},
    {"satellite-models", read_satellite_models},
    {"hole-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.holepara1) && in.read_int(p.holepara2) && in.read_int(p.holepara3));
     }},
    {"hole-add-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.holeaddpara1) && in.read_int(p.holeaddpara2) && in.read_int(p.holeaddpara3));
     }},
    {"output-para",
     [](ValueReader& in, Parameters& p) { (void)(in.read_int(p.save_every) && in.read_int(p.hist_report)); }},
    {"lambda-iter", [](ValueReader& in, Parameters& p) { in.read_int(p.lambda_iter); }},
    {"interactive", [](ValueReader& in, Parameters& p) { in.read_int(p.interactive); }},
    {"rand-seed", [](ValueReader& in, Parameters& p) { in.read_int(p.seed); }},
    {"seed-pixel-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.seed_pixel_para1) && in.read_int(p.seed_pixel_para2) &&
                in.read_int(p.seed_pixel_para3) && in.read_real(p.seed_pixel_para4) &&
                in.read_real(p.seed_pixel_para5) && in.read_real(p.seed_pixel_para6));
         p.seed_pixel_para1 = minus_one(p.seed_pixel_para1);
     }},
    {"texture-KL-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_text("texture-KL-para", p.texture_kl_para1) &&
                in.read_text("texture-KL-para", p.texture_kl_para2));
         in.read_int(p.texture_kl_para3);
     }},
    {"contrast-stretch", [](ValueReader& in, Parameters& p) { in.read_int(p.contrast_stretch); }},
    {"result-png", [](ValueReader& in, Parameters& p) { in.read_int(p.result_png); }},
    {"snapshots", [](ValueReader& in, Parameters& p) { in.read_int(p.snapshots); }},
    {"pyramid-para",
     [](ValueReader& in, Parameters& p) {
         (void)(in.read_int(p.pyramid_levels) && in.read_int(p.pyramid_sweeps) && in.read_real(p.pyramid_temp));
     }},
    {"grey-refine-para",
     [](ValueReader& in, Parameters& p) {
         // The block of levels may be left out: every level then.
         if (in.read_int(p.grey_refine_levels) && in.read_int(p.grey_refine_sweeps) &&
             in.read_real(p.grey_refine_temp)) {
             p.grey_refine_near = 0;
             in.read_optional_int(p.grey_refine_near);
         }
     }},
    {"sweep-form", [](ValueReader& in, Parameters& p) { in.read_int(p.sweep_form); }},
    {"input-texture", read_textures},
    {"seed-points", read_seed_points},
};

const Keyword* find_keyword(const std::string& token) {
    for (const Keyword& keyword : keywords)
        if (keyword.name == token) return &keyword;
    return nullptr;
}

// Line numbers of offsets in the file, counted forward on a second handle of
// its own (the tokens come in order, so the file is read once at most).
// Line 0 stands for "not known": a stream that reports no position, or a
// file gone since it was opened.
class LineCounter {
public:
    explicit LineCounter(const char* path) : path_(path) {}

    long line_of(long offset) {
        if (offset < 0 || offset < counted_) return 0;
        if (!file_) file_.reset(open_input_file(path_, "rb"));
        if (!file_) return 0;
        for (; counted_ < offset; ++counted_) {
            const int c = std::getc(file_.get());
            if (c == EOF) return 0;
            if (c == '\n') ++line_;
        }
        return line_;
    }

private:
    const char* path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    long counted_ = 0;
    long line_ = 1;
};

// The console's "Invalid choice" line scrolls away in a long run; the host
// warning (standard error in the command) says where and what was meant.
UnknownKeyword warn_unknown_keyword(const char* path, long line, const Token& token) {
    UnknownKeyword unknown{line, shown(token.too_long ? token.text.substr(0, 32) + "..." : token.text),
                           std::string(closest_keyword(token.text))};
    const std::string file = shown(path);
    const std::string where = line > 0 ? file + " line " + std::to_string(line) : file;
    mexWarnMsgIdAndTxt(unknown_keyword_warning_id, "%s: unknown keyword '%s'; the closest keyword is '%s'",
                       where.c_str(), unknown.word.c_str(), unknown.closest.c_str());
    return unknown;
}

void read_keywords(ValueReader& in, Parameters& p, const char* path, std::vector<UnknownKeyword>* unknown) {
    LineCounter lines(path);
    Token token;
    while (in.read_token(token)) {
        if (token.text[0] == '#') {
            in.skip_line();
            continue;
        }
        const Keyword* keyword = token.too_long ? nullptr : find_keyword(token.text);
        if (keyword) {
            in.start_keyword(keyword->name);
            keyword->read(in, p);
            continue;
        }
        const long end = in.position();
        if (token.too_long)
            mexPrintf("\nInvalid choice: %.32s... (a token longer than %d characters)\n", shown(token.text.substr(0, 32)).c_str(),
                      max_text_length);
        else
            mexPrintf("\nInvalid choice: %s\n", shown(token.text).c_str());
        const UnknownKeyword found = warn_unknown_keyword(path, lines.line_of(end < 0 ? -1 : end - token.length), token);
        if (unknown) unknown->push_back(found);
        in.skip_line();
    }
}

// A derived name too long for a text field is refused and the field left
// empty, so that no file of a shortened name is ever written.
void derive_values(Parameters& p) {
    if (p.output_prefix.empty()) {
        std::string prefix = p.input_image + "_" + p.filter_file;
        if (prefix.size() <= static_cast<size_t>(max_text_length))
            p.output_prefix = prefix;
        else
            mexPrintf("The output prefix made of 'input-image' and 'filter-file' is longer than %d characters: "
                      "it is left empty.\n",
                      max_text_length);
    }
    if (p.lambda_file.empty() && !p.output_prefix.empty()) {
        std::string name = p.output_prefix + "_lambda.dat";
        if (name.size() <= static_cast<size_t>(max_text_length))
            p.lambda_file = name;
        else
            mexPrintf("The lambda file name made of the output prefix is longer than %d characters: it is left "
                      "empty.\n",
                      max_text_length);
    }
    p.temp = p.temperature;
    if (p.satellite_para6 != 0) p.satellite_para6 = 1;
}

}  // namespace

int read_parameters(const char* path, Parameters& params) { return read_parameters(path, params, {}); }

int read_parameters(const char* path, Parameters& params, const std::vector<SettingOverride>& overrides,
                    std::vector<UnknownKeyword>* unknown) {
    set_default_parameters(params);
    // The start values of the fields without a default that a run reads.
    params.hist_report = 0;
    params.seed_pixel_para4 = 0.0f;
    params.seed_pixel_para5 = 0.0f;
    params.seed_pixel_para6 = 0.0f;

    std::unique_ptr<std::FILE, FileCloser> file(open_input_file(path, "rb"));
    if (!file) return -1;
    // A parameter file is a short text: a huge or sparse file given by
    // mistake would be read to its end, token by token.
    struct stat status;
    if (fstat(fileno(file.get()), &status) == 0 && status.st_size > max_parameter_file_bytes) {
        errno = EFBIG;
        return -1;
    }
    {
        CLocaleScope c_locale;
        ValueReader in(file.get());
        read_keywords(in, params, path, unknown);
        file.reset();
    }
    for (const SettingOverride& setting : overrides)
        if (apply_setting(params, setting.keyword, setting.value) != SettingResult::applied)
            mexPrintf("The setting %s=%s cannot be used: skipped.\n", setting.keyword.c_str(),
                      setting.value.c_str());
    derive_values(params);
    return 0;
}

SettingResult apply_setting(Parameters& params, const std::string& keyword, const std::string& values) {
    const Keyword* entry = find_keyword(keyword);
    if (!entry) return SettingResult::unknown_keyword;
    // fmemopen refuses an empty buffer; a lone blank reads as no values.
    std::string text = values.empty() ? std::string(" ") : values;
    std::unique_ptr<std::FILE, FileCloser> file(fmemopen(text.data(), text.size(), "rb"));
    if (!file) return SettingResult::bad_values;
    CLocaleScope c_locale;
    ValueReader in(file.get());
    in.keep_quiet();
    in.start_keyword(entry->name);
    entry->read(in, params);
    if (in.failures() > 0) return SettingResult::bad_values;
    Token rest;
    return in.read_token(rest) ? SettingResult::bad_values : SettingResult::applied;
}

bool parse_setting(const std::string& text, SettingOverride& setting) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    setting.keyword = text.substr(0, equals);
    setting.value = text.substr(equals + 1);
    return true;
}

std::vector<std::string_view> keyword_names() {
    std::vector<std::string_view> names;
    for (const Keyword& keyword : keywords) names.push_back(keyword.name);
    return names;
}

// The command's arguments into a RunOptions.
#include "app/command/command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/run.h"
#include "params/settings.h"

namespace {

// Starts from a fresh CommandLine, so the path and options gathered before the error are dropped
// with it.
CommandLine usage_error(const std::string& error) {
    CommandLine line;
    line.action = CommandAction::usage_error;
    line.error = error;
    return line;
}

// Empty when the text is a setting the reader accepts; else why not.
std::string setting_error(const std::string& text, SettingOverride& setting) {
    if (!parse_setting(text, setting)) return "--set expects keyword=value, not '" + text + "'";
    // The setting is tried on throwaway defaults only to learn whether its keyword and values are
    // accepted; the caller keeps the setting itself, not this scratch.
    Parameters scratch;
    set_default_parameters(scratch);
    switch (apply_setting(scratch, setting.keyword, setting.value)) {
    case SettingResult::applied:
        return "";
    case SettingResult::unknown_keyword:
        return "--set " + text + ": unknown keyword '" + setting.keyword + "'; the closest keyword is '" +
               std::string(closest_keyword(setting.keyword)) + "'";
    case SettingResult::bad_values:
        break;
    }
    return "--set " + text + ": the values do not suit '" + setting.keyword +
           "' (see dorvane --help-keywords for what it takes)";
}

constexpr int max_threads = 256;

// N of --threads N: a whole number from 1 to max_threads.
bool read_thread_count(const std::string& text, int& threads) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it can't use, so "8x" leaves end at the x and is
    // refused. A number too big for long comes back as the largest or smallest long and fails the
    // range test. On false, threads keeps its value.
    if (text.empty() || *end != '\0' || value < 1 || value > max_threads) return false;
    threads = static_cast<int>(value);
    return true;
}

}  // namespace

CommandLine parse_command_line(int argc, char* argv[]) {
    CommandLine line;
    bool have_path = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" is too short to be an option and counts as the parameter file, as does
        // anything that follows "--".
        const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!is_option) {
            if (have_path) return usage_error("one parameter file only: '" + argument + "' is a second one");
            line.parameter_path = argument;
            have_path = true;
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            // Returns at once, so later arguments go unread and a missing parameter file is no
            // error here.
            line.action = CommandAction::help;
            return line;
        } else if (argument == "--help-keywords") {
            line.action = CommandAction::help_keywords;
            return line;
        } else if (argument == "--version") {
            line.action = CommandAction::version;
            return line;
        } else if (argument == "--check") {
            line.options.check_only = true;
        } else if (argument == "-q" || argument == "--quiet") {
            line.options.quiet = true;
        } else if (argument == "--set" || argument.rfind("--set=", 0) == 0) {
            std::string text;
            if (argument == "--set") {
                if (i + 1 >= argc) return usage_error("--set needs keyword=value");
                // The increment consumes the value, whatever it looks like, so the loop doesn't
                // read it again as an argument.
                text = argv[++i];
            } else {
                text = argument.substr(std::strlen("--set="));
            }
            SettingOverride setting;
            const std::string error = setting_error(text, setting);
            if (!error.empty()) return usage_error(error);
            line.options.overrides.push_back(setting);
        } else if (argument == "--threads" || argument.rfind("--threads=", 0) == 0) {
            std::string text;
            if (argument == "--threads") {
                if (i + 1 >= argc) return usage_error("--threads needs a number");
                text = argv[++i];
            } else {
                text = argument.substr(std::strlen("--threads="));
            }
            if (!read_thread_count(text, line.options.threads))
                return usage_error("--threads takes a whole number from 1 to " + std::to_string(max_threads) +
                                   ", not '" + text + "'");
        } else {
            return usage_error("unknown option '" + argument + "'");
        }
    }
    // The one usage error with an empty text: nothing was wrong with an argument, the file name is
    // simply absent.
    if (!have_path) return usage_error("");
    // A value the run would refuse, refused before any work, as the host call does.
    Parameters scratch;
    set_default_parameters(scratch);
    // Each override passed setting_error on its own, so the results are ignored here. They are
    // applied together, in the order given, so that unusable_setting_value judges the values they
    // leave jointly.
    for (const SettingOverride& setting : line.options.overrides) apply_setting(scratch, setting.keyword, setting.value);
    const std::string unusable = unusable_setting_value(scratch);
    if (!unusable.empty()) return usage_error("--set: " + unusable);
    return line;
}

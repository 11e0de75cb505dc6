// Settings given beside the parameter file (the command's --set
// keyword=value, the host's name-value pairs) and what the reader knows
// about its keywords.
//
// An override is read by exactly the code that reads the keyword in a file,
// so it meets the same conversions and the same post-processing; it is
// stricter only in that every value must convert and nothing may be left
// over, since there is no next line to recover on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "params/parameters.h"

// The host warning that names an unknown keyword of the file, its line and
// the closest keyword.
constexpr const char* unknown_keyword_warning_id = "dorvane:unknownKeyword";

// One setting given outside the parameter file (--set keyword=value, or a
// name-value pair of the host call): the keyword and the text of its values,
// as they would stand in the file.
struct SettingOverride {
    std::string keyword;  // e.g. "greylevel"
    std::string value;    // the value tokens, separated by white space
};

enum class SettingResult {
    applied,
    unknown_keyword,  // nothing changed
    bad_values,       // a value did not convert, was refused, is missing, or text is left over
};

// Reads `values` for `keyword` into params, as the file would. Derived
// values are not made here: read_parameters makes them after its overrides.
// On bad_values the fields read before the failure keep what was read.
SettingResult apply_setting(Parameters& params, const std::string& keyword, const std::string& values);

// "keyword=value ..." into a SettingOverride; false when there is no '=' or no keyword.
bool parse_setting(const std::string& text, SettingOverride& setting);

// A token of the file that is no keyword: its line (0 when not known) and
// the keyword it most likely meant.
struct UnknownKeyword {
    long line = 0;
    std::string word;
    std::string closest;
};

// The parameter file, then the overrides in order, then the derived values
// (so an overridden input-image still names the derived output prefix).
// Overrides are expected to have been checked with apply_setting; one that
// fails here is skipped with a console line. Returns as read_parameters.
// Every unknown keyword is also added to *unknown when it is given.
int read_parameters(const char* path, Parameters& params, const std::vector<SettingOverride>& overrides,
                    std::vector<UnknownKeyword>* unknown = nullptr);

// Every keyword of the file, in the reader's order.
std::vector<std::string_view> keyword_names();

// The keyword nearest to `word` (fewest single-character edits, letter case
// ignored; the earlier keyword on a tie).
std::string_view closest_keyword(std::string_view word);

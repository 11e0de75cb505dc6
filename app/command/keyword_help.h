// The keywords of the parameter file with their values, for --help-keywords.
#pragma once

#include <string_view>
#include <vector>

struct KeywordHelp {
    std::string_view keyword;
    std::string_view values;
};

// In the reader's order; a test holds it to the reader's own list.
const std::vector<KeywordHelp>& keyword_help();

// A keyword the reader takes and the run never uses: its values say "stored
// only", "echoed only" or "no effect".
bool keyword_is_inert(const KeywordHelp& entry);

// The arrays of the standalone host: just enough of a host's values for the
// entry's arguments and results to be made and read without a host (the
// tests call mexFunction in-process with them).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct mxArray_tag {
    enum class Kind { text, real, logical, structure, cell };

    mxArray_tag() = default;
    // A string: one row of characters.
    mxArray_tag(std::string characters) : text(std::move(characters)), cols(text.size()) {}  // NOLINT: a string converts

    // A real double matrix, its elements column by column.
    static mxArray_tag real(size_t rows, size_t cols, std::vector<double> values);
    static mxArray_tag logical(bool value);

    std::string text;
    Kind kind = Kind::text;
    size_t rows = 1;
    size_t cols = 0;
    size_t dimensions = 2;
    bool complex = false;
    std::vector<double> values;
    std::vector<std::pair<std::string, std::unique_ptr<mxArray_tag>>> fields;
    std::vector<std::unique_ptr<mxArray_tag>> cells;

    // The field of that name, or nullptr.
    const mxArray_tag* field(const std::string& name) const;
};

// Takes over an array the entry handed back in plhs.
inline std::unique_ptr<mxArray_tag> adopt_result(mxArray_tag* array) { return std::unique_ptr<mxArray_tag>(array); }

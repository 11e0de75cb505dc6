// The array calls of the host, over the standalone host's mxArray_tag.
#include "host/standalone/arrays.h"

#include <cstring>

#include "host/host.h"

// The sizes are stored as given, so values must hold rows * cols elements, column by column: in a
// 2 by 3 array, row 1 of column 2 (from 0) is values[1 + 2 * 2], the sixth.
mxArray_tag mxArray_tag::real(size_t rows, size_t cols, std::vector<double> values) {
    mxArray_tag array;
    array.kind = Kind::real;
    array.rows = rows;
    array.cols = cols;
    array.values = std::move(values);
    return array;
}

// Going through real puts the value where mxGetScalar looks for it; the changed kind then makes
// mxIsNumeric false.
mxArray_tag mxArray_tag::logical(bool value) {
    mxArray_tag array = real(1, 1, {value ? 1.0 : 0.0});
    array.kind = Kind::logical;
    return array;
}

// A field that was never set gives nullptr just as an unknown name does.
const mxArray_tag* mxArray_tag::field(const std::string& name) const {
    for (const auto& [field_name, value] : fields)
        if (field_name == name) return value.get();
    return nullptr;
}

extern "C" {

size_t mxGetN(const mxArray* array) { return array ? array->cols : 0; }
size_t mxGetM(const mxArray* array) { return array ? array->rows : 0; }
size_t mxGetNumberOfDimensions(const mxArray* array) { return array ? array->dimensions : 0; }
size_t mxGetNumberOfElements(const mxArray* array) { return array ? array->rows * array->cols : 0; }
bool mxIsChar(const mxArray* array) { return array && array->kind == mxArray_tag::Kind::text; }
bool mxIsNumeric(const mxArray* array) { return array && array->kind == mxArray_tag::Kind::real; }
bool mxIsLogical(const mxArray* array) { return array && array->kind == mxArray_tag::Kind::logical; }
bool mxIsDouble(const mxArray* array) { return mxIsNumeric(array); }
bool mxIsComplex(const mxArray* array) { return array && array->complex; }

// A string keeps its characters in text and leaves values empty, so it reads as 0.0 here.
double mxGetScalar(const mxArray* array) {
    return array && !array->values.empty() ? array->values.front() : 0.0;
}

double* mxGetPr(const mxArray* array) {
    // The host's own call gives a writable pointer into a constant array.
    return array && !array->values.empty() ? const_cast<double*>(array->values.data()) : nullptr;
}

int mxGetString(const mxArray* array, char* buf, size_t length) {
    if (!mxIsChar(array) || !buf || length == 0) return 1;
    // One place is kept for the NUL: "abcdef" with length 4 copies "abc" and returns 1, while
    // "abc" fits and returns 0.
    size_t n = array->text.size() < length - 1 ? array->text.size() : length - 1;
    std::memcpy(buf, array->text.data(), n);
    buf[n] = '\0';
    return n == array->text.size() ? 0 : 1;
}

mxArray* mxCreateDoubleMatrix(size_t rows, size_t cols, mxComplexity) {
    return new mxArray_tag(mxArray_tag::real(rows, cols, std::vector<double>(rows * cols, 0.0)));
}

mxArray* mxCreateString(const char* text) { return new mxArray_tag(std::string(text)); }

mxArray* mxCreateCellMatrix(size_t rows, size_t cols) {
    auto* array = new mxArray_tag;
    array->kind = mxArray_tag::Kind::cell;
    array->rows = rows;
    array->cols = cols;
    // Every cell starts as a null pointer until mxSetCell fills it.
    array->cells.resize(rows * cols);
    return array;
}

// The cell array owns value from here on and deletes what the slot held before; an index past the
// end throws std::out_of_range.
void mxSetCell(mxArray* cell, size_t index, mxArray* value) { cell->cells.at(index).reset(value); }

// The requested sizes are ignored: the result is one structure, 1 by 1, with its fields in the
// given order and still null.
mxArray* mxCreateStructMatrix(size_t, size_t, int field_count, const char** field_names) {
    auto* array = new mxArray_tag;
    array->kind = mxArray_tag::Kind::structure;
    array->cols = 1;
    for (int f = 0; f < field_count; ++f) array->fields.emplace_back(field_names[f], nullptr);
    return array;
}

void mxSetField(mxArray* structure, size_t, const char* field, mxArray* value) {
    for (auto& [name, slot] : structure->fields)
        if (name == field) {
            slot.reset(value);
            return;
        }
    // Ownership passes even when no field has that name, so the caller must not use value after
    // the call.
    delete value;
}

void mxDestroyArray(mxArray* array) { delete array; }

}  // extern "C"

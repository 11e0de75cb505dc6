// The results of a run as host values: the image as a double matrix of grey
// levels, the info struct of errors, settings and file names.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/host_call.h"

namespace {

// Makes a new 1 x 1 double; whoever receives it must hand it on to a struct or to the host.
mxArray* number(double value) {
    mxArray* array = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(array) = value;
    return array;
}

// The host's matrices are stored column by column.
mxArray* image_matrix(const RunResult& result, const std::vector<int32_t>& cells_by_row) {
    // A negative size would turn into a huge size_t, so it counts as 0 and gives an empty matrix.
    const size_t rows = static_cast<size_t>(result.rows > 0 ? result.rows : 0);
    const size_t cols = static_cast<size_t>(result.cols > 0 ? result.cols : 0);
    mxArray* array = mxCreateDoubleMatrix(rows, cols, mxREAL);
    // cells_by_row must hold rows * cols values, row after row. In a 2 x 3 image the cell (1, 0)
    // is read from index 3 and written to index 1.
    double* cells = mxGetPr(array);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) cells[j * rows + i] = cells_by_row[i * cols + j];
    return array;
}

// One row per line of the error history: sweep, max, weighted and total error.
mxArray* error_matrix(const std::vector<ErrorCheck>& errors) {
    // Each kind of value fills a column of n cells. With n = 3 the second check (k = 1) lands in
    // cells 1, 4, 7 and 10; without checks the result is 0 x 4.
    const size_t n = errors.size();
    mxArray* array = mxCreateDoubleMatrix(n, 4, mxREAL);
    double* cells = mxGetPr(array);
    for (size_t k = 0; k < n; ++k) {
        cells[k] = errors[k].sweep_number;
        cells[n + k] = errors[k].max_error;
        cells[2 * n + k] = errors[k].weighted_error;
        cells[3 * n + k] = errors[k].total_error;
    }
    return array;
}

// The cell array takes over the strings it is given, without a copy. No texts give a 0 x 1 cell
// array, which the host code can still loop over.
mxArray* text_column(const std::vector<std::string>& texts) {
    mxArray* array = mxCreateCellMatrix(texts.size(), 1);
    for (size_t k = 0; k < texts.size(); ++k) mxSetCell(array, k, mxCreateString(texts[k].c_str()));
    return array;
}

// A name and the value to be stored under it. The name is not copied, so it must live until
// structure() has run; the literals used here do.
struct Field {
    const char* name;
    mxArray* value;
};

// Names and values come from the same list, so every mxSetField finds its field, and the list's
// order is the order the host shows. The struct takes over the values without a copy, so a value
// must not be put into two fields or freed afterwards.
mxArray* structure(const std::vector<Field>& fields) {
    std::vector<const char*> names;
    for (const Field& field : fields) names.push_back(field.name);
    mxArray* array = mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data());
    for (const Field& field : fields) mxSetField(array, 0, field.name, field.value);
    return array;
}

// The settings a user sets, by the names of the record's fields (the
// keywords hold '-', which a field name cannot).
mxArray* settings_struct(const Parameters& p, int threads, const std::string& threads_reason) {
    std::vector<std::string> textures;
    // Bounded by the table's size as well as by the count, so a count above max_textures cannot
    // read past the table.
    for (int k = 0; k < p.texture_count && k < max_textures; ++k) textures.push_back(p.texture_image[k]);
    // Whole numbers become doubles like the rest. The last two fields come from the run's result
    // and not from the parameter record. A field added here reaches info.settings with no other
    // change.
    return structure({
        {"input_image", mxCreateString(p.input_image.c_str())},
        {"filter_file", mxCreateString(p.filter_file.c_str())},
        {"output_prefix", mxCreateString(p.output_prefix.c_str())},
        {"input_textures", text_column(textures)},
        {"greylevel", number(p.greylevel)},
        {"seed", number(p.seed)},
        {"syn_rows", number(p.syn_rows)},
        {"syn_cols", number(p.syn_cols)},
        {"init_image", mxCreateString(p.init_image.c_str())},
        {"init_grey", number(p.init_grey)},
        {"max_sweeps", number(p.max_sweeps)},
        {"check_every", number(p.check_every)},
        {"error_stop", number(p.error_stop)},
        {"precool", number(p.precool)},
        {"start_temp", number(p.start_temp)},
        {"start_cooling", number(p.start_cooling)},
        {"start_low_temp", number(p.start_low_temp)},
        {"start_power", number(p.start_power)},
        {"visit_order", number(p.visit_order)},
        {"power_growth", number(p.power_growth)},
        {"max_power", number(p.max_power)},
        {"seq_count", number(p.seq_count)},
        {"seq_start", number(p.seq_start)},
        {"save_every", number(p.save_every)},
        {"hist_report", number(p.hist_report)},
        {"hist_form", number(p.hist_form)},
        {"mask_file", mxCreateString(p.mask_file.c_str())},
        {"mask_init_file", mxCreateString(p.mask_init_file.c_str())},
        {"mask_divisor", number(p.mask_divisor)},
        {"threads", number(threads)},
        {"threads_reason", mxCreateString(threads_reason.c_str())},
    });
}

// One element per stage of a multiscale run: its name, size, grey levels,
// sweeps, lines of info.errors and result file.
mxArray* stages_struct(const std::vector<StageSummary>& stages) {
    // The 7 below must equal the number of these names, and the loop sets each of them by the same
    // spelling; a new field needs all three places changed.
    const char* names[] = {"name", "rows", "cols", "greylevel", "sweeps", "checks", "file"};
    // A 1 x N struct array, so the host code reaches stage k as info.stages(k), counted from 1.
    mxArray* array = mxCreateStructMatrix(1, stages.size(), 7, names);
    for (size_t k = 0; k < stages.size(); ++k) {
        const StageSummary& stage = stages[k];
        mxSetField(array, k, "name", mxCreateString(stage.name.c_str()));
        mxSetField(array, k, "rows", number(stage.rows));
        mxSetField(array, k, "cols", number(stage.cols));
        mxSetField(array, k, "greylevel", number(stage.greylevel));
        mxSetField(array, k, "sweeps", number(stage.sweeps));
        mxSetField(array, k, "checks", number(static_cast<double>(stage.checks)));
        mxSetField(array, k, "file", mxCreateString(stage.result_file.c_str()));
    }
    return array;
}

}  // namespace

// Builds just what was asked for: without outputs plhs stays untouched, and the info struct, with
// its second image, is made only for a second output. read_host_call refuses more than two
// outputs, so no requested place stays empty.
void return_results(int nlhs, mxArray* plhs[], const RunResult& result) {
    if (nlhs >= 1) plhs[0] = image_matrix(result, result.grey_levels);
    if (nlhs >= 2) plhs[1] = info_struct(result);
}

// Gathers the parts of the result as new host values and joins them at the end; the RunResult
// itself is only read. The view goes through image_matrix with the same rows and cols as the
// returned image, so it must hold as many values.
mxArray* info_struct(const RunResult& result) {
    {
        std::vector<Field> fields = {
            {"errors", error_matrix(result.errors)},
            {"view", image_matrix(result, result.view)},
            {"settings", settings_struct(result.settings, result.threads, result.threads_reason)},
            {"files", text_column(result.output_files)},
        };
        // The field exists only when the run had stages, so host code should test for it with
        // isfield. It has to be added before structure() is called, which fixes the set of names.
        if (!result.stages.empty()) fields.push_back({"stages", stages_struct(result.stages)});
        return structure(fields);
    }
}

// With contrast-stretch the grey levels stand for equal parts of the
// observed texture's percentile range, not of 0 ... 255, so the sequence
// image written with the usual scale shows a stretched texture. Its view
// copy shows the grey values the observed texture has.
#include <cerrno>

#include "driver/run_steps.h"
#include "image/png_file.h"

void write_view_image(RunRecords& run, int image_index) {
    write_view_image(run, output_name(run.params, view_image_format, image_index));
}

void write_result_png(RunRecords& run) {
    const std::string name = output_name(run.params, "%s.png");
    const bool stretched = run.params.contrast_stretch != 0;
    const Image shown_image = stretched ? view_image(run.synthesized, run.observed_range, run.params.greylevel)
                                        : run.synthesized;
    const int32_t scale = stretched ? 1 : image_scale(run.params);
    if (write_png(name.c_str(), scale, shown_image.rows, shown_image.cols, shown_image.data) != 0)
        refuse_failed_write(name, errno);
    note_output_file(run, name);
}

void write_view_image(RunRecords& run, const std::string& name) {
    const Image view = view_image(run.synthesized, run.observed_range, run.params.greylevel);
    write_output_image(run, view, 1, name);
}

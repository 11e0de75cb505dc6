// With contrast-stretch the grey levels stand for equal parts of the
// observed texture's percentile range, not of 0 ... 255, so the sequence
// image written with the usual scale shows a stretched texture. Its view
// copy shows the grey values the observed texture has.
#include "driver/run_steps.h"

void write_view_image(RunRecords& run, int image_index) {
    write_view_image(run, output_name(run.params, view_image_format, image_index));
}

void write_view_image(RunRecords& run, const std::string& name) {
    const Image view = view_image(run.synthesized, run.observed_range, run.params.greylevel);
    write_output_image(run, view, 1, name);
}

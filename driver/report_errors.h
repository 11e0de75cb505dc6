// The error report and the potential update of an error check.
#pragma once

#include "filters/filter.h"
#include "params/parameters.h"

// Measure every used filter's error, update its lambda by learn_rate, print
// the report and, with hist_report, write the histogram report file. Returns
// the total error; max_error and weighted_error receive the other two.
float report_errors(int sweep_number, const char* report_path, FilterBank& bank, const Parameters& params,
                    float learn_rate, float& max_error, float& weighted_error);

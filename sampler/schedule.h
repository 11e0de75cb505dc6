// The annealing schedule of one image of the sequence: the temperature and
// the exponent of the energies of its next sweep, and how each sweep steps
// them. The image loop owns it; the settings it starts from stay as read.
//
// An image starts from
//   power := start_power, temp := start_temp, cooling := start_cooling,
//   low_temp := start_low_temp (power_growth and max_power as set),
// then precool steps temp := max(temp / cooling, low_temp). After a sweep:
//   temp  := max(temp / cooling, low_temp); a change count of 0 becomes 1
//            while temp is still at or above low_temp;
//   power := min(power x power_growth, max_power).
#pragma once

#include "params/parameters.h"

struct AnnealingSchedule {
    float temp = 0;
    float cooling = 0;
    float low_temp = 0;      // the floor of temp
    float power = 0;
    float power_growth = 0;
    float max_power = 0;     // the cap of power
};

// The schedule of a new image, its pre-cooling done.
AnnealingSchedule starting_schedule(const Parameters& settings);

// The step after a sweep of changes changes; returns the change count the
// stop rule sees.
int step_schedule(AnnealingSchedule& schedule, int changes);

/*
 * Copies the settings into a schedule that step_schedule then changes in place; pre-cooling lowers
 * the temperature but leaves the power alone.
 */
#include "sampler/schedule.h"

AnnealingSchedule starting_schedule(const Parameters& settings) {
    AnnealingSchedule schedule;
    schedule.power = settings.start_power;
    schedule.cooling = settings.start_cooling;
    schedule.low_temp = settings.start_low_temp;
    schedule.temp = settings.start_temp;
    schedule.power_growth = settings.power_growth;
    schedule.max_power = settings.max_power;
    // With precool at 0 the start temperature is not raised to low_temp here.
    for (int step = 0; step < settings.precool; ++step) {
        schedule.temp = schedule.temp / schedule.cooling;
        if (schedule.temp < schedule.low_temp) schedule.temp = schedule.low_temp;
    }
    return schedule;
}

int step_schedule(AnnealingSchedule& schedule, int changes) {
    schedule.temp = schedule.temp / schedule.cooling;
    // A clamped step passes 0 changes through: with cooling 2 and low_temp 0.3, temp 0.5 becomes
    // 0.25, then 0.3.
    if (schedule.low_temp > schedule.temp)
        schedule.temp = schedule.low_temp;
    else if (changes == 0)
        changes = 1;
    schedule.power = schedule.power * schedule.power_growth;
    if (schedule.power > schedule.max_power) schedule.power = schedule.max_power;
    return changes;
}

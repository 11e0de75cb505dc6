// How many CPUs this process may really run on, and what says so.
//
// Three limits meet: the CPUs the machine has online, the process's
// affinity mask (taskset, a batch system's CPU binding, a cpuset cgroup)
// and the CPU quota of its cgroup (a container's or a Slurm task's share of
// time, cgroup v2 cpu.max or v1 cpu.cfs_quota_us / cpu.cfs_period_us, on
// the process's cgroup and every cgroup above it). The fewest wins.
//
// A quota counts in whole CPUs, rounded down: the sweep's threads hand
// work to each other at every update, and a group that spends its quota
// before the period ends is stopped whole until the next one, so a thread
// more than the quota's whole CPUs turns every hand-over into a wait of
// milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class CpuLimit {
    machine,       // the CPUs online
    affinity,      // the affinity mask allows fewer
    cgroup_quota,  // the cgroup's CPU quota allows fewer
};

struct UsableCpus {
    int32_t count = 1;     // at least 1
    CpuLimit limit = CpuLimit::machine;
    double quota = 0.0;    // the quota in CPUs (quota / period) when limit is cgroup_quota
};

// The CPUs of this process now.
UsableCpus usable_cpus();

// The same, from the files under root ("" for the real system: root +
// "/proc/self/cgroup", root + "/proc/self/mountinfo" and the cgroup files
// below the mount points they name), with the online and affinity counts
// given.
UsableCpus usable_cpus_from(const std::string& root, int32_t online, int32_t affinity);

// The quota in CPUs of a cgroup v2 cpu.max ("200000 100000" -> 2); none for
// "max ...", and for text that is not a quota and a period.
std::optional<double> cgroup2_quota(const std::string& cpu_max);

// The quota in CPUs of cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us;
// none for a quota of -1 and for text that is not a number.
std::optional<double> cgroup1_quota(const std::string& quota_us, const std::string& period_us);

// How many threads a run takes and why.
struct ThreadChoice {
    int32_t threads = 1;
    std::string reason;  // "4 CPUs usable", "asked", "8 asked, 2 CPUs usable", ...
};

// The threads of a run: asked (0: not asked) or the usable CPUs, at most
// max_default_threads; an asked count above the usable CPUs takes the usable
// CPUs, since threads that share a CPU cost a switch at every hand-over.
constexpr int32_t max_default_threads = 8;
ThreadChoice choose_threads(int32_t asked, const UsableCpus& cpus);

// "4 threads: 4 CPUs usable", "1 thread: asked".
std::string thread_choice_text(const ThreadChoice& choice);

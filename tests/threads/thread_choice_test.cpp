// The CPUs a run may use, read from cgroup files laid out as the kernel
// lays them out, the threads chosen from them, and the threads an
// address-space limit leaves room for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "threads/address_space.h"
#include "threads/usable_cpus.h"

namespace {

// A root folder with /proc/self/cgroup, /proc/self/mountinfo and the given
// cgroup files under it.
struct CgroupTree {
    TempDir dir;

    // The folder is made first because writing a file does not create the folders above it. Both
    // files sit at the paths cgroup_quota reads once root() is put in front of them.
    CgroupTree(const std::string& self_cgroup, const std::string& mountinfo) {
        std::filesystem::create_directories(dir.path() / "proc/self");
        write_file(dir.file("proc/self/cgroup"), self_cgroup);
        write_file(dir.file("proc/self/mountinfo"), mountinfo);
    }
    // path is relative, with no leading slash: joined to dir.path(), an absolute path would
    // replace it and the file would land outside the tree.
    void put(const std::string& path, const std::string& text) const {
        const std::filesystem::path file = dir.path() / path;
        std::filesystem::create_directories(file.parent_path());
        write_file(file.string(), text);
    }
    std::string root() const { return dir.path().string(); }
};

// cgroup_mount takes the fourth and fifth fields as the root and the mount point, and looks for
// the type just after the lone dash. The ext4 line is passed over, and the second line gives the
// root / at /sys/fs/cgroup.
const char* const v2_mountinfo =
    "24 1 0:22 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 24 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";

// The memory line has the type cgroup too, but its options lack cpu, so the search must go on to
// the cpu,cpuacct line.
const char* const v1_mountinfo =
    "24 1 0:22 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "33 25 0:28 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
    "34 25 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:10 - cgroup cgroup rw,cpu,cpuacct\n";

}  // namespace

// The machine and the mask both allow 8 CPUs, so a quota shows only where it is below 8. 150000 /
// 100000 is 1.5 and rounds down to 1, while 50000 / 100000 is 0.5 and is raised to 1. A text that
// does not parse must leave the machine's count, not 0 or 1.
TEST(UsableCpus, TheCgroupV2QuotaCountsInWholeCpusAndMalformedFilesAreIgnored) {
    struct Case {
        const char* cpu_max;
        int32_t count;
        CpuLimit limit;
    };
    const std::vector<Case> cases = {
        {"max 100000\n", 8, CpuLimit::machine},
        {"200000 100000\n", 2, CpuLimit::cgroup_quota},
        {"50000 100000\n", 1, CpuLimit::cgroup_quota},
        {"150000 100000\n", 1, CpuLimit::cgroup_quota},
        {"1600000 100000\n", 8, CpuLimit::machine},  // more than the machine has: the machine's count
        {"", 8, CpuLimit::machine},
        {"200000\n", 8, CpuLimit::machine},
        {"200000 100000 7\n", 8, CpuLimit::machine},
        {"0 100000\n", 8, CpuLimit::machine},
        {"-200000 100000\n", 8, CpuLimit::machine},
        {"200000 0\n", 8, CpuLimit::machine},
        {"2e5 100000\n", 8, CpuLimit::machine},
        {"max\n", 8, CpuLimit::machine},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps an earlier cpu.max from being read again. The folders
        // above job.scope are searched as well, but hold no file and so add no quota.
        CgroupTree tree("0::/user.slice/job.scope\n", v2_mountinfo);
        tree.put("sys/fs/cgroup/user.slice/job.scope/cpu.max", c.cpu_max);
        const UsableCpus cpus = usable_cpus_from(tree.root(), 8, 8);
        EXPECT_EQ(cpus.count, c.count) << "cpu.max '" << c.cpu_max << "'";
        EXPECT_EQ(cpus.limit, c.limit) << "cpu.max '" << c.cpu_max << "'";
    }
}

// The process's own cgroup has no quota, its parent allows 3 CPUs and the mount point 5. The
// result must be 3, so the walk can stop neither at the first folder nor at the first quota found.
TEST(UsableCpus, TheLeastQuotaOnTheWayUpAndTheAffinityMaskBothLimit) {
    CgroupTree tree("0::/outer/inner\n", v2_mountinfo);
    tree.put("sys/fs/cgroup/outer/inner/cpu.max", "max 100000\n");
    tree.put("sys/fs/cgroup/outer/cpu.max", "300000 100000\n");
    tree.put("sys/fs/cgroup/cpu.max", "500000 100000\n");
    UsableCpus cpus = usable_cpus_from(tree.root(), 16, 16);
    EXPECT_EQ(cpus.count, 3);
    EXPECT_EQ(cpus.limit, CpuLimit::cgroup_quota);
    EXPECT_EQ(thread_choice_text(choose_threads(0, cpus)), "3 threads: the cgroup's CPU quota allows 3 CPUs");

    // The mask allows fewer than the quota.
    cpus = usable_cpus_from(tree.root(), 16, 2);
    EXPECT_EQ(cpus.count, 2);
    EXPECT_EQ(cpus.limit, CpuLimit::affinity);

    // No cgroup files at all: the mask alone.
    cpus = usable_cpus_from((tree.dir.path() / "nothing").string(), 16, 1);
    EXPECT_EQ(thread_choice_text(choose_threads(0, cpus)), "1 thread: the affinity mask allows 1 CPU");
}

// The mount shows only the part of the hierarchy below /docker/abc. That prefix is cut from the
// process's path, so /docker/abc/task is looked up as /task below the mount point. The \040 in the
// mount point stands for a blank (4 * 8 = 32), which is why the files are put under "cpu quota".
TEST(UsableCpus, CgroupV1QuotaOfTheCpuControllerBelowItsMountRoot) {
    // A container's view: the cgroup path starts with the mount's root.
    const std::string mountinfo =
        "24 1 0:22 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "34 25 0:29 /docker/abc /sys/fs/cgroup/cpu\\040quota rw,relatime - cgroup cgroup rw,cpuacct,cpu\n";
    // The memory line comes first and must be skipped. On the next line cpu is second in the list,
    // after cpuacct, so controllers have to be compared as whole names.
    CgroupTree tree("5:memory:/docker/abc\n3:cpuacct,cpu:/docker/abc/task\n", mountinfo);
    tree.put("sys/fs/cgroup/cpu quota/task/cpu.cfs_quota_us", "250000\n");
    tree.put("sys/fs/cgroup/cpu quota/task/cpu.cfs_period_us", "100000\n");
    UsableCpus cpus = usable_cpus_from(tree.root(), 8, 8);
    // 250000 / 100000 is 2.5: the count is rounded down to 2, while quota keeps the fraction for
    // the text.
    EXPECT_EQ(cpus.count, 2);
    EXPECT_DOUBLE_EQ(cpus.quota, 2.5);
    EXPECT_EQ(thread_choice_text(choose_threads(0, cpus)), "2 threads: the cgroup's CPU quota allows 2.5 CPUs");

    // -1: no quota.
    CgroupTree unlimited("4:cpu,cpuacct:/\n", v1_mountinfo);
    unlimited.put("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    unlimited.put("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(usable_cpus_from(unlimited.root(), 4, 4).limit, CpuLimit::machine);

    EXPECT_EQ(cgroup1_quota("50000", "100000"), 0.5);
    EXPECT_FALSE(cgroup1_quota("fifty", "100000"));
    EXPECT_FALSE(cgroup1_quota("50000", ""));
}

// The text holds both the number of threads and the reason, so one comparison checks the whole
// choice.
TEST(UsableCpus, ThreadsChosenFromTheCpusAndTheCountAsked) {
    struct Case {
        int32_t asked;
        UsableCpus cpus;
        const char* text;
    };
    // Asking for 12 of 15 CPUs gives 12, since the cap of 8 binds only when no count is asked.
    // Asking for more than is usable gives the usable count, and the text names both numbers.
    const std::vector<Case> cases = {
        {0, {4, CpuLimit::machine, 0.0}, "4 threads: 4 CPUs usable"},
        {0, {1, CpuLimit::machine, 0.0}, "1 thread: 1 CPU usable"},
        {0, {15, CpuLimit::machine, 0.0}, "8 threads: 15 CPUs usable, at most 8 unless asked"},
        {0, {1, CpuLimit::cgroup_quota, 0.5}, "1 thread: the cgroup's CPU quota allows 0.5 CPUs"},
        {3, {15, CpuLimit::machine, 0.0}, "3 threads: asked"},
        {12, {15, CpuLimit::machine, 0.0}, "12 threads: asked"},
        {8, {2, CpuLimit::affinity, 0.0}, "2 threads: 8 asked, the affinity mask allows 2 CPUs"},
        {4, {1, CpuLimit::cgroup_quota, 1.0}, "1 thread: 4 asked, the cgroup's CPU quota allows 1 CPU"},
    };
    for (const Case& c : cases) EXPECT_EQ(thread_choice_text(choose_threads(c.asked, c.cpus)), c.text);
}

// This reads the machine the test runs on, so only bounds that hold on every machine can be
// checked.
TEST(UsableCpus, ThisProcessHasAtLeastOneCpu) {
    const UsableCpus cpus = usable_cpus();
    EXPECT_GE(cpus.count, 1);
    const ThreadChoice choice = choose_threads(0, cpus);
    EXPECT_GE(choice.threads, 1);
    EXPECT_LE(choice.threads, max_default_threads);
}

TEST(AddressSpace, ThreadsBeyondTheFirstTakeWhatTheLimitLeaves) {
    constexpr int64_t mib = int64_t{1} << 20;
    // The cost of a worker is passed in rather than measured, so the expected counts do not shift
    // with the default stack size of the machine.
    const int64_t per_worker = 72 * mib;  // an 8 MiB stack and a 64 MiB arena
    struct Case {
        int64_t limit;
        int64_t used;
        int64_t run;
        int32_t wanted;
        int32_t threads;
    };
    // With 8192 MiB the room is 8056 MiB, enough for 111 workers, and the count is held to the 8
    // wanted. With 150 MiB the room is 14 MiB, less than one worker's 72. With 100 MiB the room is
    // negative and must still give one thread.
    const std::vector<Case> cases = {
        {-1, 20 * mib, 20 * mib, 8, 8},           // no limit
        {8192 * mib, 20 * mib, 20 * mib, 8, 8},   // room for all
        {390 * mib, 20 * mib, 20 * mib, 8, 4},    // ulimit -v 400000: 390 - 20 - 20 - 32 - 64 = 254 MiB, 3 workers
        {390 * mib, 20 * mib, 20 * mib, 2, 2},    // fewer wanted than fit
        {150 * mib, 20 * mib, 20 * mib, 8, 1},    // no room for a worker
        {100 * mib, 20 * mib, 200 * mib, 8, 1},   // not even for the run: one thread, the run fails as it would
        {390 * mib, 20 * mib, 20 * mib, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threads_in_address_space(c.limit, c.used, c.run, c.wanted, per_worker), c.threads)
            << "limit " << c.limit / mib << " MiB, wanted " << c.wanted;
}

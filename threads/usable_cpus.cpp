/*
 * Works out how many CPUs the process may use and how many threads to start on them. The count
 * begins with the online CPUs and is lowered first by the affinity mask, then by the least CPU
 * quota on the process's cgroup or a cgroup above it. The limit that lowered it last is kept with
 * the count, so that choose_threads can give the reason in words. A file that is absent or
 * malformed counts as no quota.
 */
#include "threads/usable_cpus.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

namespace {

// A file that cannot be opened gives empty text, which the parsers below turn into "no quota".
std::string file_text(const std::string& path) {
    std::ifstream file(path);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A whole decimal number and nothing else around it but white space.
std::optional<int64_t> whole_number(const std::string& text) {
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t' || *start == '\n') ++start;
    char* end = nullptr;
    // strtoll sets errno when a number is out of range but does not clear it on success, so an old
    // error would otherwise reject a good number.
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start || errno != 0) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    // Anything left over rejects the text: in "2e5" the number ends at the e, and the result is no
    // value rather than 2.
    if (*end != '\0') return std::nullopt;
    return value;
}

// Refusing a period of 0 avoids a division by zero, and refusing a quota of 0 or less covers the
// -1 that cgroup v1 writes for "no quota".
std::optional<double> quota_in_cpus(int64_t quota, int64_t period) {
    if (quota <= 0 || period <= 0) return std::nullopt;
    return static_cast<double>(quota) / static_cast<double>(period);
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// mountinfo writes a blank, a tab, a newline and a backslash as \ooo.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Three more characters must follow the backslash, and a first digit of at most 3 keeps
        // the value within a byte: \377 is 3 * 64 + 7 * 8 + 7 = 255. \134 gives 64 + 24 + 4 = 92,
        // the backslash itself.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A cgroup file system mounted: its root within the hierarchy and where it is.
struct CgroupMount {
    std::string root;
    std::string mount_point;
};

// The mount of the cgroup v2 hierarchy (v2 true), or of the v1 hierarchy
// that holds the cpu controller.
std::optional<CgroupMount> cgroup_mount(const std::string& mountinfo, bool v2) {
    std::istringstream lines(mountinfo);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> field = words(line);
        // The number of optional fields before the dash varies, so the type and the options are
        // counted from the dash: dash[1] is the type and dash[3] the options.
        const auto dash = std::find(field.begin(), field.end(), "-");
        // These checks keep field[4] and dash[3] within the line.
        if (field.size() < 5 || dash == field.end() || field.end() - dash < 4) continue;
        const std::string& type = dash[1];
        const std::vector<std::string> options = split(dash[3], ',');
        const bool wanted = v2 ? type == "cgroup2"
                               : type == "cgroup" && std::find(options.begin(), options.end(), "cpu") != options.end();
        if (wanted) return CgroupMount{unescaped(field[3]), unescaped(field[4])};
    }
    return std::nullopt;
}

// The process's cgroup path in the v2 hierarchy (v2 true) or in the v1
// hierarchy of the cpu controller.
std::optional<std::string> cgroup_path(const std::string& self_cgroup, bool v2) {
    std::istringstream lines(self_cgroup);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(':');
        // Only the first two colons separate fields. The path is everything after the second, so
        // it may hold colons of its own.
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::vector<std::string> list = split(controllers, ',');
        // The v2 line has the number 0 and an empty controller list, as in "0::/user.slice". A v1
        // line is known by cpu as a whole name in its list, so cpuacct alone does not match.
        const bool wanted = v2 ? line.compare(0, first, "0") == 0 && controllers.empty()
                               : std::find(list.begin(), list.end(), "cpu") != list.end();
        if (wanted) return line.substr(second + 1);
    }
    return std::nullopt;
}

// The folders of the process's cgroup and of every cgroup above it, up to
// the mount point.
std::vector<std::string> cgroup_folders(const std::string& root, const CgroupMount& mount, std::string path) {
    // With the mount root /docker/abc, the path /docker/abc/task becomes /task.
    if (mount.root != "/" && path.compare(0, mount.root.size(), mount.root) == 0) path.erase(0, mount.root.size());
    else if (mount.root != "/") path.clear();  // a cgroup outside the mounted part: only what is mounted counts
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::vector<std::string> folders;
    for (;;) {
        // The path /outer/inner gives the folders for /outer/inner, then /outer, then the mount
        // point itself, which is added even when the path is empty.
        folders.push_back(root + mount.mount_point + path);
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) break;
        path.erase(slash);
    }
    return folders;
}

// The least quota on the way from the process's cgroup to the top.
std::optional<double> cgroup_quota(const std::string& root) {
    const std::string self_cgroup = file_text(root + "/proc/self/cgroup");
    const std::string mountinfo = file_text(root + "/proc/self/mountinfo");
    std::optional<double> least;
    // Folders without a quota are passed over, so least stays empty unless at least one quota was
    // read.
    const auto take = [&](std::optional<double> quota) {
        if (quota && (!least || *quota < *least)) least = quota;
    };
    // Both hierarchies are searched, since a machine can have both mounted with the cpu controller
    // in either of them.
    for (const bool v2 : {true, false}) {
        const std::optional<CgroupMount> mount = cgroup_mount(mountinfo, v2);
        const std::optional<std::string> path = cgroup_path(self_cgroup, v2);
        if (!mount || !path) continue;
        for (const std::string& folder : cgroup_folders(root, *mount, *path)) {
            if (v2)
                take(cgroup2_quota(file_text(folder + "/cpu.max")));
            else
                take(cgroup1_quota(file_text(folder + "/cpu.cfs_quota_us"), file_text(folder + "/cpu.cfs_period_us")));
        }
    }
    return least;
}

int32_t online_cpus() {
#if defined(__linux__)
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online >= 1) return static_cast<int32_t>(std::min<long>(online, INT32_MAX));
#endif
    // hardware_concurrency returns 0 when the number is not known, hence the floor of 1.
    return static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
}

// The CPUs of the affinity mask (the online CPUs where it cannot be read).
int32_t affinity_cpus(int32_t online) {
#if defined(__linux__)
    // A mask large enough for the CPUs configured, however many.
    for (size_t cpus = 1024; cpus <= (size_t{1} << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        // The kernel answers EINVAL when the mask is smaller than its own. That is the one error
        // that leads to another try with a mask twice as large; any other ends the search with the
        // online count.
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return std::max(count, 1);
        if (errno != EINVAL) break;
    }
#endif
    return online;
}

std::string cpus_text(double cpus) {
    char text[64];
    // %g drops trailing zeros, so 3.0 reads "3 CPUs" and 2.5 reads "2.5 CPUs". Only exactly 1 is
    // singular.
    std::snprintf(text, sizeof text, "%g CPU%s", cpus, cpus == 1.0 ? "" : "s");
    return text;
}

std::string usable_text(const UsableCpus& cpus) {
    switch (cpus.limit) {
        case CpuLimit::affinity:
            return "the affinity mask allows " + cpus_text(cpus.count);
        case CpuLimit::cgroup_quota:
            // The text quotes the quota itself, not the count rounded from it, so one thread under
            // half a CPU is explained as 0.5 CPUs.
            return "the cgroup's CPU quota allows " + cpus_text(cpus.quota);
        case CpuLimit::machine:
            break;
    }
    return cpus_text(cpus.count) + " usable";
}

}  // namespace

std::optional<double> cgroup2_quota(const std::string& cpu_max) {
    const std::vector<std::string> field = words(cpu_max);
    // Exactly two fields are needed. In "max 100000" the first is not a number, so an unlimited
    // cgroup gives no value in the same way as a malformed file.
    if (field.size() != 2) return std::nullopt;
    const std::optional<int64_t> quota = whole_number(field[0]);
    const std::optional<int64_t> period = whole_number(field[1]);
    if (!quota || !period) return std::nullopt;
    return quota_in_cpus(*quota, *period);
}

std::optional<double> cgroup1_quota(const std::string& quota_us, const std::string& period_us) {
    const std::optional<int64_t> quota = whole_number(quota_us);
    const std::optional<int64_t> period = whole_number(period_us);
    if (!quota || !period) return std::nullopt;
    return quota_in_cpus(*quota, *period);
}

// Each limit replaces the one before only when it is strictly lower, so on a tie the earlier
// reason stays. With 8 CPUs online, a mask of 8 and a quota of 8, the limit remains the machine.
UsableCpus usable_cpus_from(const std::string& root, int32_t online, int32_t affinity) {
    UsableCpus cpus;
    cpus.count = std::max(online, 1);
    if (affinity >= 1 && affinity < cpus.count) {
        cpus.count = affinity;
        cpus.limit = CpuLimit::affinity;
    }
    if (const std::optional<double> quota = cgroup_quota(root)) {
        // Rounding down keeps the threads within the quota, except that a quota below one CPU
        // still gives one. The comparison is made in double, so a huge quota is never converted to
        // int32_t.
        const double whole = std::max(std::floor(*quota), 1.0);
        if (whole < cpus.count) {
            cpus.count = static_cast<int32_t>(whole);
            cpus.limit = CpuLimit::cgroup_quota;
            cpus.quota = *quota;
        }
    }
    return cpus;
}

UsableCpus usable_cpus() {
    const int32_t online = online_cpus();
    return usable_cpus_from("", online, affinity_cpus(online));
}

ThreadChoice choose_threads(int32_t asked, const UsableCpus& cpus) {
    // A count below 1 in a UsableCpus filled in by hand still yields one thread.
    const int32_t usable = std::max(cpus.count, 1);
    if (asked > 0) {
        // max_default_threads plays no part when a count is asked: 12 asked with 15 usable gives
        // 12.
        if (asked <= usable) return {asked, "asked"};
        return {usable, std::to_string(asked) + " asked, " + usable_text(cpus)};
    }
    if (usable > max_default_threads)
        return {max_default_threads, usable_text(cpus) + ", at most " + std::to_string(max_default_threads) +
                                         " unless asked"};
    return {usable, usable_text(cpus)};
}

std::string thread_choice_text(const ThreadChoice& choice) {
    return std::to_string(choice.threads) + (choice.threads == 1 ? " thread: " : " threads: ") + choice.reason;
}

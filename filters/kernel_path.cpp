// Where a filter list's kernel path leads.
//
// A path that exists as written keeps the meaning it always had (relative to
// the current folder); one that does not is looked for beside the list file,
// so that a bank's folder can be used from anywhere. An absolute path, or a
// list in the current folder, has no second place to look.
#include <filesystem>
#include <string>

#include "filters/bank_files.h"
#include "host/console_text.h"
#include "host/host.h"

namespace fs = std::filesystem;

namespace {
bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::path(path), ignored);
}
}  // namespace

std::string resolve_kernel_path(const char* list_path, const std::string& kernel_path) {
    if (exists(kernel_path)) return kernel_path;
    const fs::path written(kernel_path);
    const fs::path folder = fs::path(list_path).parent_path();
    if (written.is_absolute() || folder.empty()) return kernel_path;
    const std::string beside_list = (folder / written).string();
    if (exists(beside_list)) return beside_list;
    mexPrintf("Kernel file '%s' exists neither as written nor beside the filter list as '%s'.\n", shown(kernel_path).c_str(),
              shown(beside_list).c_str());
    return kernel_path;
}

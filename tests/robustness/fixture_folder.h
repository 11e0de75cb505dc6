// A folder of the robustness fixtures for one run of the command.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/command_runner.h"
#include "tests/support/test_support.h"

// The fixtures folder copied into a fresh temporary folder, where a run works
// with relative names and leaves its outputs.
class FixtureFolder {
public:
    FixtureFolder() {
        for (const auto& entry : std::filesystem::directory_iterator(source_path("tests/robustness/fixtures")))
            std::filesystem::copy(entry.path(), dir_.path() / entry.path().filename());
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    bool has(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }

    // The folder open to every user and its files readable by all, for a
    // command run as an ordinary user.
    void open_to_everyone() const {
        namespace fs = std::filesystem;
        fs::permissions(path(), fs::perms::all);
        for (const auto& entry : fs::directory_iterator(path()))
            if (entry.is_regular_file())
                fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
    }

    // Names in the folder that do not come from the fixtures (run outputs).
    std::vector<std::string> new_names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            std::string name = entry.path().filename().string();
            if (!std::filesystem::exists(std::filesystem::path(source_path("tests/robustness/fixtures")) / name))
                names.push_back(name);
        }
        return names;
    }

private:
    TempDir dir_;
};

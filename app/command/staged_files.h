// Files written together or not at all: each is written whole to a
// temporary file of an unpredictable name in its target's folder first, and
// only when every one is complete are they renamed into place. Should a
// rename fail, those already renamed are taken back (a file they replaced
// is written again as it was), so the targets are all new or all as before.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct StagedFile {
    std::filesystem::path target;
    std::string text;
};

// Empty on success; else the reason, and every target is as it was.
std::string write_all_or_none(const std::vector<StagedFile>& files);

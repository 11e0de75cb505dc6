// The golden run: every output file of a short synthesis, byte for byte.
//
// The expected files are what the system wrote when they were made (its
// sampler held to the literal reference by tests/sampler); a faster sampler
// or a refactoring must reproduce them exactly. To renew them after an
// intended change of the numbers, run this test with DORVANE_UPDATE_GOLDEN=1
// and say why in the commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "host/host.h"
#include "host/standalone/console.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Names relative to the output prefix, so the fixture's folder does not matter.
std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(GoldenRun, EveryOutputFileIsByteIdenticalToTheCommittedOne) {
    TempDir out;
    const fs::path source = DORVANE_SOURCE_DIR;
    const fs::path expected_folder = source / "tests/golden/expected";
    const std::string parameters = out.file("golden.txt");
    write_file(parameters, read_file((source / "tests/golden/golden.txt").string()) + "output-prefix " +
                               (out.path() / "run").string() + "\n");

    const fs::path previous = fs::current_path();
    fs::current_path(source);  // the parameter file names repository paths
    mxArray_tag argument{parameters};
    const mxArray* arguments[] = {&argument};
    {
        ConsoleCapture console;
        testing::internal::CaptureStdout();
        mexFunction(0, nullptr, 1, arguments);
        testing::internal::GetCapturedStdout();
    }
    fs::current_path(previous);
    fs::remove(parameters);

    if (std::getenv("DORVANE_UPDATE_GOLDEN")) {
        fs::remove_all(expected_folder);
        fs::copy(out.path(), expected_folder);
        GTEST_SKIP() << "golden files renewed in " << expected_folder;
    }

    const std::set<std::string> produced = files_in(out.path());
    EXPECT_EQ(produced, files_in(expected_folder));
    for (const std::string& name : produced)
        EXPECT_TRUE(read_file(out.file(name)) == read_file((expected_folder / name).string())) << name << " differs";
}

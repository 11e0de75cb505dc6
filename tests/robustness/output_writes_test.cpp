// Output files that cannot be written: every failure is reported with
// "Failed when writing file '%s'.\n" on standard error, the run goes on, and
// nothing cut short is ever left under an output name.
//
// A full disk is stood in for by a limit on the size of any file the process
// writes (RLIMIT_FSIZE): every write past it fails, as on a full disk. The
// tests run as any user, root included, so a vanished folder and an output
// name taken by a folder stand in for a folder that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/robustness/fixture_folder.h"

namespace {

const std::vector<std::string> run_images = {"out_obs.pgm", "out_syn_init.pgm", "out_quelmar_syn_0000.pgm",
                                             "out_quelmar_syn_0001.pgm", "out_quelmar_syn_seq_0.pgm"};

std::string failed(const std::string& name) { return "Failed when writing file '" + name + "'.\n"; }

void write_parameters(const FixtureFolder& folder, const std::string& extra = "") {
    write_file(folder.file("p.txt"), read_file(folder.file("base.txt")) + extra);
}

void expect_no_temporary_files(const FixtureFolder& folder) {
    for (const std::string& name : folder.new_names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Every line of an appended file is whole: the file ends with a line end.
void expect_whole_lines(const std::string& text) {
    if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n') << text;
    }
}

TEST(OutputWrites, AFullDiskLeavesNoImageCutShortAndEveryFailureIsReported) {
    FixtureFolder folder;
    write_parameters(folder);
    // An image written before stays whole: the new one never replaces it.
    const std::string earlier = "P5\n1 1\n255\n\x07";
    write_file(folder.file("out_obs.pgm"), earlier);

    // 100 bytes: no image (269 bytes) fits, the first error-history line does.
    CommandResult result = run_command(folder.path(), {"p.txt"}, 100);

    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Generated 1 / 1 images.\n"), std::string::npos);
    EXPECT_EQ(result.err, failed("out_obs.pgm") + failed("out_syn_init.pgm") +
                              failed("out_quelmar_syn_Histogram.dat") + failed("out_quelmar_syn_0000.pgm") +
                              failed("out_quelmar_syn_Histogram.dat") + failed("out_quelmar_syn_Err.dat") +
                              failed("out_quelmar_syn_0001.pgm") + failed("out_quelmar_syn_seq_0.pgm"));
    EXPECT_NE(result.out.find("Writing 'out_obs.pgm' .....  FAILED.\n"), std::string::npos);
    EXPECT_EQ(read_file(folder.file("out_obs.pgm")), earlier);
    for (size_t k = 1; k < run_images.size(); ++k) EXPECT_FALSE(folder.has(run_images[k])) << run_images[k];

    // The history keeps the line of sweep 0 and none of the line that failed.
    std::string history = read_file(folder.file("out_quelmar_syn_Err.dat"));
    EXPECT_EQ(history.rfind("0 with max_error = ", 0), 0u) << history;
    EXPECT_EQ(history.find("\n1 with"), std::string::npos) << history;
    expect_whole_lines(history);
    EXPECT_EQ(read_file(folder.file("out_quelmar_syn_Histogram.dat")), "");
    expect_no_temporary_files(folder);
}

TEST(OutputWrites, AFolderThatVanishedIsReportedForEveryFileAndTheRunGoesOn) {
    FixtureFolder folder;
    write_parameters(folder, "output-prefix gone/out\n");

    CommandResult result = run_command(folder.path(), {"p.txt"});

    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Generated 1 / 1 images.\n"), std::string::npos);
    for (const char* name :
         {"gone/out_obs.pgm", "gone/out_syn_init.pgm", "gone/out_quelmar_syn_Histogram.dat",
          "gone/out_quelmar_syn_Err.dat", "gone/out_quelmar_syn_0000.pgm", "gone/out_quelmar_syn_seq_0.pgm"})
        EXPECT_NE(result.err.find(failed(name)), std::string::npos) << name << "\n" << result.err;
    // A write that never began prints no "Writing" line.
    EXPECT_EQ(result.out.find("Writing 'gone/"), std::string::npos);
    EXPECT_FALSE(folder.has("gone"));
}

TEST(OutputWrites, AReadOnlyFolderKeepsWhatItHeldAndEveryFailureIsReported) {
    FixtureFolder folder;
    write_parameters(folder, "output-prefix ro/out\n");
    std::filesystem::create_directory(folder.file("ro"));
    const std::string earlier = "P5\n1 1\n255\n\x07";
    write_file(folder.file("ro/out_obs.pgm"), earlier);
    folder.open_to_everyone();
    std::filesystem::permissions(folder.file("ro"), std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::group_exec |
                                                       std::filesystem::perms::others_read |
                                                       std::filesystem::perms::others_exec);
    std::filesystem::permissions(folder.file("ro/out_obs.pgm"), std::filesystem::perms::all);

    CommandResult result = run_command(folder.path(), {"p.txt"}, -1, true);  // not as the super-user
    if (result.status == unprivileged_unavailable) GTEST_SKIP() << "the command cannot run as an ordinary user";

    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Generated 1 / 1 images.\n"), std::string::npos);
    for (const char* name : {"ro/out_obs.pgm", "ro/out_syn_init.pgm", "ro/out_quelmar_syn_Err.dat",
                             "ro/out_quelmar_syn_0000.pgm", "ro/out_quelmar_syn_seq_0.pgm"})
        EXPECT_NE(result.err.find(failed(name)), std::string::npos) << name << "\n" << result.err;
    EXPECT_EQ(read_file(folder.file("ro/out_obs.pgm")), earlier);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("ro")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out_obs.pgm"});
}

TEST(OutputWrites, AnOutputNameTakenByAFolderIsReportedAndTheFolderStays) {
    FixtureFolder folder;
    write_parameters(folder);
    std::filesystem::create_directory(folder.file("out_syn_init.pgm"));

    CommandResult result = run_command(folder.path(), {"p.txt"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, failed("out_syn_init.pgm"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("out_syn_init.pgm")));
    EXPECT_TRUE(folder.has("out_quelmar_syn_seq_0.pgm"));
    expect_no_temporary_files(folder);
}

TEST(OutputWrites, NamesOfTheFullLengthAreWritten) {
    // 229 characters of prefix: the longest names the run accepts, up to the
    // 255 characters of the histogram report; the images reach 251.
    FixtureFolder folder;
    const std::string prefix(229, 'p');
    write_parameters(folder, "output-prefix " + prefix + "\n");

    CommandResult result = run_command(folder.path(), {"p.txt"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* suffix : {"_obs.pgm", "_syn_init.pgm", "_quelmar_syn_0000.pgm", "_quelmar_syn_seq_0.pgm",
                               "_quelmar_syn_Err.dat", "_quelmar_syn_Histogram.dat"})
        EXPECT_TRUE(folder.has(prefix + suffix)) << suffix;
    expect_no_temporary_files(folder);
}

}  // namespace

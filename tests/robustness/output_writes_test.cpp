// Output files that cannot be written: a folder where no file can be
// created is refused before any work; a later failure is reported with
// "Failed when writing file '%s'.\n" on standard error and a console line
// with its reason, and ends the run (status 255); nothing cut short is ever
// left under an output name, and no output is written through a link.
//
// A full disk is stood in for by a limit on the size of any file the process
// writes (RLIMIT_FSIZE): every write past it fails, as on a full disk. The
// tests run as any user, root included, so a vanished folder and an output
// name taken by a folder stand in for a folder that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files.h"
#include "tests/robustness/fixture_folder.h"

namespace {

const std::vector<std::string> run_images = {"out_obs.pgm", "out_syn_init.pgm", "out_quelmar_syn_0000.pgm",
                                             "out_quelmar_syn_0001.pgm", "out_quelmar_syn_seq_0.pgm"};

// The write's own line, then the run's reason.
std::string failed(const std::string& name) {
    return "Failed when writing file '" + name + "'.\ndorvane: cannot write the output file " + name + "\n";
}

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

std::string stops(const std::string& name, const std::string& reason) {
    return "The run stops: the output file '" + name + "' could not be written (" + reason +
           "); make room on the disk or check the folder's permissions, then run again.\n";
}

TEST(OutputWrites, AFullDiskEndsTheRunAndLeavesNoImageCutShort) {
    FixtureFolder folder;
    write_parameters(folder);
    // An image written before stays whole: the new one never replaces it.
    const std::string earlier = "P5\n1 1\n255\n\x07";
    write_file(folder.file("out_obs.pgm"), earlier);

    // 100 bytes: no image (269 bytes) fits.
    CommandResult result = run_command(folder.path(), {"p.txt"}, 100);

    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, failed("out_obs.pgm"));
    EXPECT_NE(result.out.find("Writing 'out_obs.pgm' .....  FAILED.\n" + stops("out_obs.pgm", "File too large")),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("Generated"), std::string::npos);
    EXPECT_EQ(read_file(folder.file("out_obs.pgm")), earlier);
    for (size_t k = 1; k < run_images.size(); ++k) EXPECT_FALSE(folder.has(run_images[k])) << run_images[k];
    EXPECT_FALSE(folder.has("out.lock"));
    expect_no_temporary_files(folder);
}

TEST(OutputWrites, AHistoryLineThatDoesNotFitEndsTheRunAndTheFileKeepsWholeLines) {
    FixtureFolder folder;
    // Six checks without the report; the images (269 bytes) fit under 300
    // bytes, the history's fifth line does not.
    write_parameters(folder, "synthesize-para 3.0 1.005 5 1 0.0 0\noutput-para 1 0\n");

    CommandResult result = run_command(folder.path(), {"p.txt"}, 300);

    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, failed("out_quelmar_syn_Err.dat"));
    EXPECT_NE(result.out.find(stops("out_quelmar_syn_Err.dat", "File too large")), std::string::npos) << result.out;
    std::string history = read_file(folder.file("out_quelmar_syn_Err.dat"));
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 4) << history;
    expect_whole_lines(history);
    EXPECT_TRUE(folder.has("out_quelmar_syn_0003.pgm"));
    EXPECT_FALSE(folder.has("out_quelmar_syn_0004.pgm"));
    expect_no_temporary_files(folder);
}

// Before any work: a folder where no file can be created is refused, naming
// it and the system's reason.
TEST(OutputWrites, AFolderWhereNoFileCanBeCreatedIsRefusedBeforeAnyWork) {
    FixtureFolder folder;
    write_parameters(folder, "output-prefix gone/out\n");

    CommandResult result = run_command(folder.path(), {"p.txt"});

    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "dorvane: cannot create files in the output folder gone\n");
    EXPECT_NE(result.out.find("End of Parameters.\n\nCannot create the output files 'gone/out...' in the folder "
                              "'gone': No such file or directory; create the folder, make it writable or choose "
                              "another output-prefix.\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("Loading"), std::string::npos);
    EXPECT_FALSE(folder.has("gone"));
}

TEST(OutputWrites, AReadOnlyFolderIsRefusedAndKeepsWhatItHeld) {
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

    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.out.find("Cannot create the output files 'ro/out...' in the folder 'ro': Permission denied; "),
              std::string::npos)
        << result.out;
    EXPECT_EQ(read_file(folder.file("ro/out_obs.pgm")), earlier);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("ro")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out_obs.pgm"});
}

TEST(OutputWrites, AnOutputNameTakenByAFolderEndsTheRunAndTheFolderStays) {
    FixtureFolder folder;
    write_parameters(folder);
    std::filesystem::create_directory(folder.file("out_syn_init.pgm"));

    CommandResult result = run_command(folder.path(), {"p.txt"});

    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, failed("out_syn_init.pgm"));
    EXPECT_NE(result.out.find(stops("out_syn_init.pgm", "Is a directory")), std::string::npos) << result.out;
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("out_syn_init.pgm")));
    EXPECT_TRUE(folder.has("out_obs.pgm"));  // the files written so far stay
    expect_no_temporary_files(folder);
}

// Links planted at the output names: a file created anew replaces the link
// and leaves its target alone; a file appended to is never reached through
// one.
TEST(OutputWrites, LinksAtOutputNamesAreReplacedOrRefusedNeverFollowed) {
    FixtureFolder folder;
    write_parameters(folder);
    write_file(folder.file("victim"), "keep");
    for (const char* name : {"out_obs.pgm", "out_quelmar_syn_Err.dat", "out_quelmar_syn_Histogram.dat"})
        std::filesystem::create_symlink("victim", folder.file(name));

    CommandResult result = run_command(folder.path(), {"p.txt"});

    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(read_file(folder.file("victim")), "keep");
    for (const char* name : {"out_obs.pgm", "out_quelmar_syn_Err.dat", "out_quelmar_syn_Histogram.dat"})
        EXPECT_FALSE(std::filesystem::is_symlink(folder.file(name))) << name;

    // With precool the first check appends: a link there ends the run.
    std::filesystem::remove(folder.file("out_quelmar_syn_Histogram.dat"));
    std::filesystem::create_symlink("victim", folder.file("out_quelmar_syn_Histogram.dat"));
    write_parameters(folder, "synthesize-para 3.0 1.005 1 1 0.0 2\n");
    result = run_command(folder.path(), {"p.txt"});

    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, failed("out_quelmar_syn_Histogram.dat"));
    EXPECT_NE(result.out.find(stops("out_quelmar_syn_Histogram.dat",
                                    "a symbolic link, which is never followed for an output file")),
              std::string::npos)
        << result.out;
    EXPECT_EQ(read_file(folder.file("victim")), "keep");
}

// One run at a time writes under an output prefix; the lock goes with the run.
TEST(OutputWrites, ASecondRunWithTheSamePrefixIsRefusedWhileTheFirstHoldsIt) {
    FixtureFolder folder;
    write_parameters(folder);
    {
        PathLock held;
        ASSERT_TRUE(held.acquire(folder.file("out.lock")));
        CommandResult result = run_command(folder.path(), {"p.txt"});
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.out.find("End of Parameters.\n\nAnother run is writing the output files of the prefix 'out' "
                                  "(it holds the lock 'out.lock'); wait until it ends or choose another "
                                  "output-prefix.\n"),
                  std::string::npos)
            << result.out;
        EXPECT_FALSE(folder.has("out_obs.pgm"));
    }
    CommandResult result = run_command(folder.path(), {"p.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(folder.has("out.lock"));
}

// Something planted at the lock's name is named as the reason, also with
// --quiet, where only standard error speaks; the folder is not blamed.
TEST(OutputWrites, AnObstacleAtTheLockIsNamedNotTheFolder) {
    struct Obstacle {
        std::string name;
        void (*plant)(const FixtureFolder&);
        std::string what;
    };
    const std::vector<Obstacle> cases = {
        {"link", [](const FixtureFolder& f) { std::filesystem::create_symlink("elsewhere", f.file("out.lock")); },
         "a symbolic link, which is never followed"},
        {"folder", [](const FixtureFolder& f) { std::filesystem::create_directory(f.file("out.lock")); }, "a folder"},
    };
    for (const Obstacle& obstacle : cases) {
        SCOPED_TRACE(obstacle.name);
        FixtureFolder folder;
        write_parameters(folder);
        obstacle.plant(folder);

        CommandResult loud = run_command(folder.path(), {"p.txt"});
        CommandResult quiet = run_command(folder.path(), {"-q", "p.txt"});

        EXPECT_EQ(loud.status, 255);
        EXPECT_NE(loud.out.find("Cannot take the lock 'out.lock' of the output prefix 'out': it is " + obstacle.what +
                                "; remove it or choose another output-prefix.\n"),
                  std::string::npos)
            << loud.out;
        EXPECT_EQ(quiet.status, 255);
        EXPECT_EQ(quiet.err, "dorvane: the lock out.lock of the output prefix is " + obstacle.what + "\n");
        EXPECT_FALSE(folder.has("out_obs.pgm"));
        EXPECT_FALSE(folder.has("elsewhere"));
    }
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

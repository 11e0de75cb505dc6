// The dorvane command as a process: arguments, exit status, standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/driver/run_fixture.h"
#include "tests/support/command_runner.h"

namespace {

// Runs build/dorvane with the arguments in the current folder.
CommandResult run_command(const std::vector<std::string>& args) {
    // A non-fatal check, since gtest's ASSERT macros only compile in functions returning void; the
    // launch below is attempted even when the binary is absent.
    EXPECT_TRUE(std::filesystem::exists(dorvane_command())) << "build the dorvane target first";
    // The leading :: is needed: the wrapper hides the two-argument helper of the same name from
    // unqualified lookup here.
    return ::run_command(std::filesystem::current_path(), args);
}

}  // namespace

TEST_F(RunFixture, TheCommandRunsAParameterFileAndExitsZero) {
    CommandResult o = run_command({parameter_file("quelmar-seq-para 1 0\nsynthesize-para 3.0 1.005 0 1 0.0 0\n")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("Generated 1 / 1 images.\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("out_quelmar_syn_seq_0.pgm"));
}

// A run that fails gives 255, which callers can tell from the 2 of a wrong command line in the
// next test.
TEST_F(RunFixture, AMissingObservedImageEndsTheProcessWithStatus255) {
    CommandResult o = run_command({parameter_file("input-image missing.pgm\n")});
    EXPECT_EQ(o.status, 255);
    // The whole text is compared, so both lines must come in this order with nothing around them.
    EXPECT_EQ(o.err, "Cannot open file 'missing.pgm'\nCould not load image 'missing.pgm'.\n");
    EXPECT_EQ(outputs(), std::set<std::string>{});

    // A parameter file that cannot be opened ends the run at once.
    o = run_command({"no_such.txt"});
    EXPECT_EQ(o.status, 255);
    // Parameter file errors are expected on standard output, unlike the image errors above.
    EXPECT_EQ(o.out, "Cannot open the parameter file 'no_such.txt': No such file or directory; check the path.\n");

    o = run_command({parameter_file("greylevel 0\n")});
    EXPECT_EQ(o.status, 255);
    EXPECT_NE(o.out.find("\"greylevel\""), std::string::npos);
}

TEST_F(RunFixture, UsageErrorsHelpAndVersion) {
    CommandResult o = run_command({});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "No parameter file provided. \n");
    // rfind with position 0 can match only at the start, so this is a "begins with" test that
    // leaves the rest of the help text free.
    EXPECT_EQ(o.err.rfind("Usage: dorvane PARAMFILE\n", 0), 0u);

    // The first element spells out its type so that the list's element type can be deduced; the
    // bare braces after it cannot supply one.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"a.txt", "b.txt"}, {"-x"}, {"--verbose"}}) {
        o = run_command(args);
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_EQ(o.out, "") << args[0];
        EXPECT_EQ(o.err.rfind("Usage: dorvane PARAMFILE\n", 0), 0u) << args[0];
    }

    // Help that was asked for goes to standard output with status 0; the same text after a usage
    // error goes to standard error with status 2.
    o = run_command({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("Usage: dorvane PARAMFILE\n", 0), 0u);
    EXPECT_NE(o.out.find("--version"), std::string::npos);

    o = run_command({"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "dorvane 0.1.0\n");
}

// The shipped banks name their kernels relative to the bank's folder, so a
// run from any other folder finds them.
TEST_F(RunFixture, TheShippedBankWorksFromAnotherFolder) {
    const std::string source = DORVANE_SOURCE_DIR;
    const std::string gravel = source + "/examples/textures/gravel.pgm";
    Outcome o = run_command({parameter_file("input-image " + gravel + "\nfilter-file " + source +
                                            "/examples/filters/bank_small.txt\ninput-texture 1 " + gravel +
                                            " g g\nsynthesize-image 16 16 n 0\nsynthesize-para 3.0 1.005 0 1 0.0 0\n"
                                            "quelmar-seq-para 1 0\n")});
    EXPECT_EQ(o.status, 0) << o.out;
    // The logged path must carry the bank's own folder in front of the kernel's relative name,
    // which shows that the name was not resolved against the test's folder.
    EXPECT_NE(o.out.find("  Reading kernel 0  from " + source + "/examples/filters/kernels/intensity.txt: "),
              std::string::npos);
    EXPECT_NE(o.out.find("Generated 1 / 1 images.\n"), std::string::npos);
}

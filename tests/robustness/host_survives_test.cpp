// Inside a host, a fatal failure must come back as the host's error, never
// end the process, and leave nothing behind that changes the next call: a
// good run after a string of failed ones gives the very images of a good run
// in a fresh process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/fatal.h"
#include "host/host.h"
#include "tests/robustness/fixture_folder.h"

namespace {

class EnterFolder {
public:
    explicit EnterFolder(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~EnterFolder() { std::filesystem::current_path(previous_); }
    EnterFolder(const EnterFolder&) = delete;
    EnterFolder& operator=(const EnterFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// One call of the entry with the parameter file; true when it raised the
// host's error.
bool call_entry(const std::string& parameter_file) {
    mxArray argument{parameter_file};
    const mxArray* arguments[] = {&argument};
    ConsoleCapture console;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool raised = false;
    try {
        mexFunction(0, nullptr, 1, arguments);
    } catch (const FatalError&) {
        raised = true;
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return raised;
}

TEST(HostSurvives, FatalFailuresReturnToTheHostAndTheNextRunIsUnchanged) {
    FixtureFolder fresh;
    write_file(fresh.file("p.txt"), read_file(fresh.file("base.txt")));
    ASSERT_EQ(run_command(fresh.path(), {"p.txt"}).status, 0);
    const std::string expected = read_file(fresh.file("out_quelmar_syn_seq_0.pgm"));
    ASSERT_FALSE(expected.empty());

    FixtureFolder folder;
    EnterFolder enter(folder.path());
    const std::string base = read_file("base.txt");
    const std::string long_prefix = "output-prefix " + std::string(250, 'o') + "\n";
    for (const std::string& fatal_lines :
         {std::string("filter-file list_even.txt\n"), std::string("filter-file list_few_weights.txt\n"),
          std::string("filter-file count_too_large.txt\n"), std::string("input-image bad_magic.pgm\n"),
          std::string("input-image over_limit.pgm\n"), std::string("greylevel 0\n"),
          std::string("synthesize-image -4 16 n 0\n"), std::string("synthesize-image 100000 100000 n 0\n"),
          long_prefix}) {
        SCOPED_TRACE(fatal_lines);
        write_file("bad.txt", base + fatal_lines);
        EXPECT_TRUE(call_entry("bad.txt"));
    }
    EXPECT_TRUE(call_entry(std::string(300, 'p')));

    write_file("p.txt", base);
    EXPECT_FALSE(call_entry("p.txt"));
    EXPECT_EQ(read_file("out_quelmar_syn_seq_0.pgm"), expected);
}

// The host prints the error's text as it is: control characters of a file
// name reach it escaped.
TEST(HostSurvives, TheErrorTextShowsControlCharactersEscaped) {
    FixtureFolder folder;
    EnterFolder enter(folder.path());
    write_file("bad.txt", read_file("base.txt") + "filter-file \x1b]0;title\x07\n");
    mxArray argument{std::string("bad.txt")};
    const mxArray* arguments[] = {&argument};
    ConsoleCapture console;
    std::string text;
    try {
        mexFunction(0, nullptr, 1, arguments);
    } catch (const FatalError& error) {
        text = error.what();
    }
    EXPECT_NE(text.find("\\x1b]0;title\\x07"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(HostSurvives, WithoutAnArgumentTheEntryOnlySaysSo) {
    ConsoleCapture console;
    mexFunction(0, nullptr, 0, nullptr);
    EXPECT_EQ(console.take(), "No parameter file provided. ");
}

}  // namespace

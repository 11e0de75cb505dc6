// The dorvane command as a process: arguments, exit status, standard error.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "params/settings.h"
#include "special/processor.h"
#include "tests/driver/run_fixture.h"
#include "tests/support/command_runner.h"

namespace {

// Runs build/dorvane with the arguments in the current folder.
CommandResult run_command(const std::vector<std::string>& args) {
    // EXPECT records a failure and lets the test go on, so an unbuilt binary is named here before
    // the later checks fail on its missing output.
    EXPECT_TRUE(std::filesystem::exists(dorvane_command())) << "build the dorvane target first";
    // The leading :: is needed: this one-parameter function hides the global run_command inside
    // the namespace. The child gets the test's own current folder, so a relative file name means
    // the same in both processes.
    return ::run_command(std::filesystem::current_path(), args);
}

}  // namespace

TEST_F(RunFixture, TheCommandRunsAParameterFileAndExitsZero) {
    CommandResult o = run_command({parameter_file("quelmar-seq-para 1 0\nsynthesize-para 3.0 1.005 0 1 0.0 0\n")});
    EXPECT_EQ(o.status, 0) << o.err;
    // Standard error is compared whole, so one stray warning on a good run fails the test.
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("Generated 1 / 1 images.\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("out_quelmar_syn_seq_0.pgm"));
}

TEST_F(RunFixture, AMissingObservedImageEndsTheProcessWithStatus255) {
    CommandResult o = run_command({parameter_file("input-image missing.pgm\n")});
    EXPECT_EQ(o.status, 255);
    // The whole stream is compared, which fixes the order too: the failed open, then the image
    // that could not be loaded, then the command's own closing line with its prefix.
    EXPECT_EQ(o.err, "Cannot open file 'missing.pgm'\nCould not load image 'missing.pgm'.\n"
                     "dorvane: the observed image 'missing.pgm' could not be loaded\n");
    // The observed image is loaded before anything is written, so its failure leaves no output
    // behind.
    EXPECT_EQ(outputs(), std::set<std::string>{});

    // A parameter file that cannot be opened ends the run at once.
    o = run_command({"no_such.txt"});
    EXPECT_EQ(o.status, 255);
    // This message is expected on standard output and makes up all of it: nothing may be printed
    // before the parameter file is open.
    EXPECT_EQ(o.out, "Cannot open the parameter file 'no_such.txt': No such file or directory; check the path.\n");

    o = run_command({parameter_file("greylevel 0\n")});
    EXPECT_EQ(o.status, 255);
    EXPECT_NE(o.out.find("\"greylevel\""), std::string::npos);
}

TEST_F(RunFixture, UsageErrorsNameTheArgument) {
    CommandResult o = run_command({});
    // Status 2 is for mistakes in the arguments; a run that starts and fails ends with 255.
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "No parameter file provided. \n");
    // rfind with position 0 tries the start of the string and nowhere else, so a result of 0 means
    // "begins with".
    EXPECT_EQ(o.err.rfind("Usage: dorvane [OPTIONS] PARAMFILE\n", 0), 0u);

    // A usable parameter file, so that in the cases that name it the fault lies in the other
    // arguments.
    const std::string p = parameter_file();
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The first case names two files this test does not write, yet expects the complaint about the
    // second: the arguments are judged before a file is opened. An unknown keyword is an error in
    // --set, whereas the same 'graylevel' in a parameter file is a warning and the run goes on.
    const Case cases[] = {
        {{"a.txt", "b.txt"}, "one parameter file only: 'b.txt' is a second one"},
        {{"-x", p}, "unknown option '-x'"},
        {{p, "--verbose"}, "unknown option '--verbose'"},
        {{"--check"}, "no parameter file given"},
        {{p, "--set"}, "--set needs keyword=value"},
        {{p, "--set", "greylevel"}, "--set expects keyword=value, not 'greylevel'"},
        {{p, "--set", "graylevel=16"},
         "--set graylevel=16: unknown keyword 'graylevel'; the closest keyword is 'greylevel'"},
        {{p, "--set=greylevel=many"},
         "--set greylevel=many: the values do not suit 'greylevel' (see dorvane --help-keywords for what it takes)"},
        {{p, "--set", "quelmar-seq-para=1"},
         "--set quelmar-seq-para=1: the values do not suit 'quelmar-seq-para' (see dorvane --help-keywords for what it "
         "takes)"},
        {{p, "--set", "quelmar-para=nan 1.05 1 1 0 1 4"},
         "--set quelmar-para=nan 1.05 1 1 0 1 4: the values do not suit 'quelmar-para' (see dorvane --help-keywords for what "
         "it takes)"},
        // A value the run refuses is refused here, before any work.
        {{p, "--set", "greylevel=-1"},
         "--set: The number of grey levels (keyword \"greylevel\") is -1; it must lie in 1 ... 256."},
        {{"--check", p, "--set", "synthesize-image=0 8 n 0"},
         "--set: The synthesized image (keyword \"synthesize-image\") is 0 x 8; both sizes must be at least 1."},
    };
    for (const Case& c : cases) {
        o = run_command(c.args);
        EXPECT_EQ(o.status, 2) << c.error;
        EXPECT_EQ(o.out, "") << c.error;
        // With a faulty argument the reason comes first and the usage line after it, on standard
        // error; with no argument at all, as above, standard error begins with the usage line.
        EXPECT_EQ(o.err, "dorvane: " + c.error +
                             "\nUsage: dorvane [OPTIONS] PARAMFILE\nTry 'dorvane --help' for more information.\n");
    }
    EXPECT_EQ(outputs(), std::set<std::string>{});
}

// After "--" every argument is the parameter file's name, whatever it looks
// like: an option, or the word of the sub-command.
TEST_F(RunFixture, DoubleDashEndsTheOptions) {
    for (const char* name : {"-q.txt", "init"}) {
        parameter_file("", name);
        // The --check before "--" still counts as an option, so the file is read and checked
        // without a run.
        CommandResult o = run_command({"--check", "--", name});
        EXPECT_EQ(o.status, 0) << name << o.err;
        EXPECT_NE(o.out.find("Check done: nothing was written.\n"), std::string::npos) << name;
    }
    // Here --check is a file name. No such file exists, so the result is a failed open with status
    // 255, not a usage error with status 2.
    CommandResult o = run_command({"--", "--check"});
    EXPECT_EQ(o.status, 255);
    EXPECT_NE(o.out.find("Cannot open the parameter file '--check'"), std::string::npos) << o.out;
}

// -h fits a 24-line terminal, 80 columns; --help-keywords lists every
// keyword, the inert ones apart after the others.
TEST_F(RunFixture, HelpFitsATerminalAndKeywordHelpListsEveryKeyword) {
    for (const char* flag : {"-h", "--help"}) {
        CommandResult o = run_command({flag});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.rfind("Usage: dorvane [OPTIONS] PARAMFILE\n", 0), 0u);
        for (const char* option : {"--check", "--set", "--quiet", "--threads", "--help-keywords", "--version",
                                   "Exit status"})
            EXPECT_NE(o.out.find(option), std::string::npos) << option;
        EXPECT_NE(o.out.find("the set-up and the sweeps"), std::string::npos);
        size_t lines = 0;
        // Each pass takes one line: end - start is its length without the newline. "ab\ncde\n"
        // gives lengths 2 and 3 and a count of 2. Text after the last newline would be neither
        // measured nor counted.
        for (size_t start = 0, end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
            EXPECT_LE(end - start, 80u) << o.out.substr(start, end - start);
        EXPECT_LE(lines, 24u) << o.out;
    }
    CommandResult keywords = run_command({"--help-keywords"});
    EXPECT_EQ(keywords.status, 0);
    const size_t inert_part = keywords.out.find("\nRead, and without effect on the run");
    // ASSERT, because the positions compared below mean nothing without this heading.
    ASSERT_NE(inert_part, std::string::npos) << keywords.out;
    for (std::string_view keyword : keyword_names()) {
        // The newline and two spaces before the keyword and the space after it make the match a
        // whole entry at the start of a line, not part of a longer keyword or of a description.
        const size_t at = keywords.out.find("\n  " + std::string(keyword) + " ");
        EXPECT_NE(at, std::string::npos) << keyword;
        const bool inert = keyword == "lambda-file" || keyword == "seg-window" || keyword == "learning-para";
        // The side of the heading is checked for five keywords: the three inert ones must come
        // after it, seed and input-texture before it. For the others being listed is enough. A
        // keyword that is not found has position npos, which counts as "after", but the check
        // above has already failed for it.
        if (inert || keyword == "seed" || keyword == "input-texture") {
            EXPECT_EQ(at > inert_part, inert) << keyword;
        }
    }
    CommandResult o = run_command({"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "dorvane 0.1.0\n");
}

// --set replaces the file's values (after the file, before the derived
// prefix); --quiet leaves standard output empty and the files the same.
TEST_F(RunFixture, SetAndQuiet) {
    const std::string p = parameter_file("quelmar-seq-para 1 0\nsynthesize-para 3.0 1.005 0 1 0.0 0\n");
    // Both spellings are used, --set with its value as the next argument and --set= with the value
    // attached. The new prefix must reach the image's name as well as the echo.
    CommandResult plain = run_command({p, "--set", "seed=12", "--set=output-prefix=set"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("\tSeed for random number generator:  12\n"), std::string::npos);
    EXPECT_NE(plain.out.find("\tOutput File Prefix:\tset\n"), std::string::npos);
    const std::string image = read_file("set_quelmar_syn_seq_0.pgm");
    EXPECT_FALSE(image.empty());

    // The same seed now comes from the file instead of --set, and the prefix differs so that the
    // first image is not overwritten. Equal images then show two things: --quiet changes no pixel,
    // and --set acts as a line in the file does.
    write_file("p2.txt", read_file(p) + "seed 12\noutput-prefix quiet\n");
    CommandResult quiet = run_command({"--quiet", "p2.txt"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(read_file("quiet_quelmar_syn_seq_0.pgm"), image);

    // A failure under --quiet still says why, on standard error.
    CommandResult failed = run_command({"-q", p, "--set", "quelmar-seq-para=1 3"});
    EXPECT_EQ(failed.status, 255);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("\"quelmar-seq-para\""), std::string::npos) << failed.err;

    // Without it the transcript keeps the reason and standard error repeats
    // it, once, unless the two streams are one file.
    CommandResult loud = run_command({p, "--set", "quelmar-seq-para=1 3"});
    EXPECT_EQ(loud.status, 255);
    // ASSERT, because the reason is cut out by position below, which needs the prefix to be there.
    ASSERT_EQ(loud.err.rfind("dorvane: ", 0), 0u) << loud.err;
    // The prefix "dorvane: " is 9 characters long; the reason runs from there to the end of the
    // first line.
    const std::string reason = loud.err.substr(9, loud.err.find('\n') - 9);
    EXPECT_NE(loud.out.find(reason), std::string::npos) << loud.out;
    // The order of the redirections matters: 2>&1 copies standard output as it stands, so it must
    // follow >both.txt for the two streams to share one file. The single quotes keep the value
    // with its space one argument.
    const std::string both = "\"" + dorvane_command() + "\" " + p + " --set 'quelmar-seq-para=1 3' >both.txt 2>&1";
    // std::system returns a wait status, not the exit status itself, so the test asks for non-zero
    // and no more.
    EXPECT_NE(std::system(both.c_str()), 0);
    const std::string together = read_file("both.txt");
    const size_t first = together.find(reason);
    EXPECT_NE(first, std::string::npos) << together;
    // The search resumes one character after the first match, so a hit would be a second copy of
    // the reason.
    EXPECT_EQ(together.find(reason, first + 1), std::string::npos) << together;
}

// The shipped banks name their kernels relative to the bank's folder, so a
// run from any other folder finds them.
TEST_F(RunFixture, TheShippedBankWorksFromAnotherFolder) {
    const std::string source = DORVANE_SOURCE_DIR;
    const std::string gravel = source + "/examples/textures/gravel.pgm";
    // The texture and the bank are given by absolute paths, which leaves the kernel names inside
    // the bank as the relative ones to resolve.
    CommandResult o = run_command({parameter_file("input-image " + gravel + "\nfilter-file " + source +
                                            "/examples/filters/bank_small.txt\ninput-texture 1 " + gravel +
                                            " g g\nsynthesize-image 16 16 n 0\nsynthesize-para 3.0 1.005 0 1 0.0 0\n"
                                            "quelmar-seq-para 1 0\n")});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("  Reading kernel 0  from " + source + "/examples/filters/kernels/intensity.txt: "),
              std::string::npos);
    EXPECT_NE(o.out.find("Generated 1 / 1 images.\n"), std::string::npos);
}

// --check prints the settings the echo leaves out and the plan, writes
// nothing, and fails as the run would.
TEST_F(RunFixture, CheckPrintsThePlanAndWritesNothing) {
    const std::string p = parameter_file("graylevel 16\n");
    CommandResult o = run_command({"--check", p});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    // Grey levels stay at 8, so the misspelt 16 had no effect. The plan must agree with itself:
    // images 0 to 1 are 2 images, and 5 sweeps for each make 10. For memory and time just the
    // label is compared, not the figure.
    for (const char* line : {"\tGrey levels:\t8\n", "\tFilter file:\tfilters.txt\n",
                             "\tSynthesized image:\t32 x 32, starting from white noise\n", "\tSequence:\timages 0 to 1\n",
                             "\nThe plan of the run:\n", "\tImages of the sequence:\t2\n",
                             "\tSweeps at most:\t5 per image, 10 in all\n",
                             "\tFilters:\t3, 3 of them used, with 13 taps and 28 bins\n", "\tMemory:\t\tat most ",
                             "\tTime per sweep:\tabout ", "Check done: nothing was written.\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line;
    // The path of the sweeps, on the kernels this processor (or the environment) allows.
    const std::string target = portable_kernels_asked()         ? "portable kernels (DORVANE_KERNELS=portable), "
                               : processor_features().avx2_fma ? "avx2 kernels (the processor has AVX2 and FMA), "
                                                               : "portable kernels (the processor lacks AVX2 or FMA), ";
    // The expected text is worked out in the test process, so the child must see the same
    // environment and processor. A request for portable kernels comes before the processor's
    // features, as in the choice above.
    EXPECT_NE(o.out.find("\tSweep path:\t" + target), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("line 12: unknown keyword 'graylevel'; the closest keyword is 'greylevel'"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(outputs(), std::set<std::string>{});

    // The warning from standard error appears again in the report, there with a capital letter and
    // a full stop.
    EXPECT_NE(o.out.find("Warnings:\n\tLine 12: unknown keyword 'graylevel'; the closest keyword is 'greylevel'.\n"),
              std::string::npos);

    // The warnings of the loading steps, gathered after the plan.
    CommandResult warned = run_command(
        {"--check", parameter_file("input-texture 2 obs.pgm a a gone.pgm b b\nquelmar-mask-para obs.pgm no.pgm 1\n")});
    // An unusable input texture or mask is a warning and leaves the status 0; a missing observed
    // image, further down, ends the check with 255.
    EXPECT_EQ(warned.status, 0) << warned.out;
    EXPECT_NE(warned.out.find("Warnings:\n\tThe input texture 'gone.pgm' could not be used: it places no bins.\n"
                              "\tThe init-mask file 'no.pgm' cannot be read: the mask changes no pixel.\n"),
              std::string::npos)
        << warned.out;
    EXPECT_EQ(outputs(), std::set<std::string>{});

    // The echo of a plain run is unchanged: none of the check's lines.
    CommandResult plain = run_command({p});
    EXPECT_EQ(plain.out.find("Settings in full"), std::string::npos);

    o = run_command({"--check", parameter_file("input-image missing.pgm\n")});
    EXPECT_EQ(o.status, 255);
    // The folder of the output files is examined although a check writes none of them.
    o = run_command({"--check", parameter_file("output-prefix no_folder/out\n")});
    EXPECT_EQ(o.status, 255);
    EXPECT_NE(o.out.find("Cannot create the output files 'no_folder/out...' in the folder 'no_folder'"),
              std::string::npos);
}

namespace {

struct Stopped {
    int status = -1;  // the exit status, or -1 when a signal ended the process
    // False when SIGKILL had to be used. True says that the process ended by itself or by the
    // first signal, so status has to be read with it.
    bool exited_in_time = false;
    std::string err;
};

// Starts the command on a run of many sweeps, sends the signal once the run
// is in its sweeps, and waits a few seconds at most for it to end.
Stopped stop_command(const std::string& parameter_file, int signal_number) {
    const std::string binary = DORVANE_BINARY_DIR "/dorvane";
    const pid_t child = fork();
    if (child == 0) {
        FILE* err = std::freopen("command.err", "w", stderr);
        FILE* out = std::freopen("/dev/null", "w", stdout);
        // The redirected streams stay in place across execl, which returns only on failure.
        if (err && out) execl(binary.c_str(), binary.c_str(), parameter_file.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stream buffers copied from the test process, and the
        // child never returns into the test framework.
        _exit(127);
    }
    Stopped stopped;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists("out_quelmar_syn_0000.pgm") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, signal_number);
    int raw = 0;
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // With WNOHANG, waitpid returns 0 while the child is still running and its process id once it
    // has ended, so the loop can watch the clock.
    while (waitpid(child, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > patience) {
            // SIGKILL cannot be caught, so the blocking waitpid after it returns and no process is
            // left behind. The status keeps its -1.
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
            stopped.err = read_file("command.err");
            return stopped;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stopped.exited_in_time = true;
    // WEXITSTATUS has a meaning only after a normal exit, hence the test before it.
    stopped.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    stopped.err = read_file("command.err");
    std::filesystem::remove("command.err");
    return stopped;
}

}  // namespace

TEST_F(RunFixture, SigintAndSigtermStopTheRunWithOneLineAndTheirStatus) {
    // The million in synthesize-para keeps the run busy far beyond the waits of stop_command; a
    // short run could end with status 0 before the signal came.
    const std::string long_run = parameter_file("synthesize-para 3.0 1.005 1000000 2 0.0 0\nquelmar-seq-para 1 0\n");
    // The statuses follow the shell's convention of 128 plus the signal's number: 128 + 2 = 130
    // for SIGINT, 128 + 15 = 143 for SIGTERM. The process must exit with them itself, since death
    // by the signal would give -1.
    for (auto [signal_number, status, name] : {std::tuple{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        // Images of the previous signal's run would end the wait in stop_command at once.
        for (const std::string& file : outputs()) std::filesystem::remove(file);
        Stopped stopped = stop_command(long_run, signal_number);
        EXPECT_TRUE(stopped.exited_in_time);
        EXPECT_EQ(stopped.status, status);
        EXPECT_EQ(stopped.err, std::string("dorvane: stopped by ") + name + "; the files written so far are kept.\n");
        // No temporary file may remain, and the sequence's final image must be missing, which
        // shows that the run was cut short.
        for (const std::string& file : outputs()) EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
        EXPECT_EQ(outputs().count("out_quelmar_syn_seq_0.pgm"), 0u);
    }
}

// A write beyond RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process; where the signal
// is ignored or handled, the write fails with an error instead. The test asks for the second
// course: a normal exit, a message and no partial image.
TEST_F(RunFixture, AFileSizeLimitIsAWriteFailureNotADeath) {
    const std::string binary = DORVANE_BINARY_DIR "/dorvane";
    const std::string run_file = parameter_file("quelmar-seq-para 1 0\nsynthesize-para 3.0 1.005 0 1 0.0 0\n");
    const pid_t child = fork();
    if (child == 0) {
        // A 32 x 32 image at one byte a pixel already takes 1024 bytes, twice the limit. The limit
        // covers command.err too, so the messages must fit in 512 bytes.
        const rlimit limit{512, 512};  // smaller than any image of the run
        FILE* err = std::freopen("command.err", "w", stderr);
        FILE* out = std::freopen("/dev/null", "w", stdout);
        // The limit is set in the child, so the test process keeps its own, and it carries over to
        // the command through execl.
        if (err && out && setrlimit(RLIMIT_FSIZE, &limit) == 0)
            execl(binary.c_str(), binary.c_str(), run_file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    EXPECT_NE(read_file("command.err").find("Failed when writing file 'out_obs.pgm'.\n"), std::string::npos);
    // The file begun before the limit was hit must be gone, not left cut off.
    EXPECT_FALSE(std::filesystem::exists("out_obs.pgm"));
}

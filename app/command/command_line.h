// The command's arguments: dorvane [OPTIONS] PARAMFILE.
#pragma once

#include <string>

#include "driver/run_options.h"

enum class CommandAction { run, help, help_keywords, version, usage_error };

struct CommandLine {
    CommandAction action = CommandAction::run;
    std::string parameter_path;
    RunOptions options;
    std::string error;  // with usage_error: what was wrong, naming the argument
};

// Options may come before or after PARAMFILE; "--" ends them. Every --set is
// checked here against the reader's keywords and conversions, so a run never
// starts with a setting it would skip.
CommandLine parse_command_line(int argc, char* argv[]);

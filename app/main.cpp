/*
 * Picks the module to run by the argument count alone, any argument meaning the command line, and
 * ends with that module's status.
 */
#include <optional>

#include "app/module_launch.h"
#include "app/window_module.h"
#include "cli/cli_module.h"
#include "cli/help_answer.h"
#include "output/file_size_signal.h"

int main(int argc, char* argv[]) {
    tarvik::IgnoreFileSizeSignal();
    // Arguments are for the command line, which needs no display.
    if (argc > 1) {
        // An answer here ends the program before RunModule loads a module; an empty optional lets
        // the command line go on.
        if (const std::optional<int> answered = tarvik::cli::AnswerHelpOrVersion(argc, argv))
            return *answered;
        return tarvik::RunModule(tarvik::kCliModuleFile, tarvik::kCliModuleEntry,
                                 "the command line", argc, argv);
    }
    return tarvik::RunModule(tarvik::kWindowModuleFile, tarvik::kWindowModuleEntry, "the window",
                             argc, argv);
}

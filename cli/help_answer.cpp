/*
 * Parses the arguments and answers the two requests that need nothing but a text, written to
 * standard output with status 0. Usage errors and both commands give nullopt, which leaves the
 * arguments for the caller to pass on.
 */
#include "cli/help_answer.h"

#include <QByteArray>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/usage_text.h"

namespace tarvik::cli {

std::optional<int> AnswerHelpOrVersion(int argc, char** argv) {
    std::vector<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const CommandLine command = ParseCommandLine(arguments);
    if (std::holds_alternative<ShowHelp>(command)) {
        WriteOut(UsageText().toUtf8());
        return kFits;
    }
    if (std::holds_alternative<ShowVersion>(command)) {
        WriteOut(VersionText().toUtf8());
        return kFits;
    }
    return std::nullopt;
}

}  // namespace tarvik::cli

/*
 * Takes main's arguments across the C boundary, has them parsed and runs what the parser chose.
 * std::visit picks the Dispatch overload for the parsed alternative, and its return value becomes
 * the exit status. Only the two commands that do work prepare GDAL first; help, version and usage
 * errors do not touch it.
 */
#include "cli/cli_module.h"

#include <cpl_error.h>

#include <QByteArray>
#include <variant>
#include <vector>

#include "cli/analyze_command.h"
#include "cli/console.h"
#include "cli/inventory_command.h"
#include "cli/usage_text.h"
#include "import/catalog/gdal_open.h"
#include "import/postgis/running_queries.h"

namespace tarvik::cli {
namespace {

struct Dispatch {
    int operator()(const ShowHelp&) const {
        WriteOut(UsageText().toUtf8());
        return kFits;
    }
    int operator()(const ShowVersion&) const {
        WriteOut(VersionText().toUtf8());
        return kFits;
    }
    int operator()(const UsageError& error) const {
        Complain(error.message + QStringLiteral("\nTry 'tarvik --help'."));
        return kCannotRun;
    }
    int operator()(const AnalyzeOptions& options) const {
        PrepareGdal();
        return RunAnalyze(options);
    }
    int operator()(const InventoryOptions& options) const {
        PrepareGdal();
        return RunInventory(options);
    }

    // GDAL's messages reach the user through the catalog's own captures only,
    // never printed by GDAL's default handler. Ctrl-C leaves no statement
    // running on a server.
    static void PrepareGdal() {
        // Set before the drivers are registered, so messages raised during registration are
        // silenced too.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        catalog::EnsureGdalDrivers();
        catalog::CancelQueriesOnTermination();
    }
};

}  // namespace
}  // namespace tarvik::cli

extern "C" __attribute__((visibility("default"))) int tarvik_cli_main(int argc, char** argv) {
    std::vector<QByteArray> arguments;
    // argv[0] is the program's name, so the parser sees the command as its first argument.
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return std::visit(tarvik::cli::Dispatch{}, tarvik::cli::ParseCommandLine(arguments));
}

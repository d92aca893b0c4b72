#include "cli/analyze_command.h"

#include <unistd.h>

#include <QDir>
#include <array>
#include <climits>
#include <variant>

#include "analysis/failure.h"
#include "analysis/layer_options.h"
#include "base/file_name_bytes.h"
#include "check/check_summary.h"
#include "cli/analysis_json.h"
#include "cli/console.h"
#include "cli/headless_session.h"
#include "import/catalog/feature_class_grid.h"
#include "import/check_read/check_data.h"
#include "import/postgis/database.h"
#include "output/save_analysis.h"

namespace tarvik::cli {
namespace {

using namespace Qt::Literals::StringLiterals;

// The session up to its Apply; a stop ends the command.
std::optional<Stop> RunAnalysis(const AnalyzeOptions& options, HeadlessSession& session) {
    if (options.extent) session.typeExtent(*options.extent);
    session.setReprojects(options.reproject);
    // Chosen before any data are read, each dataset is read once, straight
    // into it.
    if (options.system) {
        if (std::optional<Stop> stop = session.chooseSystem(*options.system)) return stop;
    }
    for (qsizetype i = 0; i < options.datasets.size(); ++i) {
        if (std::optional<Stop> stop =
                session.takeDataset(CatalogPathOf(options.datasets[i]), i == 0)) {
            return stop;
        }
    }
    if (options.buffer) session.typeIsotropicBuffer(*options.buffer);
    if (options.bufferNesw) session.typeAnisotropicBuffer(*options.bufferNesw);
    return options.finest ? session.finestFit() : session.apply(*options.accuracy);
}

// What Check Data found, and the grid it was checked on.
struct CheckRun {
    check::CheckGrid grid;
    check::CheckSummary summary;
    bool existingGrid = false;
};

constexpr int kDefaultWorst = 10;

// Reads every feature again and checks it; a stop when a dataset or the
// existing class cannot be read.
std::variant<CheckRun, Stop> RunCheck(const AnalyzeOptions& options,
                                      const HeadlessSession& session) {
    const AnalysisFigures& figures = *session.state().figures;
    try {
        CheckRun run;
        run.existingGrid = options.gridOf.has_value();
        run.grid = options.gridOf ? catalog::ReadFeatureClassGrid(CatalogPathOf(*options.gridOf))
                                  : check::GridOfAnalysis(figures);
        catalog::CheckRequest request;
        for (const QString& dataset : options.datasets) {
            request.catalogPaths.push_back(CatalogPathOf(dataset));
        }
        // Data in other systems are checked as Import read them.
        if (options.reproject) request.target = figures.notes.system;
        request.grid = run.grid;
        request.worstCount = options.worst.value_or(kDefaultWorst);
        std::optional<check::CheckSummary> summary =
            catalog::CheckData(request, [](double) { return true; });
        if (!summary) return Stop{kCannotRun, QStringLiteral("The check was cancelled.")};
        run.summary = std::move(*summary);
        return run;
    } catch (const Failure& failure) {
        return Stop{kCannotRun, failure.description()};
    }
}

QByteArray Output(const HeadlessSession& session, AnalyzeFormat format,
                  const std::optional<CheckRun>& check) {
    const AnalysisFigures& figures = *session.state().figures;
    // With an existing class's grid, the options are that grid's.
    const AnalysisFigures optionFigures =
        check && check->existingGrid ? check::FiguresOnGrid(figures, check->grid) : figures;
    switch (format) {
        case AnalyzeFormat::Text:
            // The report stays what Save appends; the check follows it, in
            // the report's line ends.
            return AnalysisRecord(session.state().strAnalysis) +
                   (check ? check::CheckText(check->summary).replace(u'\n', u"\r\n"_s).toUtf8()
                          : QByteArray());
        case AnalyzeFormat::Json:
            // Output follows only an Apply that ran to its end.
            return AnalysisJson(
                session.sources(), figures,
                check ? std::optional<QJsonObject>(check::CheckJson(check->summary)) : std::nullopt,
                optionFigures);
        case AnalyzeFormat::GdalOptions:
            return (GdalLayerOptions(optionFigures) + u'\n').toUtf8();
    }
    return {};
}

}  // namespace

QString CatalogPathOf(const QString& argument) {
    // A database's text is no file name: it stays as the user wrote it.
    if (catalog::IsDatabasePath(argument)) return argument;
    if (argument.startsWith(u'/')) return QDir::cleanPath(argument);
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr) return argument;
    return QDir::cleanPath(DecodeFileName(folder) + u'/' + argument);
}

ExitStatus RunAnalyze(const AnalyzeOptions& options) {
    HeadlessSession session;
    if (const std::optional<Stop> stop = RunAnalysis(options, session)) {
        Complain(stop->message);
        return stop->status;
    }
    std::optional<CheckRun> check;
    if (options.check) {
        std::variant<CheckRun, Stop> run = RunCheck(options, session);
        if (const Stop* stop = std::get_if<Stop>(&run)) {
            Complain(stop->message);
            return stop->status;
        }
        check = std::move(std::get<CheckRun>(run));
    }
    WriteOut(Output(session, options.format, check));
    ExitStatus status = kFits;
    if (check && check->summary.anyOutside()) {
        Complain(check::SummaryLine(check->summary));
        status = kDoesNotFit;
    }
    if (!session.fits()) {
        Complain(session.warning());
        status = kDoesNotFit;
    }
    if (options.appendFile) {
        // The window's box, as a line: the wait goes on to its limit, and
        // the user stops it as any command, by interrupting it.
        PollingLockWait lockWait([quiet = options.quiet](const QString& fileName) {
            if (!quiet) Complain(LockWaitText(fileName));
        });
        if (const std::optional<Stop> stop = session.save(*options.appendFile, &lockWait)) {
            Complain(stop->message);
            status = std::max(status, stop->status);
        }
    }
    return status;
}

}  // namespace tarvik::cli

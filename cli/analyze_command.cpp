#include "cli/analyze_command.h"

#include <unistd.h>

#include <QDir>
#include <array>
#include <climits>

#include "base/file_name_bytes.h"
#include "cli/analysis_json.h"
#include "cli/console.h"
#include "cli/headless_session.h"
#include "import/postgis/database.h"
#include "output/save_analysis.h"

namespace tarvik::cli {
namespace {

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

QByteArray Output(const HeadlessSession& session, AnalyzeFormat format) {
    switch (format) {
        case AnalyzeFormat::Text:
            return AnalysisRecord(session.state().strAnalysis);
        case AnalyzeFormat::Json:
            // Output follows only an Apply that ran to its end.
            return AnalysisJson(session.sources(), *session.state().figures);
        case AnalyzeFormat::GdalOptions:
            return (session.layerOptions() + u'\n').toUtf8();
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
    WriteOut(Output(session, options.format));
    ExitStatus status = kFits;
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

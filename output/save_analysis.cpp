#include "save_analysis.h"

#include <QDir>
#include <cerrno>
#include <cstring>

#include "analysis/display_text.h"
#include "analysis/failure.h"
#include "output/record_append.h"

namespace tarvik {
namespace {

using Outcome = AppendResult::Outcome;

const QString kSource = QStringLiteral("WriteAnalysis");

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the save failed, as the part of the sentence after the file's name.
QString Reason(const AppendResult& result, qint64 recordSize) {
    switch (result.outcome) {
        case Outcome::NotRegularFile:
            return QStringLiteral("it is not a regular file");
        case Outcome::NotLocked:
            if (result.error == EWOULDBLOCK) {
                return QStringLiteral("another program keeps the file locked");
            }
            break;
        case Outcome::Undone:
        case Outcome::TornRecordKept:
            if (result.error == 0) {
                return QStringLiteral("only %1 of the record's %2 bytes could be written")
                    .arg(result.written)
                    .arg(recordSize);
            }
            break;
        default:
            break;
    }
    return ErrnoText(result.error);
}

// What the failed save left in the file, as a sentence; empty when it never
// got to write.
QString Leftover(const AppendResult& result, qint64 recordSize) {
    const qint64 length = result.error == 0 ? result.written : recordSize;
    switch (result.outcome) {
        case Outcome::Undone:
            return QStringLiteral(" Nothing of the record was left in the file.");
        case Outcome::TornRecordKept:
            return (result.undoError == 0
                        ? QStringLiteral(" Another program changed the file after it, so the "
                                         "file was left as it is")
                        : QStringLiteral(" The incomplete record could not be cut off (%1)")
                              .arg(ErrnoText(result.undoError))) +
                   QStringLiteral(
                       ": the incomplete record was written %1 bytes into the file "
                       "and is %2 bytes long.")
                       .arg(result.recordStart)
                       .arg(length);
        case Outcome::NotClosed:
            return QStringLiteral(" The whole record was written before that.");
        default:
            return QString();
    }
}

}  // namespace

QByteArray AnalysisRecord(const QString& report) {
    return (report + QStringLiteral("\r\n")).toUtf8();
}

void WriteAnalysis(const QString& fileName, const QString& report, Controls& controls) {
    const QByteArray record = AnalysisRecord(report);
    const AppendResult result = AppendRecord(fileName, record);
    if (result.outcome != Outcome::Appended) {
        throw Failure(failure_number::kFileError, kSource,
                      QStringLiteral("The analysis could not be saved to \"%1\": %2.%3")
                          .arg(DisplayText(QDir::toNativeSeparators(fileName)),
                               Reason(result, record.size()), Leftover(result, record.size())));
    }
    controls.messageBox(QStringLiteral("Your parameters have been saved."), QStringLiteral("Saved"),
                        MessageButtons::Ok, MessageIcon::None);
}

void cmdSave_Click(const AnalysisState& state, Controls& controls) {
    const std::optional<QString> fileName =
        controls.runSaveDialog(QStringLiteral("Text Files (*.txt)"));
    if (!fileName) return;
    try {
        WriteAnalysis(*fileName, state.strAnalysis, controls);
    } catch (const Failure& failure) {
        if (failure.number() != failure_number::kFileError) throw;
        controls.messageBox(failure.description(), QStringLiteral("Tarvik"), MessageButtons::Ok,
                            MessageIcon::Error);
    }
}

}  // namespace tarvik

/*
 * Appends the analysis report to a file chosen in a save dialog and tells the user how that went.
 * cmdSave_Click gets the file name and passes it with the report in the state to WriteAnalysis,
 * which turns the report into bytes and hands them to AppendRecord in one call. Success brings a
 * confirmation box and a cancelled wait brings nothing. Any other outcome becomes a Failure whose
 * text joins Reason and Leftover, and cmdSave_Click shows it in an error box.
 */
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

// strerror answers in the locale's encoding, hence fromLocal8Bit. The text is copied into the
// QString at once, because a later strerror call may overwrite its buffer.
QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the save failed, as the part of the sentence after the file's name.
QString Reason(const AppendResult& result, qint64 recordSize) {
    // The texts have no closing full stop, since WriteAnalysis adds it. A case that breaks out of
    // the switch is explained by its errno text instead.
    switch (result.outcome) {
        case Outcome::NotRegularFile:
            return QStringLiteral("it is not a regular file");
        case Outcome::NotLocked:
            if (result.error == EWOULDBLOCK) {
                return QStringLiteral("another program keeps the file locked");
            }
            break;
        case Outcome::KeptReplacing:
            return QStringLiteral(
                "another program kept saving new files over it while Save waited for it");
        case Outcome::ReplacedMeanwhile:
            return QStringLiteral(
                "another program replaced or removed the file while the record was written");
        case Outcome::TornRecordKept:
            // With no errno there is no system text that explains a short write, so the byte
            // counts do: 100 written of 250 gives "only 100 of the record's 250 bytes could be
            // written".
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
QString Leftover(const AppendResult& result) {
    // Each sentence starts with a space because WriteAnalysis puts it straight after the full stop
    // that ends the reason.
    switch (result.outcome) {
        case Outcome::NotWritten:
            return QStringLiteral(" Nothing of the record was left in the file.");
        case Outcome::TornRecordKept: {
            const QString kept = QStringLiteral(
                                     " The file was left as it is: an incomplete "
                                     "record of %1 bytes ")
                                     .arg(result.written);
            // A negative start gives no byte position to name, so the text speaks only of the
            // file's end. NotSynced below keeps the same rule.
            if (result.recordStart < 0) return kept + QStringLiteral("was written at its end.");
            if (result.fileShrunk) {
                return kept + QStringLiteral(
                                  "was written at byte %1, but another program has "
                                  "shortened the file since.")
                                  .arg(result.recordStart);
            }
            return kept + QStringLiteral("begins at byte %1.").arg(result.recordStart);
        }
        case Outcome::NotSynced: {
            const QString where = result.recordStart < 0
                                      ? QStringLiteral("at the file's end")
                                      : QStringLiteral("at byte %1").arg(result.recordStart);
            return QStringLiteral(
                       " All %1 bytes of the record were written %2, but the disk did not "
                       "confirm that they are stored%3")
                .arg(result.written)
                .arg(where,
                     result.fileShrunk
                         ? QStringLiteral(", and another program has shortened the file since.")
                         : QStringLiteral("."));
        }
        case Outcome::ReplacedMeanwhile:
            return QStringLiteral(
                       " All %1 bytes of it went to the file that had the name before; the "
                       "file there now may not hold them.")
                .arg(result.written);
        case Outcome::KeptReplacing:
            return QStringLiteral(" Nothing was written.");
        case Outcome::NotClosed:
            return QStringLiteral(" The whole record was written before that.");
        default:
            return QString();
    }
}

}  // namespace

// The name is prepared just as in the failure message of WriteAnalysis, so the user sees the same
// spelling in both.
QString LockWaitText(const QString& fileName) {
    return QStringLiteral("Waiting for another program to release \"%1\"...")
        .arg(DisplayText(QDir::toNativeSeparators(fileName)));
}

// The size in bytes can exceed the number of characters: a report of "é" gives four bytes, two for
// the letter and two for CR LF.
QByteArray AnalysisRecord(const QString& report) {
    return (report + QStringLiteral("\r\n")).toUtf8();
}

void WriteAnalysis(const QString& fileName, const QString& report, Controls& controls,
                   LockWait* lockWait) {
    const QByteArray record = AnalysisRecord(report);
    const AppendResult result = AppendRecord(fileName, record, lockWait);
    // The user's own choice, as a cancelled save dialog is.
    if (result.outcome == Outcome::Cancelled) return;
    // Cancelled has to be dealt with before this test, or stopping the wait would be reported as a
    // failed save.
    if (result.outcome != Outcome::Appended) {
        // All three texts go into one arg call, so a "%2" inside a file name stays as it is and is
        // not taken for a placeholder.
        throw Failure(failure_number::kFileError,
                      QStringLiteral("The analysis could not be saved to \"%1\": %2.%3")
                          .arg(DisplayText(QDir::toNativeSeparators(fileName)),
                               Reason(result, record.size()), Leftover(result)));
    }
    controls.messageBox(QStringLiteral("Your parameters have been saved."), QStringLiteral("Saved"),
                        MessageButtons::Ok, MessageIcon::None);
}

void cmdSave_Click(const AnalysisState& state, Controls& controls, LockWait* lockWait) {
    const std::optional<QString> fileName =
        controls.runSaveDialog(QStringLiteral("Text Files (*.txt)"));
    if (!fileName) return;
    try {
        WriteAnalysis(*fileName, state.strAnalysis, controls, lockWait);
    } catch (const Failure& failure) {
        // Only a file error is turned into a message box here; a Failure with another number goes
        // on to the caller unchanged.
        if (failure.number() != failure_number::kFileError) throw;
        controls.messageBox(failure.description(), QStringLiteral("Tarvik"), MessageButtons::Ok,
                            MessageIcon::Error);
    }
}

}  // namespace tarvik

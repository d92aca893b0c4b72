/*
 * Throws the Failures that catalog code reports when data cannot be read, holds no features or
 * cannot be transformed; each function builds its text, with the path or name passed through
 * ShownFileName, and never returns.
 */
#include "import/catalog/catalog_failure.h"

#include "analysis/failure.h"
#include "import/catalog/file_name_bytes.h"

namespace tarvik::catalog {
namespace {
const QString kSource = QStringLiteral("ImportEnvelope");
}

void RaiseCannotRead(const QString& path, const QString& reason) {
    // An empty reason is replaced so that the message does not stop at its colon.
    const QString why = reason.isEmpty() ? QStringLiteral("GDAL gave no reason") : reason;
    throw Failure(failure_number::kCannotRead, kSource,
                  QStringLiteral("Cannot read %1: %2").arg(ShownFileName(path), why));
}

// Shares kCannotRead with RaiseCannotRead and RaiseNotData, so only the text tells the three
// apart.
void RaiseNothingAt(const QString& path) {
    throw Failure(failure_number::kCannotRead, kSource,
                  QStringLiteral("There is nothing at %1").arg(ShownFileName(path)));
}

void RaiseNotData(const QString& path) {
    throw Failure(
        failure_number::kCannotRead, kSource,
        QStringLiteral("%1 is not a file or folder that holds data").arg(ShownFileName(path)));
}

void RaiseNoFeatures(const QString& name) {
    throw Failure(
        failure_number::kNoFeatures, kSource,
        QStringLiteral("%1 has no features, so it has no extent").arg(ShownFileName(name)));
}

void RaiseCannotReproject(const QString& name, const QString& source, const QString& target,
                          const QString& reason) {
    // All four values go into one arg call: chained calls would replace a "%2" inside a file name.
    throw Failure(failure_number::kCannotReproject, kSource,
                  QStringLiteral("Cannot reproject %1 from %2 into %3: %4")
                      .arg(ShownFileName(name), source, target, reason));
}

}  // namespace tarvik::catalog

/*
 * Turns the ways reading a catalog item can go wrong into thrown Failures, each a number paired
 * with a finished message. The functions never return, so callers need no code after them. Paths
 * and names pass through DisplayText, while reasons and system names go in as given.
 */
#include "import/failure/catalog_failure.h"

#include "analysis/display_text.h"
#include "analysis/failure.h"
#include "base/file_name_bytes.h"

namespace tarvik::catalog {
void RaiseExceptionOnDataset() {
    throw Failure(failure_number::kExceptionOnDataset, QStringLiteral("Exception on dataset"));
}

void RaiseCannotRead(const QString& path, const QString& reason) {
    const QString why = reason.isEmpty() ? QStringLiteral("GDAL gave no reason") : reason;
    // Both places are filled in one pass, so a %2 inside the path is left alone and not replaced
    // by the reason.
    throw Failure(
        failure_number::kCannotRead,
        QStringLiteral("Cannot read %1: %2").arg(DisplayText(path, ControlCharacters::Kept), why));
}

// Shares its number with RaiseCannotRead and RaiseNotData, so only the message tells the three
// apart.
void RaiseNothingAt(const QString& path) {
    throw Failure(
        failure_number::kCannotRead,
        QStringLiteral("There is nothing at %1").arg(DisplayText(path, ControlCharacters::Kept)));
}

void RaiseNotData(const QString& path) {
    throw Failure(failure_number::kCannotRead,
                  QStringLiteral("%1 is not a file or folder that holds data")
                      .arg(DisplayText(path, ControlCharacters::Kept)));
}

void RaiseNoFeatures(const QString& name) {
    throw Failure(failure_number::kNoFeatures,
                  QStringLiteral("%1 has no features, so it has no extent")
                      .arg(DisplayText(name, ControlCharacters::Kept)));
}

void RaiseCannotReproject(const QString& name, const QString& source, const QString& target,
                          const QString& reason) {
    throw Failure(failure_number::kCannotReproject,
                  QStringLiteral("Cannot reproject %1 from %2 into %3: %4")
                      .arg(DisplayText(name, ControlCharacters::Kept), source, target, reason));
}

}  // namespace tarvik::catalog

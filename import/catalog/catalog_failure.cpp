#include "import/catalog/catalog_failure.h"

#include "analysis/failure.h"

namespace tarvik::catalog {
namespace {
const QString kSource = QStringLiteral("ImportEnvelope");
}

void RaiseCannotRead(const QString& path, const QString& reason) {
    const QString why = reason.isEmpty() ? QStringLiteral("GDAL gave no reason") : reason;
    throw Failure(failure_number::kCannotRead, kSource,
                  QStringLiteral("Cannot read %1: %2").arg(path, why));
}

void RaiseNothingAt(const QString& path) {
    throw Failure(failure_number::kCannotRead, kSource,
                  QStringLiteral("There is nothing at %1").arg(path));
}

void RaiseNotData(const QString& path) {
    throw Failure(failure_number::kCannotRead, kSource,
                  QStringLiteral("%1 is not a file or folder that holds data").arg(path));
}

void RaiseNoFeatures(const QString& name) {
    throw Failure(failure_number::kNoFeatures, kSource,
                  QStringLiteral("%1 has no features, so it has no extent").arg(name));
}

void RaiseMixedSystems(const QString& name, const QString& layers) {
    throw Failure(failure_number::kMixedCoordinateSystems, kSource,
                  QStringLiteral("The layers of %1 are in more than one coordinate system: %2")
                      .arg(name, layers));
}

}  // namespace tarvik::catalog

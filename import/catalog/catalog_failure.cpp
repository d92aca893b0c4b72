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

void RaiseNoFeatures(const QString& name) {
    throw Failure(failure_number::kNoFeatures, kSource,
                  QStringLiteral("%1 has no features, so it has no extent").arg(name));
}

}  // namespace tarvik::catalog

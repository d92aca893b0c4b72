#pragma once

// The system a test plans its analysis in, from a code or a PROJ string.

#include <QString>
#include <optional>

#include "import/catalog/system_database.h"
#include "tests/support/fixture_writing.h"

namespace tarvik::testing {

inline CoordinateSystem PlannedSystem(const QString& definition) {
    const std::optional<CoordinateSystem> system = catalog::SystemFromDefinition(definition).system;
    if (!system) FailFixture("no system " + definition.toStdString());
    return *system;
}

}  // namespace tarvik::testing

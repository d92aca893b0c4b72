#pragma once

// The coordinate systems of PROJ's database that an extent can be planned
// in, and the system a code or another definition names.

#include <QString>
#include <optional>
#include <vector>

#include "analysis/coordinate_system.h"

namespace tarvik::catalog {

struct SystemEntry {
    QString code;  // "EPSG:32618"
    QString name;  // "WGS 84 / UTM zone 18N"
    QString area;  // "Between 78°W and 72°W, northern hemisphere ..."
    bool projected = false;
};

// Geographic 2D and projected systems that are not deprecated, read once
// for the program's life, by code.
const std::vector<SystemEntry>& PlanningSystems();

// The entries whose code equals `text` or whose name holds every word of
// it, case aside; at most `limit`, in the database's order.
std::vector<const SystemEntry*> FindSystems(const QString& text, std::size_t limit);

// The system a code ("EPSG:4267"), a WKT or a PROJ string defines; never
// read from a file or the network. Nothing when GDAL does not understand it,
// nor when it names a file that PROJ may not open (+init=/etc/x:1,
// +nadgrids=/tmp/pipe): then `refusal` says why, "The coordinate system
// names a file that PROJ may not open: /etc/x is not in PROJ's grid
// folders (...)".
struct DefinedSystem {
    std::optional<CoordinateSystem> system;
    QString refusal;
};
DefinedSystem SystemFromDefinition(const QString& definition);

}  // namespace tarvik::catalog

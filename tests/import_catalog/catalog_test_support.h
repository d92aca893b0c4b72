#pragma once

// What every catalog test needs: readable failure output for Qt and catalog
// types, and the GDAL fixtures, built once per test program.

#include <QString>
#include <ostream>

#include "import/catalog/catalog.h"
#include "tests/support/gdal_fixtures.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tarvik::catalog {
void PrintTo(const Extent& e, std::ostream* out);
void PrintTo(EntryKind kind, std::ostream* out);
void PrintTo(PickKind kind, std::ostream* out);
void PrintTo(const Entry& entry, std::ostream* out);
bool operator==(const Entry& a, const Entry& b);
}  // namespace tarvik::catalog

namespace tarvik::testing {}  // namespace tarvik::testing

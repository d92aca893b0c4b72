#pragma once

// Small datasets written with GDAL from well-known text, and the byte
// patches that make their headers or records lie, for the tests of the true
// extent per format.

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <string>
#include <vector>

#include "import/catalog/catalog.h"

namespace tarvik::testing {

// Writes one layer named after the file with one feature per WKT (empty:
// a feature without geometry) and an attribute "name". Throws
// std::runtime_error when GDAL fails.
void WriteWktLayer(const char* driver, const QString& path, const std::vector<std::string>& wkts,
                   std::initializer_list<const char*> layerOptions = {});

// The union of every geometry's envelope as GDAL reads them.
catalog::Extent GdalGeometriesExtent(const QString& path);

QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
void PutLittleEndianDouble(QByteArray& bytes, qsizetype at, double value);

}  // namespace tarvik::testing

/*
 * Writes small one-layer datasets through GDAL, reads their extent back as GDAL sees it, and moves
 * raw bytes between disk and memory so that tests can patch them. A test first writes a layer,
 * which is closed when WriteWktLayer returns, then reads a file's bytes, patches them and writes
 * them back. GdalGeometriesExtent gives an independent answer to compare with. Failures go through
 * FailFixture, so a broken fixture isn't mistaken for a wrong result.
 */
#include "tests/import_catalog/true_extent_fixtures.h"

#include <ogrsf_frmts.h>

#include <QFile>
#include <QFileInfo>
#include <bit>
#include <cstdint>
#include <stdexcept>

#include "tests/support/fixture_writing.h"

namespace tarvik::testing {

void WriteWktLayer(const char* driverName, const QString& path,
                   const std::vector<std::string>& wkts,
                   std::initializer_list<const char*> layerOptions) {
    GDALDatasetUniquePtr dataset = CreateVectorDataset(driverName, path);
    std::vector<const char*> options(layerOptions);
    // GDAL takes creation options as a null-terminated list.
    options.push_back(nullptr);
    OGRSpatialReference srs;
    srs.importFromEPSG(25832);
    OGRwkbGeometryType type = wkbUnknown;
    // A layer's type is fixed at creation, so the first text that parses decides it: with "",
    // "POINT (1 1)" the type is point. Text that doesn't parse is passed over here and fails in
    // the loop below.
    for (const std::string& wkt : wkts) {
        OGRGeometry* geometry = nullptr;
        if (!wkt.empty() &&
            OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry) == OGRERR_NONE) {
            type = geometry->getGeometryType();
            delete geometry;
            break;
        }
    }
    OGRLayer* layer = dataset->CreateLayer(QFileInfo(path).completeBaseName().toUtf8().constData(),
                                           &srs, type, const_cast<char**>(options.data()));
    if (layer == nullptr) FailFixture("create layer in " + LocalPath(path));
    OGRFieldDefn name("name", OFTString);
    if (layer->CreateField(&name) != OGRERR_NONE) FailFixture("create field");
    int index = 0;
    for (const std::string& wkt : wkts) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        feature->SetField(0, ("feature " + std::to_string(index++)).c_str());
        if (!wkt.empty()) {
            OGRGeometry* geometry = nullptr;
            if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry) != OGRERR_NONE)
                FailFixture("parse " + wkt);
            // The feature takes ownership of the geometry and frees it.
            feature->SetGeometryDirectly(geometry);
        }
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) FailFixture("write " + wkt);
    }
}

catalog::Extent GdalGeometriesExtent(const QString& path) {
    GDALDatasetUniquePtr dataset(GDALDataset::Open(LocalPath(path).c_str(), GDAL_OF_VECTOR));
    if (!dataset) FailFixture("open " + LocalPath(path));
    // Starts out empty, so the first Merge takes over that geometry's box; with no geometries it
    // stays empty.
    OGREnvelope all;
    for (OGRLayer* layer : dataset->GetLayers())
        for (const OGRFeatureUniquePtr& feature : *layer)
            if (const OGRGeometry* geometry = feature->GetGeometryRef();
                geometry != nullptr && !geometry->IsEmpty()) {
                OGREnvelope part;
                geometry->getEnvelope(&part);
                all.Merge(part);
            }
    return {all.MinX, all.MinY, all.MaxX, all.MaxY};
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) FailFixture("read " + LocalPath(path));
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        FailFixture("write " + LocalPath(path));
}

void PutLittleEndianDouble(QByteArray& bytes, qsizetype at, double value) {
    // Shifting the bits makes the result independent of the host's byte order: 1.0 gives six zero
    // bytes, then F0 3F.
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8) bytes[at + i] = char(bits & 0xff);
}

}  // namespace tarvik::testing

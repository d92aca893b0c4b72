/*
 * Turns geometries into flat, sorted vertex lists, either as they stand or snapped to a grid, so
 * that predicted storage can be compared with what GDAL read back. Both kinds of list go through
 * the same collecting and sorting, which leaves snapping as the one difference between them. The
 * remaining functions make the other side of the comparison: they write WKT shapes to a source
 * file, run ogr2ogr as a separate process and open its result. No function here registers GDAL's
 * drivers, so the caller must do that first.
 */
#include "tests/check/gdal_round_trip.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>

namespace tarvik::testing {
namespace {

// Appends to `out`, recursing through rings and members; a null `grid` leaves coordinates as they
// are. `single` picks the snapping rule and is passed on as false, so a point inside a multipoint
// snaps as a vertex, unlike a lone point.
void Collect(const OGRGeometry& geometry, bool single, const check::CheckGrid* grid,
             std::vector<StoredVertex>& out) {
    // Flattening drops the Z and M flags, so a POINT ZM also matches wkbPoint below.
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    const auto add = [&](const OGRPoint& point) {
        StoredVertex vertex{point.getX(), point.getY(), point.Is3D() ? point.getZ() : NAN,
                            point.IsMeasured() ? point.getM() : NAN};
        // An absent Z or M is not snapped, so its NaN keeps the same bits in both kinds of list
        // and SameBits can match it.
        if (grid) {
            const auto snap = single ? check::SnapPointValue : check::SnapVertexValue;
            vertex.x = snap(vertex.x, check::Axis::X, *grid).value;
            vertex.y = snap(vertex.y, check::Axis::Y, *grid).value;
            if (point.Is3D()) vertex.z = snap(vertex.z, check::Axis::Z, *grid).value;
            if (point.IsMeasured()) vertex.m = snap(vertex.m, check::Axis::M, *grid).value;
        }
        out.push_back(vertex);
    };
    if (type == wkbPoint) {
        if (!geometry.IsEmpty()) add(*geometry.toPoint());
    } else if (type == wkbLineString || type == wkbLinearRing) {
        OGRPoint point;
        const OGRSimpleCurve& curve = *geometry.toSimpleCurve();
        for (int i = 0; i < curve.getNumPoints(); ++i) {
            curve.getPoint(i, &point);
            add(point);
        }
    } else if (type == wkbPolygon) {
        // A ring's closing vertex is collected too, so a square gives five entries; reversing the
        // ring leaves the sorted list unchanged.
        for (const OGRLinearRing* ring : *geometry.toPolygon()) Collect(*ring, false, grid, out);
    } else if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
        for (const OGRGeometry* member : *geometry.toGeometryCollection()) {
            Collect(*member, false, grid, out);
        }
    } else {
        // Fails the test for an unhandled type, since two empty lists would otherwise compare as
        // equal.
        ADD_FAILURE() << "no vertices collected from " << OGRGeometryTypeToName(type);
    }
}

// Orders by bit pattern because NaN has no place in an ordering by `<`, which std::sort needs. The
// order is not numeric: the sign bit puts -0.25 after 3.
std::vector<StoredVertex> Sorted(std::vector<StoredVertex> vertices) {
    const auto key = [](const StoredVertex& v) {
        return std::array<uint64_t, 4>{std::bit_cast<uint64_t>(v.x), std::bit_cast<uint64_t>(v.y),
                                       std::bit_cast<uint64_t>(v.z), std::bit_cast<uint64_t>(v.m)};
    };
    std::sort(vertices.begin(), vertices.end(),
              [&](const StoredVertex& a, const StoredVertex& b) { return key(a) < key(b); });
    return vertices;
}

}  // namespace

std::vector<StoredVertex> SortedVertices(const OGRGeometry& geometry) {
    std::vector<StoredVertex> vertices;
    Collect(geometry, wkbFlatten(geometry.getGeometryType()) == wkbPoint, nullptr, vertices);
    return Sorted(std::move(vertices));
}

std::vector<StoredVertex> PredictedVertices(const OGRGeometry& geometry,
                                            const check::CheckGrid& grid) {
    std::vector<StoredVertex> vertices;
    Collect(geometry, wkbFlatten(geometry.getGeometryType()) == wkbPoint, &grid, vertices);
    return Sorted(std::move(vertices));
}

// Compares position by position, so both lists must come sorted in the same way.
bool SameBits(const std::vector<StoredVertex>& a, const std::vector<StoredVertex>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (const auto member :
             {&StoredVertex::x, &StoredVertex::y, &StoredVertex::z, &StoredVertex::m}) {
            if (std::bit_cast<uint64_t>(a[i].*member) != std::bit_cast<uint64_t>(b[i].*member)) {
                return false;
            }
        }
    }
    return true;
}

std::string VerticesText(const std::vector<StoredVertex>& vertices) {
    std::ostringstream text;
    // Seventeen significant digits are enough to tell any two different doubles apart.
    text.precision(17);
    for (const StoredVertex& v : vertices)
        text << "(" << v.x << " " << v.y << " " << v.z << " " << v.m << ") ";
    return text.str();
}

Ogr2ogrResult RunOgr2ogrWords(const QString& target, const QString& source, const QString& layer,
                              const QString& options, bool append) {
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("OpenFileGDB")};
    if (append) arguments << QStringLiteral("-append") << QStringLiteral("-update");
    arguments << target << source;
    if (!layer.isEmpty()) arguments << layer;
    // Splits at every space, so no single option may contain one.
    if (!options.isEmpty()) arguments += options.split(QLatin1Char(' '));
    QProcess ogr2ogr;
    ogr2ogr.start(QStringLiteral("ogr2ogr"), arguments);
    Ogr2ogrResult result;
    // Also false when the program could not be started; exitCode then keeps its initial -1.
    if (!ogr2ogr.waitForFinished(60000)) {
        ogr2ogr.kill();
        ogr2ogr.waitForFinished(5000);
        result.errors = "ogr2ogr did not finish";
        return result;
    }
    // After a crash QProcess's exit code means nothing, so -1 stands in for it.
    result.exitCode = ogr2ogr.exitStatus() == QProcess::NormalExit ? ogr2ogr.exitCode() : -1;
    result.errors = ogr2ogr.readAllStandardError().toStdString();
    return result;
}

DatasetHolder OpenVector(const QString& path, bool update) {
    return DatasetHolder(GDALDataset::Open(
        path.toUtf8().constData(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY)));
}

void WriteGeopackageLayer(const QString& path, const char* layerName,
                          const std::vector<std::string>& wkts, const char* driverName) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    ASSERT_NE(driver, nullptr);
    // The first call for a path finds nothing to open and creates the file; later calls add layers
    // to it. Closing the holder on return flushes the data for the next reader.
    DatasetHolder dataset(OpenVector(path, true));
    if (!dataset) {
        dataset.reset(driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    }
    ASSERT_TRUE(dataset);
    std::vector<std::unique_ptr<OGRGeometry>> geometries;
    for (const std::string& wkt : wkts) {
        OGRGeometry* geometry = nullptr;
        ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry), OGRERR_NONE)
            << wkt;
        geometries.emplace_back(geometry);
    }
    // The first geometry sets the layer's type, Z and M included.
    OGRLayer* layer = dataset->CreateLayer(
        layerName, nullptr, geometries.empty() ? wkbUnknown : geometries[0]->getGeometryType(),
        nullptr);
    ASSERT_NE(layer, nullptr);
    for (const auto& geometry : geometries) {
        OGRFeature feature(layer->GetLayerDefn());
        // SetGeometry stores a copy, so `geometries` still owns the original.
        feature.SetGeometry(geometry.get());
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
}

}  // namespace tarvik::testing

// Check Data on GeoJSON files: our own reader, on all cores, gives the
// figures, the worst features and the feature ids of GDAL's driver, which
// reads the same bytes from memory (a /vsimem path is always GDAL's); what
// our reader leaves to GDAL gets GDAL's answer; progress and Cancel reach
// the chunked passes.

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "import/check_read/check_data.h"
#include "import/check_read/geojson_check_read.h"

namespace tarvik::catalog {
namespace {

// Enough features for two chunks of the features array (a chunk is at
// least 1 MiB) and for features that cross the end of a reader's window.
constexpr int kFeatures = 8000;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string Position(double x, double y) { return "[" + Number(x) + "," + Number(y) + "]"; }

std::string Ring(const std::vector<std::pair<double, double>>& points) {
    std::string ring = "[";
    for (const auto& [x, y] : points) ring += (ring.size() > 1 ? "," : "") + Position(x, y);
    return ring + "," + Position(points.front().first, points.front().second) + "]";
}

// Geometries of every type, on a grid of 0.001 steps: slivers that
// collapse, near-duplicate vertices that merge, a notch that snaps onto the
// opposite edge (valid, then invalid), holes, multipolygons, short lines,
// null geometries, and vertices a little off the steps.
std::string Geometry(int i) {
    const double x = 1000 + (i % 150) * 40.0003;
    const double y = 2000 + (i / 150) * 40.0007;
    const auto box = [&](double dx, double dy, double w, double h) {
        return Ring({{x + dx, y + dy},
                     {x + dx + w, y + dy},
                     {x + dx + w, y + dy + h},
                     {x + dx, y + dy + h}});
    };
    switch (i % 9) {
        case 0:
            return R"({"type":"Polygon","coordinates":[)" + box(0, 0, 10 + i % 7, 12) + "]}";
        case 1:  // less than half a step high
            return R"({"type":"Polygon","coordinates":[)" + box(0, 0, 10, 0.0004) + "]}";
        case 2:  // two vertices a fraction of a step apart
            return R"({"type":"Polygon","coordinates":[)" +
                   Ring({{x, y}, {x + 10, y}, {x + 10.0002, y + 0.0001}, {x + 10, y + 10}}) + "]}";
        case 3:  // a notch a fraction of a step above the bottom edge
            return R"({"type":"Polygon","coordinates":[)" +
                   Ring({{x, y},
                         {x + 10, y},
                         {x + 10, y + 10},
                         {x + 5, y + 0.0004 + (i % 5) * 1e-5},
                         {x, y + 10}}) +
                   "]}";
        case 4:
            return R"({"type":"Polygon","coordinates":[)" + box(0, 0, 20, 20) + "," +
                   box(5, 5, 3 + (i % 11) * 0.1, 4) + "]}";
        case 5:
            return R"({"type":"MultiPolygon","coordinates":[[)" + box(0, 0, 8, 8) + "," +
                   box(2, 2, 2, 2) + "],[" + box(10, 0, 0.0003, 5) + "]]}";
        case 6:
            return i % 2 == 0 ? R"({"type":"LineString","coordinates":[)" + Position(x, y) + "," +
                                    Position(x + 0.0003, y) + "]}"
                              : R"({"type":"MultiLineString","coordinates":[[)" + Position(x, y) +
                                    "," + Position(x + 7.00049, y + 3) + "],[" +
                                    Position(x, y + 1) + "," + Position(x + 2, y + 1.0001) + "]]}";
        case 7:
            return i % 2 == 0 ? R"({"type":"Point","coordinates":)" + Position(x + 0.0005, y) + "}"
                              : R"({"type":"MultiPoint","coordinates":[)" + Position(x, y) + "," +
                                    Position(x + 0.00049, y + 0.00051) + "]}";
        default:
            return "null";
    }
}

enum class Ids { None, PropertiesFromZero, FeatureFromOne, Shuffled, Strings };

// A feature collection of `count` features, `geometry(i)` each.
std::string Collection(Ids ids, std::string (*geometry)(int), int count = kFeatures) {
    std::string text = R"({"type":"FeatureCollection","crs":{"type":"name","properties":{"name":)"
                       R"("urn:ogc:def:crs:EPSG::3857"}},"features":[)";
    text += "\n";
    for (int i = 0; i < count; ++i) {
        std::string feature = R"({"type":"Feature",)";
        if (ids == Ids::FeatureFromOne) feature += R"("id":)" + std::to_string(i + 1) + ",";
        if (ids == Ids::Strings) feature += R"("id":"f)" + std::to_string(i) + R"(",)";
        feature += R"("properties":{)";
        if (ids == Ids::PropertiesFromZero) feature += R"("id":)" + std::to_string(i) + ",";
        if (ids == Ids::Shuffled) feature += R"("id":)" + std::to_string((i * 7) % count) + ",";
        feature += R"("name":"f \"x\" )" + std::to_string(i) + R"("},"geometry":)" + geometry(i);
        text += (i > 0 ? ",\n" : "") + feature + "}";
    }
    return text + "\n]}\n";
}

// Empty parts and empty geometries, which GDAL reads in ways of its own.
std::string WithEmptyArrays(int i) {
    if (i % 4 == 0) return R"({"type":"Polygon","coordinates":[]})";
    if (i % 4 == 1) return R"({"type":"LineString","coordinates":[]})";
    if (i % 4 == 2) {
        return R"({"type":"MultiPolygon","coordinates":[[[[0,0],[10,0],[10,0.0004],[0,0]]],[]]})";
    }
    return Geometry(i);
}

std::string WithCollections(int i) {
    if (i != kFeatures / 2) return Geometry(i);
    return R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1,2]}]})";
}

std::string WithZ(int i) {
    return i == kFeatures - 1 ? R"({"type":"Point","coordinates":[1,2,3]})" : Geometry(i);
}

struct Case {
    const char* name;
    Ids ids;
    std::string (*geometry)(int);
    bool ownReader;  // whether our reader judges the file
};

const Case kCases[] = {
    {"MixedTypesWithoutIds", Ids::None, Geometry, true},
    {"PropertyIdsFromZero", Ids::PropertiesFromZero, Geometry, true},
    {"FeatureIdsFromOne", Ids::FeatureFromOne, Geometry, true},
    {"EmptyPartsAndGeometries", Ids::None, WithEmptyArrays, true},
    {"IdsOutOfOrderLeftToGdal", Ids::Shuffled, Geometry, false},
    {"StringIdsLeftToGdal", Ids::Strings, Geometry, false},
    {"GeometryCollectionLeftToGdal", Ids::None, WithCollections, false},
    {"ThirdOrdinateLeftToGdal", Ids::None, WithZ, false},
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }
// For messages: gtest would print the enumeration's bytes.
const char* Name(GeoJsonCheck read) {
    return read == GeoJsonCheck::Checked     ? "Checked"
           : read == GeoJsonCheck::Cancelled ? "Cancelled"
                                             : "LeftToGdal";
}

check::CheckGrid Grid() {
    check::CheckGrid grid;
    grid.x = grid.y = check::AxisGrid{0, 1000, 0.001};
    grid.accuracyText = QStringLiteral("0.001");
    return grid;
}

// Every feature that does more than move, so that ties at the list's end
// cannot make the lists differ.
constexpr int kWorst = kFeatures;

check::CheckSummary GdalSummary(const std::string& text, const QString& name) {
    const std::string path = "/vsimem/" + name.toStdString() + ".geojson";
    VSIFCloseL(VSIFileFromMemBuffer(path.c_str(),
                                    reinterpret_cast<GByte*>(const_cast<char*>(text.data())),
                                    text.size(), FALSE));
    CheckRequest request;
    request.catalogPaths = {QString::fromStdString(path)};
    request.grid = Grid();
    request.worstCount = kWorst;
    std::optional<check::CheckSummary> summary = CheckData(request, [](double) { return true; });
    VSIUnlink(path.c_str());
    if (!summary) ADD_FAILURE() << "GDAL's reading was cancelled";
    return summary.value_or(check::CheckSummary{});
}

std::vector<check::WorstFeature> ById(std::vector<check::WorstFeature> worst) {
    std::sort(worst.begin(), worst.end(),
              [](const auto& a, const auto& b) { return a.featureId < b.featureId; });
    return worst;
}

void ExpectSameFigures(const check::CheckSummary& ours, const check::CheckSummary& gdal) {
    EXPECT_EQ(ours.features, gdal.features);
    EXPECT_EQ(ours.vertices, gdal.vertices);
    EXPECT_EQ(ours.movedVertices, gdal.movedVertices);
    EXPECT_EQ(ours.maxDisplacement, gdal.maxDisplacement);
    // Summed in another order.
    EXPECT_NEAR(ours.sumDisplacement, gdal.sumDisplacement, 1e-9 * gdal.sumDisplacement);
    EXPECT_EQ(ours.mergedVertices, gdal.mergedVertices);
    EXPECT_EQ(ours.outsideVertices, gdal.outsideVertices);
    EXPECT_EQ(ours.refusedFeatures, gdal.refusedFeatures);
    EXPECT_EQ(ours.invalidBefore, gdal.invalidBefore);
    EXPECT_EQ(ours.byOutcome, gdal.byOutcome);
    const std::vector<check::WorstFeature> a = ById(ours.worst);
    const std::vector<check::WorstFeature> b = ById(gdal.worst);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("feature " + std::to_string(b[i].featureId));
        ASSERT_EQ(a[i].featureId, b[i].featureId);
        EXPECT_EQ(a[i].check.outcome, b[i].check.outcome);
        EXPECT_EQ(a[i].check.maxDisplacement, b[i].check.maxDisplacement);
        EXPECT_EQ(a[i].check.where, b[i].check.where);
        ASSERT_EQ(a[i].check.parts.size(), b[i].check.parts.size());
        for (std::size_t p = 0; p < a[i].check.parts.size(); ++p) {
            EXPECT_EQ(a[i].check.parts[p].before, b[i].check.parts[p].before);
            EXPECT_EQ(a[i].check.parts[p].after, b[i].check.parts[p].after);
        }
    }
}

class GeoJsonCheckTest : public ::testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() { GDALAllRegister(); }

    QString WriteFile(const std::string& text) {
        const QString path = folder_.filePath(QStringLiteral("features.geojson"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
        return path;
    }

    QTemporaryDir folder_;
};

TEST_P(GeoJsonCheckTest, GivesTheFiguresAndIdsOfGdalsReading) {
    const Case& row = GetParam();
    const std::string text = Collection(row.ids, row.geometry);
    ASSERT_GT(text.size(), std::size_t{1} << 20);
    const QString path = WriteFile(text);
    const check::CheckSummary gdal = GdalSummary(text, QString::fromLatin1(row.name));
    ASSERT_GT(gdal.count(check::Outcome::Collapses), 0);

    const Progress always = [](double) { return true; };
    ProgressPacer pacer(always);
    check::CheckTally tally(Grid(), kWorst);
    const GeoJsonCheck read = CheckGeoJsonFile(path, path, Grid(), kWorst, pacer, tally);
    const check::CheckSummary ours = std::move(tally).summary();
    if (row.ownReader) {
        ASSERT_STREQ(Name(read), "Checked");
        EXPECT_GT(gdal.count(check::Outcome::BecomesInvalid), 0);
        ExpectSameFigures(ours, gdal);
    } else {
        EXPECT_STREQ(Name(read), "LeftToGdal");
        EXPECT_EQ(ours.features, 0) << "features added by a reading left to GDAL";
    }

    // Through Check Data, whichever reader reads it.
    CheckRequest request;
    request.catalogPaths = {path};
    request.grid = Grid();
    request.worstCount = kWorst;
    const std::optional<check::CheckSummary> checked = CheckData(request, always);
    ASSERT_TRUE(checked.has_value());
    ExpectSameFigures(*checked, gdal);
    EXPECT_EQ(checked->worst.front().dataset, path);
}

INSTANTIATE_TEST_SUITE_P(Files, GeoJsonCheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The chunked passes report progress past the first pass's share, up to the
// whole, and a Cancel there stops the reading with nothing added.
TEST(GeoJsonCheckProgress, ReachesTheChunkedPassesAndCancelsThere) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("features.geojson"));
    const std::string text = Collection(Ids::None, Geometry);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
    file.close();

    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "to the end");
        std::vector<double> shares;
        // Slower than the pacer's interval, so that every report gets through.
        const Progress progress = [&](double share) {
            std::this_thread::sleep_for(std::chrono::milliseconds(35));
            shares.push_back(share);
            return !(cancel && share > 0.2);
        };
        ProgressPacer pacer(progress);
        check::CheckTally tally(Grid(), 10);
        const GeoJsonCheck read = CheckGeoJsonFile(path, path, Grid(), 10, pacer, tally);
        ASSERT_FALSE(shares.empty());
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        if (cancel) {
            EXPECT_STREQ(Name(read), "Cancelled");
            EXPECT_GT(shares.back(), 0.2);
            EXPECT_LT(shares.back(), 1.0);
            EXPECT_EQ(std::move(tally).summary().features, 0);
        } else {
            EXPECT_STREQ(Name(read), "Checked");
            EXPECT_DOUBLE_EQ(shares.back(), 1.0);
        }
    }
}

}  // namespace
}  // namespace tarvik::catalog

// A layer read in batches for the threads that work on them: every
// geometry once, in order, with its feature's id; the features without one
// left out; Cancel at a report ends the read; a failure GDAL reports midway
// is a message that names the layer.

#include "import/catalog/layer_batches.h"

#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "tests/import_catalog/shapefile_bytes.h"
#include "tests/support/fixture_writing.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;

// Runs LayerBatchReader over layers whose content is known in advance, and checks the batches it
// hands out. MakeLayer builds an in-memory layer, ReadAll gathers the rounds until the end or a
// cancel, and the tests compare ids, coordinates and reported shares with what was put in. The
// failure test reads a shapefile with one damaged record instead. In each test the pacer and the
// error capture are created before the reader that is given them, and so outlive it.
const Progress kAlways = [](double) { return true; };

// An in-memory layer of `count` features with one attribute; `hasGeometry`
// picks the features that get a point, `isEmpty` those whose point is empty.
struct MemoryLayer {
    // Owns the layer below, so the pointer is valid only as long as this dataset lives.
    GDALDatasetUniquePtr dataset;
    OGRLayer* layer = nullptr;
};

template <typename HasGeometry, typename IsEmpty>
MemoryLayer MakeLayer(int count, HasGeometry hasGeometry, IsEmpty isEmpty) {
    GDALAllRegister();
    MemoryLayer made{GDALDatasetUniquePtr(GetGDALDriverManager()->GetDriverByName("Memory")->Create(
        "", 0, 0, 0, GDT_Unknown, nullptr))};
    made.layer = made.dataset->CreateLayer("points", nullptr, wkbPoint, nullptr);
    OGRFieldDefn name("name", OFTString);
    if (made.layer == nullptr || made.layer->CreateField(&name) != OGRERR_NONE)
        FailFixture("memory layer");
    for (int i = 0; i < count; ++i) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(made.layer->GetLayerDefn()));
        feature->SetField(0, "a point");
        if (hasGeometry(i)) {
            auto point = std::make_unique<OGRPoint>(i, 1);
            if (isEmpty(i)) point->empty();
            // The feature takes ownership of the released point. A feature that skips this branch
            // has no geometry at all, which differs from one with an empty point.
            feature->SetGeometryDirectly(point.release());
        }
        // The layer numbers its features from 0 in the order they are added, so feature i gets id
        // i and, if its point is not empty, x = i. The tests rely on both.
        if (made.layer->CreateFeature(feature.get()) != OGRERR_NONE) FailFixture("feature");
    }
    return made;
}

// Every round until the end, or until a round says the read was cancelled.
struct Rounds {
    std::vector<GeometryBatch> batches;
    bool cancelled = false;
};

Rounds ReadAll(LayerBatchReader& reader, std::size_t batchesPerRound) {
    Rounds rounds;
    for (;;) {
        std::vector<GeometryBatch> round;
        // False means cancelled, while true with an empty round means the layer is exhausted.
        // Batches that came with a cancelled round are still kept, so a test can count what was
        // read before the cancel.
        rounds.cancelled = !reader.readRound(round, batchesPerRound);
        const bool ended = round.empty();
        for (GeometryBatch& batch : round) rounds.batches.push_back(std::move(batch));
        if (rounds.cancelled || ended) return rounds;
    }
}

TEST(LayerBatchReader, GivesEachGeometryOnceInOrderInFullBatches) {
    struct Case {
        const char* name;
        int features;
    };
    for (const Case& c : {Case{"empty layer", 0}, Case{"one short batch", 3},
                          Case{"several rounds with a short last batch", 2000}}) {
        SCOPED_TRACE(c.name);
        // Of 2000 features 286 have no geometry and 182 would have an empty one; 26 are in both
        // groups, so 1558 geometries are expected. With 3 features neither rule applies and all
        // are expected.
        const auto hasGeometry = [](int i) { return i % 7 != 3; };
        const auto isEmpty = [](int i) { return i % 11 == 5; };
        MemoryLayer made = MakeLayer(c.features, hasGeometry, isEmpty);
        std::vector<GIntBig> expected;
        for (int i = 0; i < c.features; ++i)
            if (hasGeometry(i) && !isEmpty(i)) expected.push_back(i);
        // A read left midway must not shorten the next.
        OGRFeatureUniquePtr(made.layer->GetNextFeature());
        ProgressPacer pacer(kAlways);
        GdalErrorCapture capture;
        std::vector<GIntBig> fids;
        std::vector<double> xs;
        {
            // The enclosing block ends the reader's life before the last check, which expects the
            // attribute to be read again once the reader is gone.
            LayerBatchReader reader(*made.layer, QStringLiteral("points"), pacer, capture);
            EXPECT_TRUE(made.layer->GetLayerDefn()->GetFieldDefn(0)->IsIgnored());
            const Rounds rounds = ReadAll(reader, 2);
            EXPECT_FALSE(rounds.cancelled);
            for (std::size_t b = 0; b < rounds.batches.size(); ++b) {
                const GeometryBatch& batch = rounds.batches[b];
                ASSERT_EQ(batch.fids.size(), batch.geometries.size());
                // The index runs over the batches of all rounds, so a short batch at the end of a
                // round that is not the last fails here too.
                if (b + 1 < rounds.batches.size()) {
                    EXPECT_EQ(batch.size(), kGeometriesPerBatch);
                }
                EXPECT_GT(batch.size(), 0u);
                for (std::size_t i = 0; i < batch.size(); ++i) {
                    fids.push_back(batch.fids[i]);
                    xs.push_back(batch.geometries[i]->toPoint()->getX());
                }
            }
            // An empty layer has no features to take a share of, so its share is left unchecked.
            if (c.features > 0) {
                EXPECT_DOUBLE_EQ(reader.share(), 1.0);
            }
        }
        EXPECT_EQ(fids, expected);
        // x was set to the feature's number, so this shows that each geometry still sits beside
        // its own id.
        for (std::size_t i = 0; i < fids.size(); ++i) EXPECT_EQ(xs[i], double(fids[i]));
        EXPECT_FALSE(made.layer->GetLayerDefn()->GetFieldDefn(0)->IsIgnored())
            << "the attributes stay ignored after the read";
    }
}

TEST(LayerBatchReader, CancelAtAReportEndsTheRead) {
    // Each feature has a point, so the geometries counted below equal the features read.
    MemoryLayer made = MakeLayer(
        5000, [](int) { return true; }, [](int) { return false; });
    std::vector<double> shares;
    const Progress cancel = [&](double share) {
        shares.push_back(share);
        return false;
    };
    ProgressPacer pacer(cancel);
    GdalErrorCapture capture;
    LayerBatchReader reader(*made.layer, QStringLiteral("points"), pacer, capture);
    const Rounds rounds = ReadAll(reader, 100);
    EXPECT_TRUE(rounds.cancelled);
    std::size_t geometries = 0;
    for (const GeometryBatch& batch : rounds.batches) geometries += batch.size();
    EXPECT_EQ(geometries, 1024u) << "the features read before the first report, and no more";
    ASSERT_EQ(shares.size(), 1u);
    // The share counts features read against the whole layer: 1024 of 5000 is 0.2048.
    EXPECT_DOUBLE_EQ(shares.front(), 1024.0 / 5000.0);
    std::vector<GeometryBatch> after;
    // A cancelled reader stays cancelled: another round returns false and adds nothing.
    EXPECT_FALSE(reader.readRound(after, 100));
    EXPECT_TRUE(after.empty());
}

TEST(LayerBatchReader, AFailureMidwayNamesTheLayerAndGdalsReason) {
    constexpr std::int32_t kLine = 3;
    std::vector<QByteArray> records;
    // Each record is a line of one part, starting at point 0, with two points: record 5 runs from
    // (5, 0) to (6, 1).
    for (int i = 0; i < 600; ++i) records.push_back(PartsRecord(kLine, {0}, {{i, 0}, {i + 1, 1}}));
    // Record 400 claims a million points in room for two: GDAL refuses it.
    qToLittleEndian<std::int32_t>(1'000'000, records[400].data() + 40);
    QTemporaryDir folder;
    const QString shp = QDir(folder.path()).filePath(QStringLiteral("lines.shp"));
    WriteShapefile(shp, MakeShapefile(kLine, records));
    GDALAllRegister();
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(LocalPath(shp).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(dataset);
    ProgressPacer pacer(kAlways);
    GdalErrorCapture capture;
    LayerBatchReader reader(*dataset->GetLayer(0), QStringLiteral("lines.shp"), pacer, capture);
    std::vector<GeometryBatch> round;
    try {
        // The 400 sound records before the damaged one do not turn the failure into a short read:
        // the call has to throw.
        reader.readRound(round, 100);
        ADD_FAILURE() << "a corrupt record was read";
    } catch (const Failure& failure) {
        const std::string text = failure.description().toStdString();
        EXPECT_NE(text.find("Cannot read lines.shp: "), std::string::npos) << text;
        EXPECT_NE(text.find("Corrupted .shp file"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tarvik::catalog

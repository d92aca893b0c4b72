// Geometries far longer than the window a file is read through: read in
// time and memory proportional to their length, with progress and Cancel
// inside them, on one thread and on several.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/geojson/padded_text.h"
#include "tests/geojson/geojson_fixtures.h"

namespace tarvik::test {
namespace {

using Status = GeoJsonExtentResult::Status;

// Removes the file on every path; named by the process, as suites of other
// checkouts may run at the same time.
class TempFile {
  public:
    TempFile(const std::string& name, const std::string& text)
        : path_(std::filesystem::temp_directory_path() /
                ("tarvik_" + name + "_" + std::to_string(::getpid()))) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

TEST(PaddedTextWindow, AKeptWindowDoublesWhileAValueIsScanned) {
    std::string text;
    for (int i = 0; text.size() < (std::size_t{64} << 10); ++i) text += std::to_string(i) + ",";
    const TempFile file("padded_text_kept", text);
    PaddedText padded(file.path(), 64, 4096);
    ASSERT_TRUE(padded.isOpen()) << padded.error();
    padded.keepFrom(0);
    for (std::size_t at = 0; at < text.size(); at += padded.from(at).size()) {
    }
    EXPECT_EQ(std::string(padded.span(0, text.size()), text.size()), text);
    // 4 KiB doubled four times holds 64 KiB; one byte more each time was
    // tens of thousands of reads, each copying the window.
    EXPECT_LE(padded.loads(), 6u);
}

struct LongCase {
    const char* name;
    bool plain;
    unsigned threads;
    std::size_t chunkBytes;
};

class LongGeometry : public testing::TestWithParam<LongCase> {};

// Through a window of 4 KiB, a polygon of about 80 of them.
TEST_P(LongGeometry, ReadsAsWhenTheTextIsInMemory) {
    const LongCase& form = GetParam();
    const int vertices = 20000;
    const LongPolygon polygon = LongPolygonCollection(vertices, form.plain);
    const TempFile file("long_geometry", polygon.text);
    GeoJsonReadOptions options{form.threads, form.chunkBytes, nullptr};
    options.blockBytes = 4096;
    const GeoJsonExtentResult read = ReadGeoJsonExtent(file.path(), nullptr, options);
    ASSERT_EQ(read.status, Status::Extent) << read.message;
    EXPECT_EQ(read.minX, -3);
    EXPECT_EQ(read.minY, 0.5);
    EXPECT_EQ(read.maxX, (vertices - 2) / 8 + ((vertices - 2) % 8) / 10.0 + 0.025);
    EXPECT_EQ(read.maxY, 1000.75);
    EXPECT_EQ(ReadingDifference(ReadText(polygon.text), read), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, LongGeometry,
                         testing::Values(LongCase{"PlainOnOneThread", true, 1, 0},
                                         LongCase{"PlainInChunks", true, 4, 4096},
                                         LongCase{"NotPlainOnOneThread", false, 1, 0},
                                         LongCase{"NotPlainInChunks", false, 4, 4096}),
                         [](const testing::TestParamInfo<LongCase>& info) {
                             return std::string(info.param.name);
                         });

// A long geometry cut short, or broken near its end, is refused as it is
// when the whole text is in memory.
TEST(LongGeometryRefusal, ReadsAsWhenTheTextIsInMemory) {
    const LongPolygon polygon = LongPolygonCollection(20000, true);
    std::string broken = polygon.text;
    broken[polygon.geometryEnd - 10] = '}';
    for (const std::string& text : {polygon.text.substr(0, polygon.geometryEnd - 5), broken}) {
        const TempFile file("long_geometry_refused", text);
        GeoJsonReadOptions options{1, 0, nullptr};
        options.blockBytes = 4096;
        const GeoJsonExtentResult read = ReadGeoJsonExtent(file.path(), nullptr, options);
        EXPECT_EQ(read.status, Status::Failed);
        EXPECT_EQ(ReadingDifference(ReadText(text), read), "");
    }
}

// A polygon of about 3 MB, from memory and from a file, plain or not, on
// one thread and in chunks: progress is told while it is read, and Cancel
// is heard there.
TEST(LongGeometryProgress, MovesAndCancelsInsideTheGeometry) {
    for (const bool plain : {true, false}) {
        const LongPolygon polygon = LongPolygonCollection(200000, plain);
        const double size = static_cast<double>(polygon.text.size());
        const double inside = static_cast<double>(polygon.geometryBegin) / size;
        const double beyond = static_cast<double>(polygon.geometryEnd) / size;
        std::string padded = polygon.text + std::string(GeoJsonBufferPadding(), '\0');
        const TempFile file("long_geometry_progress", polygon.text);
        const auto read = [&](bool fromFile, const GeoJsonReadOptions& options,
                              const GeoJsonProgress& progress) {
            return fromFile ? ReadGeoJsonExtent(file.path(), progress, options)
                            : ReadGeoJsonExtentFromBuffer(padded.data(), polygon.text.size(),
                                                          progress, options);
        };
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(plain ? "plain" : "not plain") +
                         (fromFile ? ", from a file" : ", from memory"));
            const GeoJsonReadOptions oneThread{1, 0, nullptr};
            std::vector<double> fractions;
            const GeoJsonExtentResult done = read(fromFile, oneThread, [&](double fraction) {
                fractions.push_back(fraction);
                return true;
            });
            ASSERT_EQ(done.status, Status::Extent) << done.message;
            const auto within = std::count_if(fractions.begin(), fractions.end(),
                                              [&](double f) { return f > inside && f < beyond; });
            // Not plain, the scan for its end and the full parser both tell.
            EXPECT_GE(within, plain ? 2 : 5) << within;
            EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

            double cancelledAt = -1;
            const GeoJsonExtentResult cancelled = read(fromFile, oneThread, [&](double fraction) {
                if (fraction <= inside) return true;
                cancelledAt = fraction;
                return false;
            });
            EXPECT_EQ(cancelled.status, Status::Cancelled);
            EXPECT_LT(cancelledAt, beyond);

            // Chunks of 64 KiB: one thread reads the polygon while progress
            // comes from the one that waits for all.
            int calls = 0;
            const GeoJsonExtentResult chunked =
                read(fromFile, GeoJsonReadOptions{4, 64 << 10, nullptr},
                     [&](double) { return ++calls < 2; });
            EXPECT_EQ(chunked.status, Status::Cancelled);
        }
    }
}

}  // namespace
}  // namespace tarvik::test

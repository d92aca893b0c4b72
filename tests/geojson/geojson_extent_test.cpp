#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/geojson/geojson_fixtures.h"

namespace tarvik::test {
namespace {

using Status = GeoJsonExtentResult::Status;

class GeoJsonExtentCase : public testing::TestWithParam<GeoJsonCase> {};

TEST_P(GeoJsonExtentCase, ReadsAsExpected) {
    const GeoJsonCase& expected = GetParam();
    const GeoJsonExtentResult result = ReadText(expected.text);
    ASSERT_EQ(result.status, expected.status) << result.message;
    if (expected.status == Status::Extent) {
        EXPECT_EQ(result.minX, expected.minX);
        EXPECT_EQ(result.minY, expected.minY);
        EXPECT_EQ(result.maxX, expected.maxX);
        EXPECT_EQ(result.maxY, expected.maxY);
        EXPECT_EQ(ZText(result), expected.z);
    }
    if (expected.status == Status::Failed) {
        EXPECT_NE(result.message.find(expected.messagePart), std::string::npos) << result.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GeoJsonExtentCase, testing::ValuesIn(GeoJsonCases()),
                         [](const auto& info) { return info.param.name; });

// -0 and 0 tie; GDAL keeps the first along a line or ring and the later one
// between points, parts and features. Each case as GDAL 3.6 reads it.
TEST(GeoJsonExtent, SignedZeroTiesResolveAsGdalEnvelopes) {
    struct Tie {
        const char* text;
        bool negativeMinX;
    };
    const Tie ties[] = {
        {R"({"type":"LineString","coordinates":[[-0.0,1],[0.0,1]]})", true},
        {R"({"type":"LineString","coordinates":[[0.0,1],[-0.0,1]]})", false},
        {R"({"type":"MultiPoint","coordinates":[[-0.0,1],[0.0,1]]})", false},
        {R"({"type":"MultiPoint","coordinates":[[0.0,1],[-0.0,1]]})", true},
        {R"({"type":"MultiLineString","coordinates":[[[-0.0,1],[1,1]],[[0.0,1],[1,1]]]})", false},
        {R"({"type":"Polygon","coordinates":[[[-0.0,0],[1,0],[1,1],[-0.0,0]],)"
         R"([[0.0,0.5],[0.5,0.5],[0.5,0.6],[0.0,0.5]]]})",
         false},
        {R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[0.0,1]},)"
         R"({"type":"Point","coordinates":[-0.0,1]}]})",
         true},
        {R"({"type":"FeatureCollection","features":[)"
         R"({"type":"Feature","geometry":{"type":"Point","coordinates":[-0.0,1]}},)"
         R"({"type":"Feature","geometry":{"type":"Point","coordinates":[0.0,1]}}]})",
         false},
    };
    for (const Tie& tie : ties) {
        const GeoJsonExtentResult result = ReadText(tie.text);
        ASSERT_EQ(result.status, Status::Extent) << tie.text << result.message;
        EXPECT_EQ(std::signbit(result.minX), tie.negativeMinX) << tie.text;
    }
}

// The file is read into padded blocks; its last byte sits at a page's end,
// where a mapping had to supply the padding.
TEST(GeoJsonExtent, ReadsAFileEndingAtAPageBoundary) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "tarvik_geojson_page_end.geojson";
    std::string text = R"({"type":"Point","coordinates":[1.5,2]})";
    text.insert(text.size() - 1, 4096 - text.size(), ' ');
    std::ofstream(path, std::ios::binary) << text;
    const GeoJsonExtentResult result = ReadGeoJsonExtent(path.string(), nullptr);
    std::filesystem::remove(path);
    ASSERT_EQ(result.status, Status::Extent) << result.message;
    EXPECT_EQ(result.minX, 1.5);
}

TEST(GeoJsonExtent, MissingFileFailsWithReason) {
    const GeoJsonExtentResult result = ReadGeoJsonExtent("/nonexistent/tarvik.geojson", nullptr);
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_NE(result.message.find("No such file"), std::string::npos) << result.message;
}

std::string ManyPoints(int features) {
    std::string text = R"({"type":"FeatureCollection","features":[)";
    for (int i = 0; i < features; ++i) {
        if (i > 0) text += ',';
        text += R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[)" +
                std::to_string(i) + ",1]}}";
    }
    return text + "]}";
}

// The file is cut short or emptied while it is read, from the progress
// callback: the reader finds the end early and says so (a mapping faulted).
TEST(GeoJsonExtent, AFileThatShrinksWhileReadIsRefused) {
    const std::string text = ManyPoints(100000);  // about 8 MB
    // Named by the process: suites of other checkouts may run at the same time.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tarvik_geojson_shrinks_" + std::to_string(::getpid()) + ".geojson");
    for (const std::uintmax_t kept : {std::uintmax_t{0}, std::uintmax_t{text.size() / 2}}) {
        std::ofstream(path, std::ios::binary) << text;
        bool cut = false;
        // One thread reports every MiB; on several, a quick read may end
        // before the first report.
        const GeoJsonExtentResult result = ReadGeoJsonExtent(
            path.string(),
            [&](double fraction) {
                if (fraction > 0 && !cut) {
                    std::filesystem::resize_file(path, kept);
                    cut = true;
                }
                return true;
            },
            GeoJsonReadOptions{1, 0, nullptr});
        std::filesystem::remove(path);
        EXPECT_TRUE(cut) << kept;
        EXPECT_EQ(result.status, Status::Failed) << kept;
        EXPECT_EQ(result.message, "the file changed while it was read") << kept;
    }
}

// On one thread and on several (progress then comes from the thread that
// waits for the others).
TEST(GeoJsonExtent, ProgressRisesFromZeroAndCancelStops) {
    const std::string text = ManyPoints(100000);  // about 8 MB
    std::string padded = text + std::string(GeoJsonBufferPadding(), '\0');
    for (const GeoJsonReadOptions& options :
         {GeoJsonReadOptions{1, 0, nullptr}, GeoJsonReadOptions{4, 64 << 10, nullptr}}) {
        std::vector<double> fractions;
        const GeoJsonExtentResult done = ReadGeoJsonExtentFromBuffer(
            padded.data(), text.size(),
            [&](double fraction) {
                fractions.push_back(fraction);
                return true;
            },
            options);
        ASSERT_EQ(done.status, Status::Extent) << options.threads;
        EXPECT_EQ(done.maxX, 99999);
        ASSERT_GE(fractions.size(), options.threads == 1 ? 5u : 2u) << options.threads;
        EXPECT_EQ(fractions.front(), 0.0);
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << options.threads;
        EXPECT_LE(fractions.back(), 1.0);

        int calls = 0;
        const GeoJsonExtentResult cancelled = ReadGeoJsonExtentFromBuffer(
            padded.data(), text.size(), [&](double) { return ++calls < 2; }, options);
        EXPECT_EQ(cancelled.status, Status::Cancelled) << options.threads;
        EXPECT_EQ(calls, 2) << options.threads;
    }
}

// Features read on several threads give the single thread's answer, also
// when a chunk boundary falls inside a string, an escape or a number, and
// when a property's text looks like features and brackets: in chunks of one
// byte every byte starts a chunk. The chunks must be joined, not read again.
TEST(GeoJsonChunks, ReadTheSameWhereverTheTextIsCut) {
    const auto collection = [](const std::string& properties) {
        std::string text = R"({"type":"FeatureCollection","features":[)";
        for (int i = 0; i < 4; ++i) {
            text += std::string(i > 0 ? ",\n " : "") + R"({"type":"Feature","properties":)" +
                    properties + R"(,"geometry":{"type":"LineString","coordinates":[[)" +
                    std::to_string(i) + R"(.125,-2.5e1],[1234567.8901234567890123,)" +
                    std::to_string(-i) + "]]}}";
        }
        return text + "]}";
    };
    const std::string cases[] = {
        R"({})",
        R"({"s":"{\"type\":\"Feature\"},[{]}"})",
        R"({"s":"\\","t":"\\\"{","u":"\\\\"})",
        R"({"s":"\u005c\"]","n":[[-0.000001e-5,{"a":[]}]]})",
        R"({"s":"}}]]\"\"\\"})",
        "{\"s\":\"caf\u00e9 â¬\"}",
    };
    for (const std::string& properties : cases) {
        const std::string text = collection(properties);
        const GeoJsonExtentResult whole = ReadText(text);
        ASSERT_EQ(whole.status, Status::Extent) << text << whole.message;
        EXPECT_EQ(whole.minX, 0.125);
        EXPECT_EQ(whole.maxX, 1234567.8901234567890123);
        for (std::size_t chunk = 1; chunk <= 24; ++chunk) {
            bool joined = false;
            const GeoJsonExtentResult read = ReadTextInChunks(text, chunk, 3, &joined);
            EXPECT_EQ(ReadingDifference(whole, read), "") << chunk << " " << text;
            EXPECT_TRUE(joined) << chunk << " " << text;
        }
    }
}

// A chunk's first feature is guessed from its own bytes: a '{' after '}'
// and ','. Where objects in an array of a property look the same, a chunk
// that starts at one is guessed wrong, and its states are found to read the
// features again; either way the answer is a single thread's, bit for bit.
TEST(GeoJsonChunks, GuessedStartsAreJoinedOnlyWhereTheyHold) {
    struct GuessCase {
        const char* name;
        const char* properties;
        bool guessesHold;
    };
    const GuessCase cases[] = {
        {"PlainProperties", R"({"n":1,"s":"{x}"})", true},
        {"ObjectsInAnArrayLookLikeFeatures", R"({"a":[{"b":1},{"c":2}]})", false},
    };
    for (const GuessCase& guess : cases) {
        SCOPED_TRACE(guess.name);
        std::string text = R"({"type":"FeatureCollection","features":[)";
        for (int i = 0; i < 6; ++i) {
            text += std::string(i > 0 ? ",\n" : "") +
                    R"({"type":"Feature","geometry":{"type":"Point","coordinates":[)" +
                    std::to_string(i) + ".5,-" + std::to_string(i) + R"(]},"properties":)" +
                    guess.properties + "}";
        }
        text += "]}";
        const GeoJsonExtentResult whole = ReadText(text);
        ASSERT_EQ(whole.status, Status::Extent) << whole.message;
        EXPECT_EQ(whole.maxX, 5.5);
        // Chunks that start at the last '{' before the second feature, so
        // that the first guess is there.
        const std::size_t second = text.find(R"({"type":"Feature")", 60);
        const std::size_t chunkBytes = text.rfind('{', second - 1);
        std::string padded = text + std::string(GeoJsonBufferPadding(), '\0');
        bool joined = false;
        bool fromGuesses = !guess.guessesHold;
        GeoJsonReadOptions options{3, chunkBytes, &joined};
        options.fromGuessedStarts = &fromGuesses;
        const GeoJsonExtentResult read =
            ReadGeoJsonExtentFromBuffer(padded.data(), text.size(), nullptr, options);
        EXPECT_EQ(ReadingDifference(whole, read), "") << chunkBytes;
        EXPECT_TRUE(joined);
        EXPECT_EQ(fromGuesses, guess.guessesHold) << chunkBytes;
    }
}

// Every fixture, refusals and texts left to GDAL included, in small chunks.
TEST(GeoJsonChunks, EveryFixtureReadsTheSameInChunks) {
    for (const GeoJsonCase& fixture : GeoJsonCases())
        EXPECT_EQ(ChunkedDifference(fixture.text), "") << fixture.name;
}

// A failure in a later chunk names the feature a single thread names, and
// broken text after the features is found as on one thread.
TEST(GeoJsonChunks, AFailureInALaterChunkReadsAsOnOneThread) {
    const std::string good = ManyPoints(50);
    std::string unreadable = good;
    unreadable.replace(unreadable.find("[40,1]"), 6, "[40]");
    std::string broken = good;
    broken.replace(broken.find("[30,1]"), 6, "[30,1}");
    const std::string trailingComma = good.substr(0, good.size() - 2) + ",]}";
    const std::string textAfter = good + "x";
    for (const std::string* text : std::initializer_list<const std::string*>{
             &unreadable, &broken, &trailingComma, &textAfter}) {
        const GeoJsonExtentResult whole = ReadText(*text);
        EXPECT_NE(whole.status, Status::Extent);
        for (const std::size_t chunk : {1, 7, 100, 1000}) {
            EXPECT_EQ(ReadingDifference(whole, ReadTextInChunks(*text, chunk)), "")
                << chunk << " " << whole.message;
        }
    }
    const GeoJsonExtentResult named = ReadTextInChunks(unreadable, 100);
    EXPECT_NE(named.message.find("feature 40"), std::string::npos) << named.message;
}

// From a file, each thread with its own window on it.
TEST(GeoJsonChunks, AFileReadOnSeveralThreads) {
    const std::string text = ManyPoints(30000);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tarvik_geojson_threads_" + std::to_string(::getpid()) + ".geojson");
    std::ofstream(path, std::ios::binary) << text;
    bool joined = false;
    const GeoJsonExtentResult read =
        ReadGeoJsonExtent(path.string(), nullptr, GeoJsonReadOptions{4, 100000, &joined});
    const GeoJsonExtentResult one =
        ReadGeoJsonExtent(path.string(), nullptr, GeoJsonReadOptions{1, 0, nullptr});
    std::filesystem::remove(path);
    ASSERT_EQ(read.status, Status::Extent) << read.message;
    EXPECT_TRUE(joined);
    EXPECT_EQ(read.maxX, 29999);
    EXPECT_EQ(ReadingDifference(one, read), "");
}

}  // namespace
}  // namespace tarvik::test

// The sequence reader held to GDAL's GeoJSONSeq driver, bit for bit, on files
// ogr2ogr writes, on their mutations and on a real dataset; each read on one
// thread and in small chunks with a small read block, so that records cross
// both, and the two readings must be the same.
#include "import/geojsonseq/geojsonseq_extent.h"

#include <fcntl.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "import/catalog/value_ranges_scan.h"
#include "import/geojson/geojson_extent.h"

namespace tarvik {
namespace {

using Status = GeoJsonExtentResult::Status;
namespace fs = std::filesystem;

// Owns a directory of its own name under the system's temporary path: made by the constructor,
// removed with all its contents by the destructor. file() only joins a name to it and creates
// nothing.
class TempFolder {
  public:
    TempFolder() {
        // mkdtemp writes the chosen letters over the six X's in place, so the pattern has to be a
        // string of our own that can be changed, not a literal or a temporary path.
        std::string pattern = (fs::temp_directory_path() / "tarvik_geojsonseq_XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The overload with an error code reports a failed removal instead of throwing it, since
        // an exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// Replaces what the file held. Binary mode keeps "\r\n" and zero bytes as they are, and the
// unnamed stream is closed at the end of the statement, so the text is on hand for ogr2ogr or a
// reader as soon as this returns.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The whole file as bytes, with no translation of line ends; an empty file gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// ogr2ogr with a bound on its time and nothing on its standard input.
bool Ogr2ogr(const std::string& arguments) {
    // The arguments go through the shell as they stand, so paths must hold no spaces or characters
    // the shell takes for itself. When the 120 seconds run out, timeout exits with a nonzero code,
    // which the caller sees as a failed conversion.
    const std::string command = "timeout 120 ogr2ogr " + arguments + " </dev/null >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// %a writes every bit of a finite double, so equal texts mean equal values. It also keeps the sign
// of a zero, "-0x0p+0" against "0x0p+0", which a comparison with == would lose.
std::string Hex(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// What GDAL says of a file. The extent means something only with hasExtent set; z stays empty when
// no geometry has a z, and when the file does not open all the fields keep their defaults.
struct GdalScan {
    bool opened = false;
    bool hasExtent = false;
    OGREnvelope extent;
    std::string z;  // the z range as the catalog's scan takes it, in %a
    // Falls to false at the first geometry whose values the catalog's scan refuses, and never
    // rises again.
    bool zFinite = true;
};

// GDAL's exact scan, as the catalog opens the file: the GeoJSONSeq driver
// first, then any; every feature's geometry envelope merged in order.
GdalScan ScanWithGdal(const std::string& path) {
    // A static's initializer runs once however often files are scanned; the comma expression only
    // gives the void call a value to store.
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    // Many of the files are broken on purpose, and GDAL's complaints about them would fill the
    // test's output. The handler is popped again before the return, so pushes and pops stay in
    // balance.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GdalScan scan;
    const char* const drivers[] = {"GeoJSONSeq", nullptr};
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
    // Without a driver list GDAL may take any vector driver, so a file the sequence driver turns
    // down can still be read, for instance as plain GeoJSON.
    if (!dataset) dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    scan.opened = dataset != nullptr;
    if (dataset) {
        catalog::ValueRangesScan values;
        for (OGRLayer* layer : dataset->GetLayers()) {
            for (const auto& feature : *layer) {
                const OGRGeometry* geometry = feature->GetGeometryRef();
                // A feature without a geometry, or with an empty one, has no box; it must not
                // reach the merge or set hasExtent.
                if (geometry == nullptr || geometry->IsEmpty()) continue;
                if (!values.add(*geometry)) scan.zFinite = false;
                OGREnvelope envelope;
                geometry->getEnvelope(&envelope);
                // The first box is taken whole and the later ones are merged in file order. The
                // order counts for the comparison to the bit: -0 and 0 compare equal, so which of
                // them is kept can depend on which came first.
                if (!scan.hasExtent) {
                    scan.extent = envelope;
                    scan.hasExtent = true;
                } else {
                    scan.extent.Merge(envelope);
                }
            }
        }
        // Written in the same form as ZRange() writes ours, so that the two can be compared as
        // strings; no z at all leaves both empty.
        if (const std::optional<ValueRange>& z = values.ranges().z)
            scan.z = Hex(z->min) + " " + Hex(z->max);
    }
    CPLPopErrorHandler();
    return scan;
}

// The four bounds in one string, so that one comparison covers them and a failure shows them
// together. Both sides have to pass them in this order.
std::string Bounds(double minX, double minY, double maxX, double maxY) {
    return Hex(minX) + " " + Hex(minY) + " " + Hex(maxX) + " " + Hex(maxY);
}

// minZ and maxZ are looked at only when hasZ is set; otherwise the empty string stands for no z,
// as in GdalScan::z.
std::string ZRange(const GeoJsonExtentResult& result) {
    return result.hasZ ? Hex(result.minZ) + " " + Hex(result.maxZ) : "";
}

// Ours on one thread and in chunks of 512 bytes read 4 KiB at a time on
// four threads: the same answer, bit for bit, which is returned.
GeoJsonExtentResult ReadBothWays(const std::string& path) {
    // The options are the threads, the chunk's bytes and the read block's bytes. In the second
    // call a block of 4096 bytes holds eight chunks of 512, so even a file of modest size has
    // records lying across chunk ends and block ends.
    const GeoJsonExtentResult one = ReadGeoJsonSeqExtent(path, nullptr, {1, 0, 0});
    const GeoJsonExtentResult chunked = ReadGeoJsonSeqExtent(path, nullptr, {4, 512, 4096});
    // The statuses must agree whatever they are; the bounds are compared only where both readings
    // give an extent. EXPECT is used because gtest's ASSERT cannot return from a function that has
    // a result.
    EXPECT_EQ(one.status, chunked.status) << chunked.message;
    if (one.status == Status::Extent && chunked.status == Status::Extent) {
        EXPECT_EQ(Bounds(one.minX, one.minY, one.maxX, one.maxY),
                  Bounds(chunked.minX, chunked.minY, chunked.maxX, chunked.maxY));
        EXPECT_EQ(ZRange(one), ZRange(chunked));
    }
    // Callers hold this chunked reading to GDAL; the one on a single thread is covered through its
    // equality with it.
    return chunked;
}

// Empty when ours is GDAL's extent, bit for bit; else what differs.
std::string DifferenceFromGdal(const std::string& path, const GeoJsonExtentResult& ours) {
    const GdalScan gdal = ScanWithGdal(path);
    // This has to come first: an unopened file has hasExtent false, and would otherwise pass for
    // one in which both sides find no geometry.
    if (!gdal.opened) return "GDAL does not open the file";
    if (ours.status == Status::NoGeometry)
        return gdal.hasExtent ? "GDAL finds geometries, we find none" : "";
    // Any status but Extent and NoGeometry counts as a difference here, so a test that expects a
    // refusal must check the status itself and not call this.
    if (ours.status != Status::Extent) return "we give no extent: " + ours.message;
    if (!gdal.hasExtent) return "we find an extent, GDAL none";
    const std::string theirs =
        Bounds(gdal.extent.MinX, gdal.extent.MinY, gdal.extent.MaxX, gdal.extent.MaxY);
    const std::string mine = Bounds(ours.minX, ours.minY, ours.maxX, ours.maxY);
    if (theirs != mine) return "GDAL " + theirs + ", ours " + mine;
    if (!gdal.zFinite) return "GDAL's z is not finite, ours is";
    // Two empty strings agree as well, so a range on one side only is a difference. A test that
    // needs a z to be there has to check hasZ too.
    return gdal.z == ZRange(ours) ? "" : "z: GDAL " + gdal.z + ", ours " + ZRange(ours);
}

// 17 significant digits are enough for any double to come back from its text unchanged. The
// generator is passed by reference and moves on with each call, so successive numbers differ.
std::string Number(std::mt19937& random) {
    std::uniform_real_distribution<double> value(-1.0e3, 1.0e3);
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value(random));
    return text;
}

// Whether the positions being made have a z.
bool gWithZ = false;

// A position of two ordinates, or three while gWithZ is set. The flag is shared by all that build
// on this function, so whoever sets it must clear it again.
std::string Position(std::mt19937& random) {
    const std::string xy = Number(random) + "," + Number(random);
    return "[" + xy + (gWithZ ? "," + Number(random) : "") + "]";
}

// `vertices` counts the positions before the closing one: Ring(random, 5) writes six, the last a
// copy of the first's text, so the ring closes exactly.
std::string Ring(std::mt19937& random, int vertices) {
    const std::string first = Position(random);
    std::string ring = "[" + first;
    for (int i = 1; i < vertices; ++i) ring += "," + Position(random);
    return ring + "," + first + "]";
}

// A FeatureCollection of every geometry type, a null geometry, -0 and
// properties with escapes: the source ogr2ogr writes the sequences from.
// With `zEvery`, every so many geometries have a z, at -0 for the point at
// -0, 0.
std::string SourceCollection(int features, int zEvery = 0) {
    // A fixed seed gives the same collection on every run, so a failure can be repeated.
    std::mt19937 random(30);
    std::string text = R"({"type":"FeatureCollection","features":[)";
    for (int i = 0; i < features; ++i) {
        // zEvery is tested for 0 first, since the remainder by 0 is undefined. With 3, features 0,
        // 3, 6 and so on are made with z.
        gWithZ = zEvery != 0 && i % zEvery == 0;
        std::string geometry;
        // The kinds take turns by index, so 700 features hold 100 of each, the null geometries
        // included.
        switch (i % 7) {
            case 0:
                geometry = R"({"type":"Point","coordinates":)" + Position(random) + "}";
                break;
            case 1:
                geometry = R"({"type":"LineString","coordinates":[)" + Position(random) + "," +
                           Position(random) + "]}";
                break;
            case 2:
                geometry = R"({"type":"Polygon","coordinates":[)" + Ring(random, 5) + "," +
                           Ring(random, 3) + "]}";
                break;
            case 3:
                geometry = R"({"type":"MultiPolygon","coordinates":[[)" + Ring(random, 4) + "],[" +
                           Ring(random, 6) + "]]}";
                break;
            case 4:
                geometry = R"({"type":"MultiPoint","coordinates":[)" + Position(random) + "," +
                           Position(random) + "]}";
                break;
            case 5:
                // Reached at i = 5, 12, 19 and so on. With zEvery at 3, feature 12 gets the z of
                // -0.0 (12 % 7 = 5, 12 % 3 = 0) while feature 5 stays without one.
                geometry = gWithZ ? R"({"type":"Point","coordinates":[-0.0,0.0,-0.0]})"
                                  : R"({"type":"Point","coordinates":[-0.0,0.0]})";
                break;
            default:
                geometry = "null";
        }
        if (i != 0) text += ",\n";
        // In a raw string the backslashes go into the file as written, so the name holds an
        // escaped quote and an escaped backslash. A reader that took \" for the string's end would
        // lose its place before it came to the geometry.
        text += R"({"type":"Feature","properties":{"name":"a \"quoted\" \\ name )" +
                std::to_string(i) + R"(","n":)" + std::to_string(i) + R"(},"geometry":)" +
                geometry + "}";
    }
    // LongPolygonLine() also draws its positions through Position(), and its lines are to have no
    // z.
    gWithZ = false;
    return text + "]}\n";
}

// The folder and the source are made once for a suite and shared by its tests. The mutation suite
// derives from this class and inherits the set-up, so it runs with a folder of its own.
class GeoJsonSeqTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        source_ = folder_->file("source.geojson");
        Write(source_, SourceCollection(700));
    }
    static void TearDownTestSuite() {
        // Deleting the folder removes the files too, so no path from Written() may be used after
        // this. The null pointer leaves nothing stale for the next suite's set-up to find.
        delete folder_;
        folder_ = nullptr;
    }
    // The source written by ogr2ogr as a sequence, with `options`.
    static std::string Written(const std::string& name, const std::string& options) {
        const std::string path = folder_->file(name);
        // Only the name decides whether the file is written, so one name must always go with the
        // same options. In return the tests that start from lines_17_figures.geojsonl share one
        // run of ogr2ogr within a suite.
        if (!fs::exists(path)) {
            EXPECT_TRUE(Ogr2ogr("-f GeoJSONSeq " + options + " " + path + " " + source_));
        }
        return path;
    }
    static TempFolder* folder_;
    static std::string source_;
};

TempFolder* GeoJsonSeqTest::folder_ = nullptr;
std::string GeoJsonSeqTest::source_;

TEST_F(GeoJsonSeqTest, WhatOgr2ogrWritesIsGdalsExtent) {
    const struct {
        const char* name;
        const char* options;
    } writes[] = {
        {"lines_7_decimals.geojsonl", ""},
        {"lines_17_figures.geojsonl", "-lco SIGNIFICANT_FIGURES=17"},
        {"record_separators.geojsons", "-lco RS=YES -lco SIGNIFICANT_FIGURES=17"},
    };
    // The first file carries rounded coordinates, the others 17 figures; each is held to GDAL's
    // reading of that same file, not to the source's numbers, so the rounding plays no part.
    for (const auto& write : writes) {
        const std::string path = Written(write.name, write.options);
        const GeoJsonExtentResult ours = ReadBothWays(path);
        EXPECT_EQ(ours.status, Status::Extent) << write.name << ": " << ours.message;
        EXPECT_EQ(DifferenceFromGdal(path, ours), "") << write.name;
        EXPECT_EQ(ours.crsJson, "") << write.name;
    }
    // RS-separated indeed, so both separators were read.
    EXPECT_EQ(ReadAll(folder_->file("record_separators.geojsons")).front(), '\x1e');
}

// Geometries with and without z side by side, written as ogr2ogr writes
// them: the z range is GDAL's, and the geometries without z add none.
TEST_F(GeoJsonSeqTest, ZValuesAreGdalsRange) {
    const std::string source = folder_->file("source_z.geojson");
    Write(source, SourceCollection(700, 3));
    for (const char* options : {"", "-lco RS=YES -lco SIGNIFICANT_FIGURES=17"}) {
        // The two rounds need different files: empty options give z.geojsonl, the others
        // zs.geojsonl. `*options` is the string's first character, zero when it is empty.
        const std::string path =
            folder_->file(std::string("z") + (*options ? "s" : "") + ".geojsonl");
        ASSERT_TRUE(Ogr2ogr("-f GeoJSONSeq " + std::string(options) + " " + path + " " + source));
        const GeoJsonExtentResult ours = ReadBothWays(path);
        EXPECT_EQ(ours.status, Status::Extent) << options << ": " << ours.message;
        // DifferenceFromGdal() is content when neither side has a z, so this makes sure that the
        // range was really there to compare.
        EXPECT_TRUE(ours.hasZ) << options;
        EXPECT_EQ(DifferenceFromGdal(path, ours), "") << options;
    }
}

// One change to a well-formed sequence and what the reader is to do with the result. The name also
// becomes the test's name and the file's.
struct Mutation {
    const char* name;
    std::function<std::string(const std::string& lines)> mutate;
    bool read;  // ours answers; else it leaves the file to the GeoJSON reader
};

// gtest finds this function by the argument's type and prints the name with it; otherwise it would
// show the struct's raw bytes.
void PrintTo(const Mutation& mutation, std::ostream* out) { *out << mutation.name; }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. With "\n" turned into "\r\n" at 5 it resumes at
    // 7; from 5 or 6 it would find the same newline again and never end. `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text with `line` put in place of line `index` (from 0).
std::string WithLine(const std::string& text, std::size_t index, const std::string& line) {
    // Each step moves to just behind the next newline. The text must have a line `index` that ends
    // in a newline: `end` is where the rest begins, and the old newline is kept there, so `line`
    // brings none of its own.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < index; ++i) begin = text.find('\n', begin) + 1;
    const std::size_t end = text.find('\n', begin);
    return text.substr(0, begin) + line + text.substr(end);
}

// One feature on a single line at roughly 40 bytes a vertex: 20000 vertices come to about 800 KB,
// 60000 to well over 2 MB. The local generator makes the line the same wherever it is used.
std::string LongPolygonLine(int vertices) {
    std::mt19937 random(8);
    return R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[)" +
           Ring(random, vertices) + "]}}";
}

const Mutation kMutations[] = {
    {"z_and_a_fourth_ordinate",
     [](const std::string& t) {
         // The z values are -0.0 and -7000, so the top of this line's range is a negative zero,
         // whose sign shows in %a. The 5 and the 6 stand behind the z.
         return WithLine(t, 15,
                         R"({"type":"Feature","properties":{},"geometry":{"type":"LineString",)"
                         R"("coordinates":[[1,2,-0.0,5],[3,4,-7e3,6]]}})");
     },
     true},
    {"z_in_part_of_a_geometry",
     [](const std::string& t) {
         // Only the second point has a z. What GDAL makes of such a mixture is the measure, the
         // first point's part in the range included.
         return WithLine(t, 25,
                         R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPoint",)"
                         R"("coordinates":[[1,2],[3,4,-7e3]]}})");
     },
     true},
    {"crlf_line_ends", [](const std::string& t) { return ReplaceAll(t, "\n", "\r\n"); }, true},
    {"blank_lines_between_records",
     [](const std::string& t) { return "\n" + ReplaceAll(t, "}\n", "}\n\n\r\n") + "\n\n"; }, true},
    {"no_final_newline", [](const std::string& t) { return t.substr(0, t.size() - 1); }, true},
    {"bare_geometries_and_null_geometry",
     [](const std::string& t) {
         // The source stays within 1000 of zero, so -5000.25 and 9000 each move a bound, and
         // overlooking either line would show. The polygon also has its type in lower case and
         // spaces around the colons; the null geometry must change nothing.
         return t + R"({"type":"Point","coordinates":[-5000.25,7]})" + "\n" +
                R"({ "type" : "polygon" , "coordinates" : [[[1,1],[2,9000],[3,1],[1,1]]] })" +
                "\n" + R"({"type":"Feature","properties":{},"geometry":null})" + "\n";
     },
     true},
    {"geometry_collection_and_bbox",
     [](const std::string& t) {
         // The point lies far outside both the source and its own bbox member, so taking the bbox
         // for the coordinates, or passing over the nested geometry, would change the extent.
         return t +
                R"({"type":"Feature","geometry":{"type":"GeometryCollection","geometries":[)"
                R"({"type":"Point","bbox":[0,0,1,1],"coordinates":[12345.5,-9000]}]}})" +
                "\n";
     },
     true},
    {"crs_member_is_ignored",
     [](const std::string& t) {
         return R"({"type":"Feature","crs":{"type":"name","properties":{"name":"EPSG:3857"}},)"
                R"("geometry":{"type":"Point","coordinates":[1,2]}})" +
                std::string("\n") + t;
     },
     true},
    {"line_longer_than_block_and_chunk",
     [](const std::string& t) { return WithLine(t, 3, LongPolygonLine(20000)); }, true},
    // Past the 1 MiB whose start the window keeps while the line's end is found.
    {"line_longer_than_a_kept_record",
     [](const std::string& t) { return WithLine(t, 5, LongPolygonLine(60000)); }, true},
    {"truncated_last_line", [](const std::string& t) { return t.substr(0, t.size() - 40); }, false},
    {"broken_line_in_the_middle",
     [](const std::string& t) {
         // One unfinished object among good lines makes the reader give up the whole file, rather
         // than answer with bounds that leave a record out.
         return WithLine(t, 300, R"({"type":"Feature","geometry":{"type":"Point",)");
     },
     false},
    {"nan_coordinate",
     [](const std::string& t) {
         // NaN is no JSON number, though some parsers accept it, so the file is left and not
         // judged here.
         return WithLine(t, 200,
                         R"({"type":"Feature","geometry":{"type":"Point",)"
                         R"("coordinates":[NaN,1]}})");
     },
     false},
    {"z_values",
     [](const std::string& t) {
         return WithLine(t, 100,
                         R"({"type":"Feature","geometry":{"type":"Point",)"
                         R"("coordinates":[1,2,3]}})");
     },
     true},
    {"feature_collection_record",
     [](const std::string& t) {
         return WithLine(t, 10, R"({"type":"FeatureCollection","features":[]})");
     },
     false},
    {"record_over_two_lines",
     [](const std::string& t) {
         return WithLine(t, 20,
                         R"({"type":"Feature","geometry":)" + std::string("\n") +
                             R"({"type":"Point","coordinates":[1,2]}})");
     },
     false},
    {"text_after_the_object",
     [](const std::string& t) {
         // The second object's x of 1e9 would stretch the extent widely, so whether it counts
         // matters; the reader leaves the file instead of choosing.
         return WithLine(t, 30,
                         R"({"type":"Feature","geometry":null} {"type":"Point",)"
                         R"("coordinates":[1e9,2]})");
     },
     false},
    {"zero_byte_in_a_name",
     [](const std::string& t) {
         // The zero byte is added as a character to a std::string, because a string made from a
         // plain literal would end at it.
         return WithLine(t, 40,
                         std::string(R"({"type":"Feature","properties)") + '\0' +
                             R"(":{},"geometry":{"type":"Point","coordinates":[1e9,2]}})");
     },
     false},
    {"member_names_in_another_case",
     [](const std::string& t) {
         // Again 1e9 tells the readings apart: it counts only for a reader that takes "GEOMETRY"
         // for "geometry".
         return WithLine(t, 50,
                         R"({"Type":"Feature","GEOMETRY":{"type":"Point",)"
                         R"("coordinates":[1e9,2]}})");
     },
     false},
    {"byte_order_mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }, false},
    {"one_line_only", [](const std::string& t) { return t.substr(0, t.find('\n') + 1); }, false},
};

class GeoJsonSeqMutationTest : public GeoJsonSeqTest,
                               public ::testing::WithParamInterface<Mutation> {};

// Where ours answers, it is GDAL's answer; where it does not, the GeoJSON
// reader's (on one thread) is GDAL's or a refusal, and nothing is guessed.
TEST_P(GeoJsonSeqMutationTest, AnswersAsGdalOrLeavesIt) {
    const Mutation& mutation = GetParam();
    // Each case writes a file of its own, so the shared sequence that the mutations start from
    // stays unchanged.
    const std::string path = folder_->file(std::string(mutation.name) + ".geojsonl");
    Write(path, mutation.mutate(
                    ReadAll(Written("lines_17_figures.geojsonl", "-lco SIGNIFICANT_FIGURES=17"))));
    const GeoJsonExtentResult ours = ReadBothWays(path);
    if (mutation.read) {
        EXPECT_EQ(ours.status, Status::Extent) << ours.message;
        EXPECT_EQ(DifferenceFromGdal(path, ours), "");
        return;
    }
    EXPECT_EQ(ours.status, Status::LeftToGdal) << ours.message;
    const GeoJsonExtentResult fallback = ReadGeoJsonExtent(path, nullptr);
    if (fallback.status == Status::Extent) {
        EXPECT_EQ(DifferenceFromGdal(path, fallback), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Mutations, GeoJsonSeqMutationTest, ::testing::ValuesIn(kMutations),
                         [](const auto& info) { return std::string(info.param.name); });

// North Carolina's counties from Debian's r-cran-sf, converted in the test.
TEST_F(GeoJsonSeqTest, RealCountiesAreGdalsExtent) {
    const std::string shapefile = "/usr/lib/R/site-library/sf/shape/nc.shp";
    // Missing data fails the test instead of skipping it, so a machine without the package cannot
    // pass for one where the counties were compared.
    ASSERT_TRUE(fs::exists(shapefile)) << "comes with Debian's r-cran-sf";
    for (const char* options : {"", "-lco RS=YES"}) {
        const std::string path =
            folder_->file(std::string("nc") + (*options ? "_rs" : "") + ".geojsonl");
        ASSERT_TRUE(
            Ogr2ogr("-f GeoJSONSeq " + std::string(options) + " " + path + " " + shapefile));
        const GeoJsonExtentResult ours = ReadBothWays(path);
        EXPECT_EQ(ours.status, Status::Extent) << options << ours.message;
        EXPECT_EQ(DifferenceFromGdal(path, ours), "") << options;
    }
}

TEST_F(GeoJsonSeqTest, ProgressRisesAndCancelStops) {
    const std::string path = Written("lines_17_figures.geojsonl", "-lco SIGNIFICANT_FIGURES=17");
    std::vector<double> fractions;
    const GeoJsonExtentResult read = ReadGeoJsonSeqExtent(path,
                                                          [&](double fraction) {
                                                              // Returning true lets the read go on. The vector is
                                                              // filled without a lock, so this relies on the
                                                              // callback not running on two threads at once,
                                                              // although four are reading.
                                                              fractions.push_back(fraction);
                                                              return true;
                                                          },
                                                          {4, 512, 4096});
    EXPECT_EQ(read.status, Status::Extent);
    ASSERT_GE(fractions.size(), 2u);
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

    // With 0 the first call already answers false; with 1 the first passes (0 < 1) and the second
    // stops the read (1 < 1 is false). The reading above showed at least two calls for the same
    // file and options, so the second does come.
    for (const int answered : {0, 1}) {
        int calls = 0;
        const GeoJsonExtentResult cancelled =
            ReadGeoJsonSeqExtent(path, [&](double) { return calls++ < answered; }, {4, 512, 4096});
        EXPECT_EQ(cancelled.status, Status::Cancelled) << answered;
    }
}

// A FIFO in the file's place is refused at once; a writer opens it should
// the read wait after all, so the test fails rather than hangs.
TEST(GeoJsonSeqSpecialFiles, FifoIsRefusedWithoutWaiting) {
    TempFolder folder;
    const std::string fifo = folder.file("pipe.geojsonl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so the read runs on another
    // thread while this one watches the time.
    auto read = std::async(std::launch::async, [&] { return ReadGeoJsonSeqExtent(fifo, nullptr); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Opening the write end frees a reader stuck in its open, and closing it gives that reader
        // the end of the file. O_NONBLOCK makes this open fail rather than wait when there is no
        // reader. It has to happen before FAIL returns, because the future's destructor waits for
        // the read to finish.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "the read waited on the FIFO";
    }
    const GeoJsonExtentResult result = read.get();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_EQ(result.message, "Not a regular file");
}

}  // namespace
}  // namespace tarvik

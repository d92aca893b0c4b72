// Runs GDAL's GeoJSON drivers and our reader on the same text and holds them
// to the same answer, bit for bit.
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "import/catalog/value_ranges_scan.h"
#include "tests/geojson/geojson_fixtures.h"

namespace tarvik::test {
namespace {

using Status = GeoJsonExtentResult::Status;

struct GdalReading {
    bool opened = false;
    bool reportedError = false;  // an error while reading, e.g. a geometry dropped
    bool hasExtent = false;
    bool sequence = false;  // read by the GeoJSONSeq driver
    OGREnvelope extent;
    // The z range as the catalog's scan of GDAL's geometries takes it.
    ZmRanges ranges;
    bool rangesFinite = true;
};

// GDAL calls this for each message while it is the pushed handler. The user data is the bool given
// when it was pushed; debug messages and warnings leave it unchanged.
void CountError(CPLErr severity, CPLErrorNum, const char*) {
    if (severity >= CE_Failure) *static_cast<bool*>(CPLGetErrorHandlerUserData()) = true;
}

// GDAL's true extent: every feature's geometry envelope, merged in order.
GdalReading ReadWithGdal(const std::string& text) {
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    GdalReading reading;
    const std::string path = "/vsimem/tarvik_agreement.geojson";
    VSIFCloseL(VSIFileFromMemBuffer(path.c_str(),
                                    reinterpret_cast<GByte*>(const_cast<char*>(text.data())),
                                    text.size(), FALSE));
    {
        CPLPushErrorHandlerEx(CountError, &reading.reportedError);
        const char* const drivers[] = {"GeoJSON", "GeoJSONSeq", nullptr};
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
        reading.opened = dataset != nullptr;
        if (dataset) {
            reading.sequence = EQUAL(dataset->GetDriverName(), "GeoJSONSeq");
            catalog::ValueRangesScan values;
            for (OGRLayer* layer : dataset->GetLayers()) {
                for (const auto& feature : *layer) {
                    const OGRGeometry* geometry = feature->GetGeometryRef();
                    if (geometry == nullptr || geometry->IsEmpty()) continue;
                    OGREnvelope envelope;
                    geometry->getEnvelope(&envelope);
                    if (!values.add(*geometry)) reading.rangesFinite = false;
                    if (!reading.hasExtent) {
                        reading.extent = envelope;
                        reading.hasExtent = true;
                    } else {
                        reading.extent.Merge(envelope);
                    }
                }
            }
            reading.ranges = values.ranges();
        }
        CPLPopErrorHandler();
    }
    VSIUnlink(path.c_str());
    return reading;
}

// "%a" writes the exact binary value, for example 0x1p-1 for 0.5, so two doubles that differ in
// their last bit also look different in the message.
std::string Hex(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// Whether some number text means NaN, infinity or a value beyond a double,
// which GDAL may store as that or, for some texts, as a finite number.
bool MeansNonFinite(const std::string& text) {
    // The whole text is searched, member names included, so the number pattern also matches stray
    // letters such as the "e" in "type". The length test below sorts those out.
    static const std::regex number(
        R"([-+.0-9eE]+|[Nn][Aa][Nn]|-?[Ii][Nn][Ff][Ii][Nn][Ii][Tt][Yy])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it) {
        const std::string token = it->str();
        if (std::isalpha(static_cast<unsigned char>(token.back()))) {
            // "NaN" and "Infinity" are longer than two characters and count; a lone "e" from a
            // word does not.
            if (token.size() > 2) return true;
            continue;
        }
        // strtod gives infinity for a text like 1e400. One like 1e-400 underflows towards zero,
        // which is finite and does not count.
        if (!std::isfinite(std::strtod(token.c_str(), nullptr))) return true;
    }
    return false;
}

// Empty when both agree, else what differs.
std::string Disagreement(const std::string& text) {
    const GeoJsonExtentResult ours = ReadText(text);
    // Read on several threads, the answer is the same as on one.
    if (const std::string chunked = ChunkedDifference(text); !chunked.empty())
        return "on several threads, " + chunked;
    // The catalog then reads the file with GDAL: its answer by definition.
    if (ours.status == Status::LeftToGdal) return "";
    const GdalReading gdal = ReadWithGdal(text);
    if (!gdal.opened) {
        // Both refuse the import: ours with its reason, or, for a text
        // sequence none of whose records GDAL recognises as GeoJSON (it guesses
        // the driver from the text), with "has no features".
        const bool unrecognisedSequence =
            ours.status == Status::NoGeometry && !text.empty() && text.front() == '\x1e';
        return ours.status == Status::Failed || unrecognisedSequence
                   ? ""
                   : "GDAL refuses the file, we do not";
    }
    if (ours.status == Status::Failed) {
        // Stricter than GDAL on purpose: a geometry GDAL drops (it says so)
        // or a coordinate it reads as infinity ends our read.
        const bool namesFeature = ours.message.find("cannot be read") != std::string::npos ||
                                  ours.message.find("not finite") != std::string::npos;
        const bool gdalInfinite =
            gdal.hasExtent &&
            !(std::isfinite(gdal.extent.MinX) && std::isfinite(gdal.extent.MaxX) &&
              std::isfinite(gdal.extent.MinY) && std::isfinite(gdal.extent.MaxY));
        if (namesFeature && (gdal.reportedError || gdalInfinite || MeansNonFinite(text) ||
                             ours.message.find("cannot be read") != std::string::npos)) {
            return "";
        }
        // GDAL drops a sequence's broken record and reads on; we refuse the
        // file rather than give the extent of what is left.
        if (gdal.sequence && ours.message.find("not valid JSON") != std::string::npos) return "";
        return "GDAL reads the file, we refuse it: " + ours.message;
    }
    if (ours.status == Status::NoGeometry) {
        return gdal.hasExtent ? "GDAL finds geometries, we find none" : "";
    }
    if (!gdal.hasExtent) return "we find an extent, GDAL none";
    const double gdalBounds[] = {gdal.extent.MinX, gdal.extent.MinY, gdal.extent.MaxX,
                                 gdal.extent.MaxY};
    const double ourBounds[] = {ours.minX, ours.minY, ours.maxX, ours.maxY};
    for (int i = 0; i < 4; ++i) {
        if (std::bit_cast<std::uint64_t>(gdalBounds[i]) !=
            std::bit_cast<std::uint64_t>(ourBounds[i]))
            return "bound " + std::to_string(i) + ": GDAL " + Hex(gdalBounds[i]) + ", ours " +
                   Hex(ourBounds[i]);
    }
    if (!gdal.rangesFinite) return "GDAL's z is not finite, ours is";
    if (gdal.ranges.m) return "GDAL finds M values";
    const std::string gdalZ =
        gdal.ranges.z ? Hex(gdal.ranges.z->min) + " " + Hex(gdal.ranges.z->max) : "";
    if (gdalZ != ZText(ours)) return "z: GDAL " + gdalZ + ", ours " + ZText(ours);
    return "";
}

TEST(GeoJsonGdalAgreement, EveryFixture) {
    for (const GeoJsonCase& fixture : GeoJsonCases()) {
        EXPECT_EQ(Disagreement(fixture.text), "") << fixture.name;
    }
}

// A polygon of some 80 blocks, read from a file 4 KiB at a time, on one
// thread and in chunks: GDAL's extent, bit for bit, plain or not.
TEST(GeoJsonGdalAgreement, AGeometryLongerThanTheBlock) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tarvik_agreement_long_" + std::to_string(::getpid()) + ".geojson");
    for (const bool plain : {true, false}) {
        const std::string text = LongPolygonCollection(20000, plain).text;
        std::ofstream(path, std::ios::binary) << text;
        const GdalReading gdal = ReadWithGdal(text);
        EXPECT_TRUE(gdal.hasExtent);
        for (const unsigned threads : {1u, 4u}) {
            GeoJsonReadOptions options{threads, threads == 1 ? 0 : std::size_t{4096}, nullptr};
            options.blockBytes = 4096;
            const GeoJsonExtentResult ours = ReadGeoJsonExtent(path.string(), nullptr, options);
            EXPECT_EQ(ours.status, Status::Extent) << ours.message;
            EXPECT_EQ(Hex(ours.minX), Hex(gdal.extent.MinX)) << plain << threads;
            EXPECT_EQ(Hex(ours.minY), Hex(gdal.extent.MinY)) << plain << threads;
            EXPECT_EQ(Hex(ours.maxX), Hex(gdal.extent.MaxX)) << plain << threads;
            EXPECT_EQ(Hex(ours.maxY), Hex(gdal.extent.MaxY)) << plain << threads;
        }
    }
    std::filesystem::remove(path);
}

// Random documents in every form, with numbers chosen to probe parsing.
class DocumentMaker {
  public:
    // How many ordinates positions have: two; two or three mixed at
    // random within a geometry (GDAL gives the missing z 0); or, for each
    // geometry, two, three or four.
    enum class Ordinates { Two, Mixed, PerGeometry };
    explicit DocumentMaker(unsigned seed, Ordinates ordinates = Ordinates::Mixed)
        : random_(seed), ordinates_(ordinates) {}

    // Case 0 is a lone feature, 1 a bare geometry, 2 a sequence of records. The draws 3 and 4 both
    // fall to default, so two documents in five are feature collections.
    std::string document() {
        switch (pick(5)) {
            case 0:
                return feature();
            case 1:
                return geometry(0);
            case 2: {
                std::string sequence;
                // Half of the sequences put the record separator 0x1E before each record, the
                // others are separated by newlines alone. There are one to four records.
                const char* separator = pick(2) ? "\x1e" : "";
                for (int i = 0, n = 1 + pick(4); i < n; ++i)
                    sequence += separator + feature() + "\n";
                return sequence;
            }
            default: {
                std::string features;
                // Zero to five features, so an empty collection occurs too.
                for (int i = 0, n = pick(6); i < n; ++i) features += (i ? "," : "") + feature();
                std::string members[] = {
                    R"("type":"FeatureCollection")", "\"features\":[" + features + "]",
                    R"("bbox":[-1e9,-1e9,1e9,1e9])",
                    R"("crs":{"type":"name","properties":{"name":"EPSG:4326"}})"};
                // Any member may come first, so a reader cannot count on "type" preceding
                // "features". The bbox is far wider than the random coordinates, so taking it for
                // the extent would show.
                std::shuffle(std::begin(members), std::end(members), random_);
                return "{" + members[0] + "," + members[1] + "," + members[2] + "," + members[3] +
                       "}";
            }
        }
    }

    // One byte replaced, removed or repeated.
    std::string mutate(std::string text) {
        // pick needs at least 1; an empty text would ask it for a number between 0 and -1.
        if (text.empty()) return text;
        const std::size_t at = pick(static_cast<int>(text.size()));
        static const char kBytes[] = "{}[],:\"0-.e9 x\x1e";
        switch (pick(3)) {
            case 0:
                // The - 1 leaves out the literal's closing null. The byte drawn may equal the one
                // it replaces, in which case the text stays valid.
                text[at] = kBytes[pick(sizeof kBytes - 1)];
                break;
            case 1:
                text.erase(at, 1);
                break;
            default:
                text.insert(at, 1, text[at]);
        }
        return text;
    }

  private:
    // Draws from 0 to n - 1, so n must be at least 1; pick(2) serves as a coin toss. Every draw
    // advances random_, so adding or removing one changes all documents after it.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::string number() {
        static const char* const kTricky[] = {"-0",
                                              "-0.0",
                                              "0",
                                              "1e2",
                                              "1E+2",
                                              "-2.5e-1",
                                              "0.1",
                                              "1.7976931348623157e308",
                                              "5e-324",
                                              "2.2250738585072011e-308",
                                              "9007199254740993",
                                              "123456789012345678901",
                                              "-9223372036854775808",
                                              "0.30000000000000004",
                                              "1e-400",
                                              "3.14159265358979323846264338"};
        if (pick(3) == 0) return kTricky[pick(std::size(kTricky))];
        char text[40];
        const double value = std::uniform_real_distribution<double>(-1e7, 1e7)(random_);
        std::snprintf(text, sizeof text, pick(2) ? "%.17g" : "%.3f", value);
        return text;
    }
    std::string position() {
        // Now and then an empty one, which GDAL reads as no position at all.
        if (pick(40) == 0) return "[]";
        std::string text = "[" + number() + "," + number();
        const int extra = ordinates_ == Ordinates::Mixed ? pick(3) == 0 : geometryExtra_;
        for (int i = 0; i < extra; ++i) text += "," + number();
        return text + "]";
    }
    std::string positions(int count) {
        std::string text = "[";
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + position();
        return text + "]";
    }
    std::string ring() {
        const std::string first = position();
        return "[" + first + "," + position() + "," + position() + "," + first + "]";
    }
    std::string geometry(int depth) {
        if (ordinates_ == Ordinates::PerGeometry && depth == 0) geometryExtra_ = pick(3);
        const int kind = pick(depth < 2 ? 7 : 6);
        static const char* const kTypes[] = {
            "Point",           "LineString",   "MultiPoint",        "Polygon",
            "MultiLineString", "MultiPolygon", "GeometryCollection"};
        std::string body;
        switch (kind) {
            case 0:
                body = position();
                break;
            case 1:
            case 2:
                body = positions(1 + pick(4));
                break;
            case 3:
                body = "[" + ring() + (pick(2) ? "," + ring() : "") + "]";
                break;
            case 4:
                body = "[" + positions(2) + "," + positions(3) + "]";
                break;
            case 5:
                body = "[[" + ring() + "],[" + ring() + "]]";
                break;
            default: {
                std::string members;
                for (int i = 0, n = pick(3); i < n; ++i)
                    members += (i ? "," : "") + geometry(depth + 1);
                return std::string(R"({"type":"GeometryCollection","geometries":[)") + members +
                       "]}";
            }
        }
        const std::string type = std::string("\"type\":\"") + kTypes[kind] + "\"";
        const std::string coordinates = "\"coordinates\":" + body;
        return pick(2) ? "{" + type + "," + coordinates + "}"
                       : "{" + coordinates + "," + type + "}";
    }
    std::string feature() {
        const int form = pick(8);
        const std::string geometryMember = form == 0   ? ""
                                           : form == 1 ? R"(,"geometry":null)"
                                                       : ",\"geometry\":" + geometry(0);
        return R"({"type":"Feature","id":)" + std::to_string(pick(1000)) +
               R"(,"properties":{"n":)" + number() + R"(,"s":"a\"]}"})" + geometryMember + "}";
    }

    std::mt19937 random_;
    Ordinates ordinates_;
    int geometryExtra_ = 0;  // the ordinates past y of this geometry's positions
};

TEST(GeoJsonGdalAgreement, GeneratedDocuments) {
    DocumentMaker maker(12, DocumentMaker::Ordinates::Two);
    int disagreements = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = maker.document();
        // Plain JSON of two ordinates is ours to read, never GDAL's.
        const std::string difference =
            ReadText(text).status == Status::LeftToGdal ? "left to GDAL" : Disagreement(text);
        if (!difference.empty() && ++disagreements <= 10)
            ADD_FAILURE() << difference << "\n" << text;
    }
    EXPECT_EQ(disagreements, 0);
}

// Geometries of two, three or four ordinates side by side, and of two and
// three mixed: their z range is ours to read, but for the numbers the
// one-pass reader leaves to GDAL (integers of 2^63 or more) and z in a
// collection.
TEST(GeoJsonGdalAgreement, GeneratedDocumentsWithZ) {
    using Ordinates = DocumentMaker::Ordinates;
    for (const Ordinates ordinates : {Ordinates::PerGeometry, Ordinates::Mixed}) {
        DocumentMaker maker(33 + unsigned(ordinates), ordinates);
        int disagreements = 0;
        int withZ = 0;
        const int documents = 2000;
        for (int i = 0; i < documents; ++i) {
            const std::string text = maker.document();
            const std::string difference = Disagreement(text);
            if (!difference.empty() && ++disagreements <= 10)
                ADD_FAILURE() << difference << "\n" << text;
            withZ += ReadText(text).hasZ;
        }
        EXPECT_EQ(disagreements, 0);
        EXPECT_GT(withZ, documents / 8) << int(ordinates);
    }
}

// Positions may have a Z here and a changed byte may break the JSON, so refusals and texts left to
// GDAL are both expected. Disagreement decides which of them are acceptable.
TEST(GeoJsonGdalAgreement, MutatedDocuments) {
    DocumentMaker maker(21);
    int disagreements = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = maker.mutate(maker.document());
        const std::string difference = Disagreement(text);
        if (!difference.empty() && ++disagreements <= 10)
            ADD_FAILURE() << difference << "\n" << text;
    }
    EXPECT_EQ(disagreements, 0);
}

// Long decimal texts, each in a coordinate under both of GDAL's parsers:
// 0 to 40 decimals, whole parts of 0 and more, with and without exponents.
// simdjson's own conversion misread some of these silently.
TEST(GeoJsonGdalAgreement, GeneratedDecimalNumbers) {
    std::mt19937 random(40);
    const char* const wholes[] = {"0", "-0", "1", "-7", "123456789", "9007199254740993"};
    const char* const exponents[] = {"", "e0", "E+5", "e-7", "e300", "e-310", "E-330", "e22"};
    int disagreements = 0;
    int read = 0;
    for (int decimals = 0; decimals <= 40; ++decimals) {
        for (const char* whole : wholes) {
            for (const char* exponent : exponents) {
                // A run of one digit then zeros (the misread form), and random digits.
                for (const bool randomDigits : {false, true}) {
                    std::string fraction;
                    for (int i = 0; i < decimals; ++i) {
                        // With three decimals the first form gives something like "700", its
                        // leading digit never 0; the random form may begin with any digit.
                        fraction += randomDigits ? char('0' + random() % 10)
                                    : i == 0     ? char('1' + random() % 9)
                                                 : '0';
                    }
                    // The point is left out when there are no decimals, as JSON needs a digit
                    // after it. "-7", "300" and "e-7" make -7.300e-7, while "1" and "e0" alone
                    // make 1e0.
                    const std::string number =
                        std::string(whole) + (decimals > 0 ? "." + fraction : "") + exponent;
                    // The number is both x and y, so all four bounds come from the same text and
                    // any misreading shows in each of them.
                    const std::string point =
                        R"({"type":"Point","coordinates":[)" + number + "," + number + "]}";
                    const std::string collection =
                        R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                        R"("properties":{},"geometry":)" +
                        point + "}]}";
                    for (const std::string& text : {point, collection}) {
                        // Adds 1 when our reader found an extent and 0 otherwise, for the check
                        // after the loops.
                        read += ReadText(text).status == Status::Extent;
                        const std::string difference = Disagreement(text);
                        if (!difference.empty() && ++disagreements <= 10)
                            ADD_FAILURE() << difference << "\n" << text;
                    }
                }
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
    // Only the texts that overflow are refused.
    EXPECT_GT(read, 41 * 6 * 8 * 2 * 2 * 9 / 10);
}

// Every short run of number characters in a coordinate, a z, a fourth
// ordinate and a property, under both of GDAL's parsers.
TEST(GeoJsonGdalAgreement, EveryShortNumberText) {
    const std::string alphabet = "09.eE+-";
    std::vector<std::string> texts = {""};
    std::vector<std::string> all;
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts)
            for (const char c : alphabet) longer.push_back(text + c);
        texts = longer;
        all.insert(all.end(), texts.begin(), texts.end());
    }
    all.insert(all.end(), {"123456789012345678901", "-123456789012345678901", "1e400", "1e1000",
                           "1.5e+999", "NaN", "-infinity", "Infinity", "-NaN", "Inf"});
    int disagreements = 0;
    for (const std::string& number : all) {
        const std::string point = R"({"type":"Point","coordinates":[)" + number + ",2]}";
        // The same text as a z, and as a fourth ordinate GDAL drops.
        const std::string zLine =
            R"({"type":"Feature","properties":{},"geometry":{"type":"LineString",)"
            R"("coordinates":[[1,2,3],[1,2,)" +
            number + "]]}}";
        const std::string fourth = R"({"type":"Point","coordinates":[1,2,3,)" + number + "]}";
        const std::string feature = R"({"type":"Feature","properties":{"n":)" + number +
                                    R"(},"geometry":{"type":"Point","coordinates":[1,2]}})";
        for (const std::string& text :
             {point, feature, zLine, fourth,
              R"({"type":"FeatureCollection","features":[)" + zLine + "]}",
              R"({"type":"FeatureCollection","features":[)" + feature + "]}",
              R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":)" + point +
                  "}]}"}) {
            const std::string difference = Disagreement(text);
            if (!difference.empty() && ++disagreements <= 10)
                ADD_FAILURE() << difference << "\n" << text;
        }
    }
    EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace tarvik::test

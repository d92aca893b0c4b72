// The one-pass reader of plain geometries against the full parser: what it
// takes it reads bit for bit as the full parser does, and everything it
// leaves to that parser it leaves without touching the bounds.

#include "import/geojson/plain_geometry.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "import/geojson/digit_run.h"

namespace tarvik {
namespace {

std::string Bits(const PlanarBounds& bounds) {
    std::string text;
    for (const double value :
         {bounds.minX, bounds.minY, bounds.maxX, bounds.maxY, bounds.minZ, bounds.maxZ})
        text += std::to_string(std::bit_cast<std::uint64_t>(value)) + " ";
    return text;
}

// The reference reading. `text` must be a complete JSON document by itself, since iterate takes
// the whole of it. A failed EXPECT is reported but does not stop the function, so the bounds it
// then returns mean nothing.
PlanarBounds FullParserBounds(const std::string& text, const PlanarBounds& start) {
    // simdjson reads a little past the end of its input, so the text is copied into a padded
    // buffer. The buffer, the parser and the document all have to live until the geometry is read,
    // because an on-demand value walks the buffer as it goes.
    const simdjson::padded_string padded(text);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::value geometry;
    PlanarBounds bounds = start;
    EXPECT_EQ(parser.iterate(padded).get(document), simdjson::SUCCESS);
    EXPECT_EQ(document.get_value().get(geometry), simdjson::SUCCESS);
    EXPECT_EQ(ReadGeometryBounds(geometry, JsonDialect::Streaming, bounds), GeometryReading::Read);
    return bounds;
}

// Bounds that already hold a point at -0, 0: a geometry's own zeros must
// merge with them as GDAL's envelopes do.
PlanarBounds StartBounds() {
    PlanarBounds bounds;
    // Both zeros compare equal, so which one survives a merge depends on how the merge orders its
    // comparison. An x of 0.0 meeting this -0.0 leaves a bit pattern that tells which was kept.
    bounds.add(-0.0, 0.0);
    return bounds;
}

// The name becomes part of the test's name, so it may hold just letters, digits and underscores
// and must be unique within its list.
struct PlainCase {
    const char* name;
    const char* text;
};

class PlainGeometry : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainGeometry, ReadsAsTheFullParserDoes) {
    const std::string text = GetParam().text;
    PlanarBounds plain = StartBounds();
    // The geometry is followed by more text, as when it is a member of a larger object. The reader
    // must stop right after the closing brace and return that length, not the length of its whole
    // input.
    ASSERT_EQ(ReadPlainGeometry(text + ", \"next\": 1}", plain), text.size());
    // Both readings start from equal bounds, so a difference can come from the geometry alone.
    EXPECT_EQ(Bits(plain), Bits(FullParserBounds(text, StartBounds())));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainGeometry,
    testing::Values(
        PlainCase{"Point", R"({"type":"Point","coordinates":[1.5,-2]})"},
        PlainCase{"MembersInEitherOrderAndJsonSpace",
                  "{ \"coordinates\" :\t[ 3.25 ,\r\n-7e2 ] ,\n\"type\" : \"POINT\" }"},
        // The first of equal values along a line, the later between parts.
        PlainCase{"SignedZerosAlongALine",
                  R"({"type":"LineString","coordinates":[[0.0,-0.0],[-0.0,0.0],[1,1]]})"},
        PlainCase{"SignedZerosBetweenPoints",
                  R"({"type":"MultiPoint","coordinates":[[0.0,-0.0],[-0.0,0.0]]})"},
        PlainCase{"PolygonWithAHole",
                  R"({"type":"Polygon","coordinates":[[[0.5,0.5],[9,0.5],[9,9],[0.5,0.5]],)"
                  R"([[-0.0,2],[3,3],[0.0,2]]]})"},
        PlainCase{"MultiLineString",
                  R"({"type":"MultiLineString","coordinates":[[[1e-3,2E+2],[3,4]],[[-5.5,6]]]})"},
        PlainCase{"MultiPolygon", R"({"type":"MultiPolygon","coordinates":[[[[1,2],[3,4],[1,2]]],)"
                                  R"([[[-1.25,0.0],[8,9],[-1.25,0.0]]]]})"},
        PlainCase{"EmptyCoordinates", R"({"type":"Polygon","coordinates":[]})"},
        PlainCase{"EmptyRing", R"({"type":"Polygon","coordinates":[[],[[1,2],[3,4]]]})"},
        PlainCase{"EmptyPolygonOfAMultiPolygon",
                  R"({"type":"MultiPolygon","coordinates":[[],[[]],[[[1,2],[3,4]]]]})"},
        PlainCase{
            "LongNumbersConvertedExactly",
            R"({"type":"Point","coordinates":[0.1000000000000000055511151231257827021181583404541015625,)"
            R"(-9007199254740993]})"}),
    [](const testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

// Either side of where a product or quotient of two exact doubles stops
// being the answer, and of the digits read from two words, each number read
// on its own as a point's x and y, where few bytes follow it and where many
// do.
TEST(PlainGeometryNumbers, ConvertAsTheFullParserDoes) {
    for (const char* number :
         {"1e22", "-1e-22", "1e23", "1e-23", "9007199254740992.5", "-9007199254740993.0",
          "8.589973e9", "-0.3e-5", "4.9e-324", "-1.7976931348623157e308", "2.5E+0",
          "1234567890123456789.5", "12345678901234567890.5", "0.000000000000000000000017", "-0.0",
          "7e-0", "-20037508.342789244", "1e-400", "12347262.7", "-1234.64708", "-13966033.04302",
          "12345678.12345678", "99999999.99999999", "123456789.5", "1.123456789", "0.5", "-0.25",
          "1.5e3", "12.5E-1",
          // strtoll's readings: no -0
          "0", "-0", "7", "-12345678", "123456789", "-9223372036854774784"}) {
        for (const std::string space : {"", "                        "}) {
            SCOPED_TRACE(std::string(number) + " followed by " + std::to_string(space.size()));
            const std::string text = std::string(R"({"type":"Point","coordinates":[)") + number +
                                     space + "," + number + space + "]}";
            PlanarBounds plain;
            ASSERT_EQ(ReadPlainGeometry(text, plain), text.size());
            EXPECT_EQ(Bits(plain), Bits(FullParserBounds(text, PlanarBounds{})));
        }
    }
}

// Runs of every length from none to past two words, each ended by a byte
// either side of the digits' range, one with bit 7 set, or the end of the
// text (read then a byte at a time), against a loop over single digits;
// past 19 digits both wrap alike.
TEST(DigitRun, ReadsAsALoopOverDigits) {
    for (std::size_t length = 0; length <= 25; ++length) {
        std::string digits;
        for (std::size_t i = 0; i < length; ++i)
            digits += static_cast<char>('0' + (i * 7 + 3) % 10);
        for (const char* after : {"/", ":", ".", "e", "]", "\xb3", ""}) {
            const std::string text = digits + after + "123456789";
            const std::size_t size = *after == '\0' ? length : text.size();
            SCOPED_TRACE(text.substr(0, size));
            std::uint64_t expected = 5;
            std::size_t end = 0;
            for (; end < size && text[end] >= '0' && text[end] <= '9'; ++end)
                expected = expected * 10 + static_cast<unsigned>(text[end] - '0');
            // Read from a copy as long as the text, so that reading past it
            // is an error the sanitizers see.
            const std::vector<char> copy(text.begin(), text.begin() + static_cast<long>(size));
            std::uint64_t value = 5;
            const char* stop = ReadDigitRun(copy.data(), copy.data() + size, value);
            EXPECT_EQ(static_cast<std::size_t>(stop - copy.data()), end);
            EXPECT_EQ(value, expected);
        }
    }
}

// Positions with a z: x and y read as without it, the z range as GDAL's 3D
// geometries give it, among equal values the first read kept; any ordinate
// past z dropped.
struct ZCase {
    const char* name;
    const char* text;
    const char* planar;  // the same positions without their z
    double minZ;
    double maxZ;
};

class ZPositions : public testing::TestWithParam<ZCase> {};

TEST_P(ZPositions, RangeZAndReadXYAsWithout) {
    const ZCase& row = GetParam();
    PlanarBounds withZ = StartBounds();
    ASSERT_EQ(ReadPlainGeometry(row.text, withZ), std::string_view(row.text).size());
    PlanarBounds planar = StartBounds();
    ASSERT_EQ(ReadPlainGeometry(row.planar, planar), std::string_view(row.planar).size());
    planar.minZ = row.minZ;
    planar.maxZ = row.maxZ;
    EXPECT_EQ(Bits(withZ), Bits(planar));
    // The positions kept to build a geometry from hold no z: not taken.
    PlainPositions positions;
    EXPECT_EQ(ReadPlainGeometry(row.text, positions), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ZPositions,
    testing::Values(
        ZCase{"Point", R"({"type":"Point","coordinates":[1.5,2,-3]})",
              R"({"type":"Point","coordinates":[1.5,2]})", -3, -3},
        ZCase{"FourthAndFifthDropped",
              R"({"type":"LineString","coordinates":[[1.5,2,3,9e9,1],[0,-4,7.25 , -1e300]]})",
              R"({"type":"LineString","coordinates":[[1.5,2],[0,-4]]})", 3, 7.25},
        ZCase{"NegativeZeroFirst",
              R"({"type":"MultiPoint","coordinates":[[0,0,-0.0],[1,1,0],[2,2,0.0]]})",
              R"({"type":"MultiPoint","coordinates":[[0,0],[1,1],[2,2]]})", -0.0, -0.0},
        ZCase{"ZeroBeforeNegativeZero",
              R"({"type":"Polygon","coordinates":[[[0,0,0],[1,0,-0.0],[1,1,5],[0,0,0]]]})",
              R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]})", 0.0, 5},
        // GDAL makes the geometry 3D, the missing z 0 in its place.
        ZCase{"TwoThenThreeOrdinates",
              R"({"type":"LineString","coordinates":[[1.5,2],[1.5,2,-0.0],[4,4,3]]})",
              R"({"type":"LineString","coordinates":[[1.5,2],[1.5,2],[4,4]]})", 0.0, 3},
        ZCase{"ThreeThenTwoOrdinates",
              R"({"type":"MultiPoint","coordinates":[[1.5,2,-0.0],[1.5,2],[0,0,-2]]})",
              R"({"type":"MultiPoint","coordinates":[[1.5,2],[1.5,2],[0,0]]})", -2, -0.0},
        ZCase{"MissingZBeyondTheRange",
              R"({"type":"Polygon","coordinates":[[[0,0,5],[1,0,6],[1,1,5],[0,0,5]],)"
              R"([[0.1,0.1],[0.2,0.1],[0.2,0.2],[0.1,0.1]]]})",
              R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]],)"
              R"([[0.1,0.1],[0.2,0.1],[0.2,0.2],[0.1,0.1]]]})",
              0.0, 6},
        ZCase{"IntegerNegativeZeroIsZero", R"({"type":"Point","coordinates":[1,1,-0]})",
              R"({"type":"Point","coordinates":[1,1]})", 0.0, 0.0},
        ZCase{"LongNumbers",
              R"({"type":"MultiPolygon","coordinates":[[[[0,0,123456789.123456789],)"
              R"([1,0,-1.7976931348623157e308],[1,1,5e-324],[0,0,123456789.123456789]]]]})",
              R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]]]})",
              -1.7976931348623157e308, 123456789.123456789}),
    [](const testing::TestParamInfo<ZCase>& info) { return std::string(info.param.name); });

// A class of its own keeps these texts away from the test above, which expects its texts to be
// taken. PlainCase is reused as a plain pair of name and text.
class NotPlainGeometry : public testing::TestWithParam<PlainCase> {};

TEST_P(NotPlainGeometry, IsLeftToTheFullParserUntouched) {
    PlanarBounds bounds = StartBounds();
    // Zero is the refusal. It cannot be mistaken for a length, since a geometry that was read has
    // at least its braces.
    EXPECT_EQ(ReadPlainGeometry(GetParam().text, bounds), 0u);
    // Catches a reader that adds positions before it finds the fault. In TrailingComma the point
    // 1.5, 1.5 is complete before the stray comma, and adding it early would raise both maxima
    // from 0 to 1.5.
    EXPECT_EQ(Bits(bounds), Bits(StartBounds()));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NotPlainGeometry,
    testing::Values(
        PlainCase{"NullZ", R"({"type":"Point","coordinates":[1.5,2,null]})"},
        PlainCase{"StringZ", R"({"type":"Point","coordinates":[1.5,2,"3"]})"},
        PlainCase{"ZBeyondADouble", R"({"type":"Point","coordinates":[1.5,2,1e400]})"},
        PlainCase{"ZIntegerOf2To63",
                  R"({"type":"Point","coordinates":[1.5,2,9223372036854775808]})"},
        PlainCase{"FourthOrdinateNull", R"({"type":"Point","coordinates":[1.5,2,3,null]})"},
        PlainCase{"TrailingCommaAfterZ", R"({"type":"Point","coordinates":[1.5,2,3,]})"},
        PlainCase{"EmptyPartBeside3D",
                  R"({"type":"MultiLineString","coordinates":[[],[[1.5,2,3],[4,5,6]]]})"},
        PlainCase{"OneOrdinate", R"({"type":"Point","coordinates":[1.5]})"},
        // A position without ordinates: the full parser drops the geometry.
        PlainCase{"EmptyPoint", R"({"type":"Point","coordinates":[]})"},
        PlainCase{"EmptyPositionInALine",
                  R"({"type":"LineString","coordinates":[[1.5,1.5],[],[5,5]]})"},
        PlainCase{"EmptyPositionInAHole",
                  R"({"coordinates":[[[0,0],[1,0],[0,0]],[[0.5,0.5],[]]],"type":"Polygon"})"},
        // strtoll saturates past 2^63: GDAL's readings differ.
        PlainCase{"IntegerOf2To63", R"({"type":"Point","coordinates":[9223372036854775808,1.5]})"},
        PlainCase{"BeyondADouble", R"({"type":"Point","coordinates":[1e400,1.5]})"},
        PlainCase{"LeadingZero", R"({"type":"Point","coordinates":[01.5,1.5]})"},
        PlainCase{"LeadingZeroFarFromTheEnd",
                  R"({"type":"Point","coordinates":[01.5                        ,1.5]})"},
        PlainCase{"BareFractionFarFromTheEnd",
                  R"({"type":"Point","coordinates":[1.                          ,1.5]})"},
        PlainCase{"BareFraction", R"({"type":"Point","coordinates":[1.,1.5]})"},
        PlainCase{"PlusSign", R"({"type":"Point","coordinates":[+1.5,1.5]})"},
        PlainCase{"Literal", R"({"type":"Point","coordinates":[null,1.5]})"},
        PlainCase{"EscapedName", R"({"typ\u0065":"Point","coordinates":[1.5,1.5]})"},
        PlainCase{"NonAsciiType", "{\"type\":\"Po\xc3\xafnt\",\"coordinates\":[1.5,1.5]}"},
        PlainCase{"UnknownType", R"({"type":"Points","coordinates":[1.5,1.5]})"},
        PlainCase{"Collection", R"({"type":"GeometryCollection","geometries":[]})"},
        PlainCase{"OtherMember", R"({"type":"Point","bbox":[1,1,2,2],"coordinates":[1.5,1.5]})"},
        PlainCase{"RepeatedType",
                  R"({"type":"Point","type":"LineString","coordinates":[[1.5,1.5]]})"},
        PlainCase{"RepeatedCoordinates",
                  R"({"type":"Point","coordinates":[1.5,1.5],"coordinates":[2.5,2.5]})"},
        PlainCase{"NoType", R"({"coordinates":[1.5,1.5]})"},
        PlainCase{"NoCoordinates", R"({"type":"Point"})"},
        PlainCase{"TooDeepForItsType", R"({"type":"Point","coordinates":[[1.5,1.5]]})"},
        PlainCase{"PositionsAtTwoDepths",
                  R"({"type":"MultiPolygon","coordinates":[[[[1.5,1.5]]],[[1.5,1.5]]]})"},
        PlainCase{"NumberAmongArrays", R"({"type":"LineString","coordinates":[[1.5,1.5],2]})"},
        PlainCase{"TrailingComma", R"({"type":"Point","coordinates":[1.5,1.5],})"},
        PlainCase{"FormFeed", "{\"type\":\"Point\",\f\"coordinates\":[1.5,1.5]}"},
        PlainCase{"CutShort", R"({"type":"Point","coordinates":[1.5,1.5])"},
        PlainCase{"NotAnObject", R"([1.5,1.5])"}),
    [](const testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik

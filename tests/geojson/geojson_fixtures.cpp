/*
 * Builds GeoJSON texts with known answers and reads them in memory, whole or in chunks, so that
 * readings can be checked against a table or against each other. Small text helpers put together
 * the rows of a table that pairs each text with a status, bounds, part of a message and a z range;
 * a separate builder makes a collection around one long polygon. Readings go through a padded copy
 * of the text into the buffer reader, and a single-threaded reading is the reference for the
 * chunked ones. Comparisons come back as text, empty when two readings agree, so a test can expect
 * an empty string and print the rest.
 */
#include "tests/geojson/geojson_fixtures.h"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace tarvik::test {

namespace {

using Status = GeoJsonExtentResult::Status;

// The geometry is pasted in as it stands, so a caller can pass null or a broken object as well as
// a valid one. The fixed start matters to the "truncated" row: its byte 58 is the quote that opens
// "properties", 40 bytes of collection plus 18 of feature, so a change to this text moves that
// offset.
std::string Feature(const std::string& geometry) {
    return R"({"type":"Feature","properties":{"name":"a"},"geometry":)" + geometry + "}";
}
// The caller writes the commas between features: an empty argument gives an empty array, and one
// that ends in a comma gives a trailing comma on purpose. The text before the features is 40 bytes
// and the end is 2, so in Collection("") + " x" the x is byte 43, counted from 0, as the
// "text_after_collection" row expects.
std::string Collection(const std::string& features) {
    return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}
// The argument brings its own brackets, which lets rows pass positions no point may have, such as
// [], [1] or [[1,2]].
std::string Point(const std::string& coordinates) {
    return R"({"type":"Point","coordinates":)" + coordinates + "}";
}
// Opens and closes the given number of arrays with nothing in the innermost: 2 gives [[]], 0 gives
// no text at all, which is not a JSON value.
std::string Nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

}  // namespace

// Each row gives name, text, status, minX, minY, maxX, maxY, part of the message and, where there
// is one, the z range as ZText writes it. Bounds and z are compared only for Extent and the
// message only for Failed, so the zeros in other rows are fillers. The message is searched for the
// given part, which means an empty part in a Failed row would match anything. Names become
// parameter names in GoogleTest: keep them unique and made of letters, digits and underscores.
const std::vector<GeoJsonCase>& GeoJsonCases() {
    // The depth rows sit on both sides of a limit. In a collection the root object, the features
    // array, the feature and its properties are 4 levels, so 1019 nested arrays reach 1023 and
    // 1020 pass it; in a bare geometry the object is 1 level, so 31 arrays reach 32 and 32 pass
    // it. Byte offsets in messages count from 0: in "missing_bracket" the point's brace is byte
    // 104, and byte 105 is the ']' that stands where the feature should have been closed. The
    // saturated integer is compared as a double, where 9223372036854775807.0 rounds to 2^63.
    static const std::vector<GeoJsonCase> cases = {
        {"collection_of_points",
         Collection(Feature(Point("[1,2]")) + "," + Feature(Point("[-3,7.5]"))), Status::Extent, -3,
         2, 1, 7.5, ""},
        {"polygon_holes_count",
         Collection(Feature(R"({"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,0]],)"
                            R"([[50,50],[51,50],[51,51],[50,50]]]})")),
         Status::Extent, 0, 0, 51, 51, ""},
        {"multipolygon_and_line",
         Collection(
             Feature(R"({"type":"MultiPolygon","coordinates":[[[[1,1],[2,1],[2,2],[1,1]]]]})") +
             "," + Feature(R"({"coordinates":[[-5,3],[4,9]],"type":"linestring"})")),
         Status::Extent, -5, 1, 4, 9, ""},
        // A z of its own range; a fourth ordinate dropped, as GDAL drops it.
        {"third_ordinate_ranges_z",
         Collection(Feature(Point("[1,2,-1000]")) + "," +
                    Feature(R"({"type":"LineString","coordinates":[[0,0,5.5,7],[3,4,2e2,-1]]})")),
         Status::Extent, 0, 0, 3, 4, "", "-0x1.f4p+9 0x1.9p+7"},
        // 2D geometries beside 3D ones stay 2D: no z of 0 is added.
        {"two_and_three_ordinates_in_separate_features",
         Collection(Feature(Point("[1,2]")) + "," + Feature(Point("[1,2,7]"))), Status::Extent, 1,
         2, 1, 2, "", "0x1.cp+2 0x1.cp+2"},
        // Equal z values: the first read is kept, its sign with it.
        {"negative_zero_z_first_kept",
         Collection(Feature(Point("[1,2,-0.0]")) + "," + Feature(Point("[1,2,0]"))), Status::Extent,
         1, 2, 1, 2, "", "-0x0p+0 -0x0p+0"},
        {"integer_negative_zero_z_is_zero", Collection(Feature(Point("[1,2,-0]"))), Status::Extent,
         1, 2, 1, 2, "", "0x0p+0 0x0p+0"},
        // GDAL makes a mix all 3D, with z 0 where missing.
        {"mixed_ordinates_in_a_geometry",
         Collection(Feature(R"({"type":"LineString","coordinates":[[1,2,3],[4,5]]})")),
         Status::Extent, 1, 2, 4, 5, "", "0x0p+0 0x1.8p+1"},
        // GDAL drops the geometry silently; refused as any geometry it drops.
        {"null_z", Collection(Feature(Point("[1,2,null]"))), Status::Failed, 0, 0, 0, 0,
         "feature 0 has a geometry that cannot be read"},
        {"overflowing_z_is_gdals", Collection(Feature(Point("[1,2,1e400]"))), Status::LeftToGdal, 0,
         0, 0, 0, ""},
        {"z_of_a_collection_member_is_gdals",
         Feature(R"({"type":"GeometryCollection","geometries":[)" + Point("[1,2,3]") + "]}"),
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"exponent_numbers", Collection(Feature(Point("[1e2,-2.5E-1]"))), Status::Extent, 100,
         -0.25, 100, -0.25, ""},
        {"integer_beyond_int64_saturates", Collection(Feature(Point("[12345678901234567890,1]"))),
         Status::Extent, 9223372036854775807.0, 1, 9223372036854775807.0, 1, ""},
        {"bbox_never_trusted",
         R"({"type":"FeatureCollection","bbox":[-90,-90,90,90],"features":[)" +
             Feature(Point("[1,2]")) + "]}",
         Status::Extent, 1, 2, 1, 2, ""},
        {"crs_of_2008_and_type_last",
         R"({"crs":{"type":"name","properties":{"name":"EPSG:3857"}},"features":[)" +
             Feature(Point("[5,6]")) + R"(],"type":"FeatureCollection"})",
         Status::Extent, 5, 6, 5, 6, ""},
        {"coordinates_in_properties_ignored",
         Collection(R"({"type":"Feature","properties":{"coordinates":[99,99]},"geometry":)" +
                    Point("[1,2]") + "}"),
         Status::Extent, 1, 2, 1, 2, ""},
        {"single_feature", Feature(Point("[3,4]")), Status::Extent, 3, 4, 3, 4, ""},
        {"bare_geometry", Point("[3,4]"), Status::Extent, 3, 4, 3, 4, ""},
        {"geometry_collection",
         R"({"type":"GeometryCollection","geometries":[)" + Point("[1,2]") +
             R"(,{"type":"GeometryCollection","geometries":[)" + Point("[-1,8]") + "]}]}",
         Status::Extent, -1, 2, 1, 8, ""},
        {"text_sequence_rs",
         "\x1e" + Feature(Point("[1,2]")) + "\n\x1e" + Feature(Point("[5,7]")) + "\n",
         Status::Extent, 1, 2, 5, 7, ""},
        {"text_sequence_lines", Feature(Point("[1,2]")) + "\n" + Point("[-5,7]") + "\n",
         Status::Extent, -5, 2, 1, 7, ""},
        {"byte_order_mark", "\xEF\xBB\xBF" + Point("[1,2]"), Status::Extent, 1, 2, 1, 2, ""},
        {"empty_collection", Collection(""), Status::NoGeometry, 0, 0, 0, 0, ""},
        {"only_null_geometries",
         Collection(Feature("null") + R"(,{"type":"Feature","properties":{}})"), Status::NoGeometry,
         0, 0, 0, 0, ""},
        {"empty_geometries_add_nothing",
         Collection(Feature(R"({"type":"LineString","coordinates":[]})") + "," +
                    Feature(Point("[4,5]"))),
         Status::Extent, 4, 5, 4, 5, ""},
        {"overflowing_coordinate",
         Collection(Feature(Point("[1,2]")) + "," + Feature(Point("[1e400,2]"))), Status::Failed, 0,
         0, 0, 0, "feature 1 has coordinates that are not finite"},
        {"point_with_one_ordinate",
         Collection(Feature(Point("[1,2]")) + "," + Feature(Point("[1]"))), Status::Failed, 0, 0, 0,
         0, "feature 1 has a geometry that cannot be read"},
        // An empty array where the type has its positions is a position
        // without ordinates to GDAL: the geometry, or its ring, is dropped.
        // Where the type has parts, it is an empty part.
        {"empty_position_in_line",
         Collection(Feature(R"({"type":"LineString","coordinates":[[1,1],[],[5,5]]})")),
         Status::Failed, 0, 0, 0, 0, "feature 0 has a geometry that cannot be read"},
        {"empty_point", Collection(Feature(Point("[4,5]")) + "," + Feature(Point("[]"))),
         Status::Failed, 0, 0, 0, 0, "feature 1 has a geometry that cannot be read"},
        {"empty_position_in_multipoint",
         Feature(R"({"type":"MultiPoint","coordinates":[[],[1,1]]})"), Status::Failed, 0, 0, 0, 0,
         "feature 0 has a geometry that cannot be read"},
        {"empty_position_in_hole_beyond_shell",
         Collection(Feature(R"({"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,0]],)"
                            R"([[1,1],[],[20,20],[1,1]]]})")),
         Status::Failed, 0, 0, 0, 0, "feature 0 has a geometry that cannot be read"},
        {"empty_position_in_multipolygon",
         R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,0],[1,1],[0,0]]],)"
         R"([[[2,2],[],[3,3],[2,2]]]]})",
         Status::Failed, 0, 0, 0, 0, "cannot be read"},
        {"empty_position_in_collection_member",
         Feature(R"({"type":"GeometryCollection","geometries":[)" + Point("[1,1]") +
                 R"(,{"type":"MultiLineString","coordinates":[[[2,2],[],[9,9]]]}]})"),
         Status::Failed, 0, 0, 0, 0, "feature 0 has a geometry that cannot be read"},
        {"empty_parts_add_nothing",
         Collection(
             Feature(R"({"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,0]],[]]})") +
             "," + Feature(R"({"type":"MultiLineString","coordinates":[[[-1,-2],[3,4]],[]]})") +
             "," + Feature(R"({"type":"MultiPolygon","coordinates":[[],[[]],[[[20,1],[21,2]]]]})")),
         Status::Extent, -1, -2, 21, 10, ""},
        {"unknown_geometry_type", Collection(Feature(R"({"type":"Curve","coordinates":[1,2]})")),
         Status::Failed, 0, 0, 0, 0, "feature 0 has a geometry that cannot be read"},
        {"string_ordinate", Collection(Feature(Point(R"(["1",2])"))), Status::Failed, 0, 0, 0, 0,
         "feature 0 has a geometry that cannot be read"},
        {"coordinates_too_deep_for_type", Collection(Feature(Point("[[1,2]]"))), Status::Failed, 0,
         0, 0, 0, "feature 0 has a geometry that cannot be read"},
        {"missing_bracket",
         R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}]})",
         Status::Failed, 0, 0, 0, 0, "not valid JSON at byte 105"},
        {"truncated", Collection(Feature(Point("[1,2]"))).substr(0, 60), Status::Failed, 0, 0, 0, 0,
         "not valid JSON at byte 58"},
        {"text_after_collection", Collection("") + " x", Status::Failed, 0, 0, 0, 0,
         "not valid JSON at byte 43"},
        {"empty_file", "", Status::Failed, 0, 0, 0, 0, "empty"},
        {"whitespace_only", " \n\t ", Status::Failed, 0, 0, 0, 0, "empty"},
        {"no_type", R"({"features":[]})", Status::Failed, 0, 0, 0, 0, "no type"},
        {"json_array", "[1,2]", Status::Failed, 0, 0, 0, 0, "not GeoJSON"},
        {"deepest_allowed_in_collection",
         Collection(R"({"type":"Feature","properties":{"a":)" + Nested(1019) +
                    "},\"geometry\":" + Point("[1,2]") + "}"),
         Status::Extent, 1, 2, 1, 2, ""},
        {"too_deep_in_collection",
         Collection(R"({"type":"Feature","properties":{"a":)" + Nested(1020) +
                    "},\"geometry\":" + Point("[1,2]") + "}"),
         Status::Failed, 0, 0, 0, 0, "more than 1023 levels"},
        {"far_too_deep", Collection(Nested(100000)), Status::Failed, 0, 0, 0, 0,
         "more than 1023 levels"},
        // simdjson's own conversion read these as about -0.131 and 0.0277.
        {"twenty_decimals_below_one",
         Collection(Feature(Point("[-0.50000000000000000000,0.95000000000000000000]"))),
         Status::Extent, -0.5, 0.95, -0.5, 0.95, ""},
        {"latin1_property_in_collection",
         Collection(R"({"type":"Feature","properties":{"name":")" + std::string("caf\xE9 \xFF") +
                    R"("},"geometry":)" + Point("[1,2]") + "}"),
         Status::Extent, 1, 2, 1, 2, ""},
        {"latin1_property_in_lone_feature",
         R"({"type":"Feature","properties":{"name":")" + std::string("Z\xFCrich") +
             R"("},"geometry":)" + Point("[1,2]") + "}",
         Status::Extent, 1, 2, 1, 2, ""},
        {"raw_nul_bytes_in_property",
         Collection(R"({"type":"Feature","properties":{"s":")" + std::string(5000, '\0') +
                    R"("},"geometry":)" + Point("[1,2]") + "}"),
         Status::Extent, 1, 2, 1, 2, ""},
        {"escaped_top_level_names",
         R"({"\u0074ype":"FeatureCollection","\u0066eatures":[)" + Feature(Point("[1,2]")) + "]}",
         Status::Extent, 1, 2, 1, 2, ""},
        {"escaped_geometry_name",
         Collection(R"({"type":"Feature","\u0067eometry":)" + Point("[3,4]") + "}"), Status::Extent,
         3, 4, 3, 4, ""},
        {"null_member_of_geometry_collection",
         Feature(R"({"type":"GeometryCollection","geometries":[null,)" + Point("[1,2]") + "]}"),
         Status::Extent, 1, 2, 1, 2, ""},
        {"duplicate_geometry_keeps_last",
         Collection(R"({"type":"Feature","geometry":)" + Point("[1,2]") + R"(,"geometry":)" +
                    Point("[5,6]") + "}"),
         Status::Extent, 5, 6, 5, 6, ""},
        {"duplicate_geometry_last_unreadable_first",
         R"({"type":"Feature","geometry":{"type":"Curve","coordinates":[]},"geometry":)" +
             Point("[5,6]") + "}",
         Status::Extent, 5, 6, 5, 6, ""},
        {"duplicate_geometry_last_null",
         Collection(R"({"type":"Feature","geometry":)" + Point("[1,2]") + R"(,"geometry":null})"),
         Status::NoGeometry, 0, 0, 0, 0, ""},
        {"two_geometries_on_one_line", Point("[1,2]") + " " + Point("[5,6]") + "\n", Status::Extent,
         1, 2, 1, 2, ""},
        {"byte_order_mark_before_lines",
         "\xEF\xBB\xBF" + Point("[1,2]") + "\n" + Point("[5,6]") + "\n", Status::Extent, 1, 2, 1, 2,
         ""},
        // GDAL reads a record's first object and ignores its line's rest.
        {"later_line_holds_two_objects",
         Point("[1,2]") + "\n" + Point("[5,6]") + " " + Point("[9,9]") + "\n", Status::Extent, 1, 2,
         5, 6, ""},
        {"text_after_a_record_on_its_line", Point("[1,2]") + "\n" + Point("[5,6]") + " x\n",
         Status::Extent, 1, 2, 5, 6, ""},
        {"rs_record_holds_two_objects",
         "\x1e" + Point("[1,2]") + "\n\x1e" + Point("[5,6]") + " " + Point("[9,9]") + "\n",
         Status::Extent, 1, 2, 5, 6, ""},
        // GDAL's parsers take these or not, each its own way: GDAL reads them.
        {"newline_record_over_two_lines",
         Point("[1,2]") + "\n{\"type\":\"Point\",\n\"coordinates\":[5,6]}\n", Status::LeftToGdal, 0,
         0, 0, 0, ""},
        {"space_before_record_separator", " \x1e" + Point("[1,2]") + "\n", Status::LeftToGdal, 0, 0,
         0, 0, ""},
        {"comment_in_collection",
         R"({"type":"FeatureCollection",/* c */"features":[)" + Feature(Point("[1,2]")) + "]}",
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"comment_in_lone_feature",
         R"({"type":"Feature",/* c */"properties":{},"geometry":)" + Point("[1,2]") + "}",
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"line_comment_in_feature",
         Collection("{\"type\":\"Feature\",// c\n\"geometry\":" + Point("[1,2]") + "}"),
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"trailing_comma_in_features", Collection(Feature(Point("[1,2]")) + ","),
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"trailing_comma_in_properties",
         Collection(R"({"type":"Feature","properties":{"a":1,},"geometry":)" + Point("[1,2]") +
                    "}"),
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"trailing_comma_in_property_array",
         R"({"type":"Feature","properties":{"a":[1,]},"geometry":)" + Point("[1,2]") + "}",
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"trailing_comma_after_last_member",
         R"({"type":"FeatureCollection","features":[)" + Feature(Point("[1,2]")) + "],}",
         Status::Extent, 1, 2, 1, 2, ""},
        {"trailing_comma_in_coordinates", Feature(Point("[1,2,]")), Status::LeftToGdal, 0, 0, 0, 0,
         ""},
        {"form_feed_between_members",
         "{\"type\":\"FeatureCollection\",\f\"features\":[" + Feature(Point("[1,2]")) + "]}",
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"form_feed_in_lone_feature",
         "{\"type\":\"Feature\",\f\"geometry\":" + Point("[1,2]") + "}", Status::LeftToGdal, 0, 0,
         0, 0, ""},
        {"form_feed_after_collection", Collection(Feature(Point("[1,2]"))) + "\f",
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"unknown_escape_in_property",
         Collection(R"({"type":"Feature","properties":{"a":"\x"},"geometry":)" + Point("[1,2]") +
                    "}"),
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"byte_order_mark_before_record_separator",
         "\xEF\xBB\xBF\x1e" + Point("[1,2]") + "\n\x1e" + Point("[5,6]") + "\n", Status::LeftToGdal,
         0, 0, 0, 0, ""},
        {"latin1_inside_geometry",
         Feature(R"({"type":"Point","coordinates":[1,2],"name":")" + std::string("caf\xE9") +
                 "\"}"),
         Status::LeftToGdal, 0, 0, 0, 0, ""},
        {"deepest_allowed_in_geometry",
         R"({"type":"Point","coordinates":[1,2],"x":)" + Nested(31) + "}", Status::Extent, 1, 2, 1,
         2, ""},
        {"too_deep_in_geometry", R"({"type":"Point","coordinates":[1,2],"x":)" + Nested(32) + "}",
         Status::Failed, 0, 0, 0, 0, "more than 32 levels"},
    };
    // The table is built on the first call and shared by later ones, so the reference, and
    // references to its rows, stay good while tests run.
    return cases;
}

// Makes three features: a point, the polygon under test and a last point. The vertex count
// includes the closing position. The points lie outside the ring on purpose: for 1000 vertices the
// polygon spans 0.025 to 124.625 in x and 0.75 to 998.75 in y, while the whole collection starts
// at x = -3, from the last point, and y = 0.5, from the first. A reading that loses its place
// after the polygon therefore shows in minX.
LongPolygon LongPolygonCollection(int vertices, bool plain) {
    LongPolygon made;
    made.text =
        R"({"type":"FeatureCollection","features":[)"
        R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[0.5,0.5]}},)"
        R"({"type":"Feature","properties":{"name":"coast"},"geometry":)";
    // Taken before the geometry is appended, so it is the offset of the polygon's opening brace.
    made.geometryBegin = made.text.size();
    // The variant that is not plain puts another member between the type and the coordinates. Its
    // bbox is too small for a ring of more than a few positions, as the second position already
    // has y = 1.75, so bounds taken from it would differ from those of the coordinates.
    made.text += plain ? R"({"type":"Polygon","coordinates":[[)"
                       : R"({"type":"Polygon","bbox":[0,0,1,1],"coordinates":[[)";
    // The commas depend on i and the values on k, because the last position repeats k = 0 but
    // still has to end the list without a comma.
    for (int i = 0; i < vertices; ++i) {
        // Up to x = vertices / 8 and y = 1000.75, the last position the first.
        const int k = i == vertices - 1 ? 0 : i;
        // The numbers are put together as text, so no rounding enters them and each x has three
        // decimals, each y two. For k = 13 this writes [1.525,13.75]: 13 / 8 is 1, 13 % 8 is 5,
        // followed by the fixed 25. x grows with k, from 0.725 at k = 7 to 1.025 at k = 8, while y
        // starts again at 0.75 when k reaches 1001.
        made.text += "[" + std::to_string(k / 8) + "." + std::to_string(k % 8) + "25," +
                     std::to_string(k % 1001) + ".75]" + (i + 1 < vertices ? "," : "");
    }
    made.text += "]]}";
    // One past the polygon's closing brace, so geometryEnd - geometryBegin is the length of the
    // geometry object alone.
    made.geometryEnd = made.text.size();
    // The first brace closes the polygon's feature and has to stay outside the range recorded
    // above.
    made.text += R"(},{"type":"Feature","geometry":{"type":"Point","coordinates":[-3,2]}}]})";
    return made;
}

// One thread and no chunk size: this is the reading that chunked ones are held against.
GeoJsonExtentResult ReadText(const std::string& text) { return ReadTextInChunks(text, 0, 1); }

// Reads the text from memory with the given chunk size and thread count. A caller that wants to
// know whether the chunks were joined passes a flag, which has to live until the call returns;
// null asks for nothing.
GeoJsonExtentResult ReadTextInChunks(const std::string& text, std::size_t chunkBytes,
                                     unsigned threads, bool* joined) {
    // The padding goes on a copy, as the caller's string is const and promises no such room after
    // its end. Each call makes its own copy, so readings of one text with different chunk sizes
    // share no buffer.
    std::string padded = text;
    padded.append(GeoJsonBufferPadding(), '\0');
    GeoJsonReadOptions options;
    options.threads = threads;
    options.chunkBytes = chunkBytes;
    options.joined = joined;
    // The size is that of the text without the padding; with padded.size() the zero bytes would
    // count as part of the document. The null is the progress callback, so these readings report
    // nothing and cannot be cancelled.
    return ReadGeoJsonExtentFromBuffer(padded.data(), text.size(), nullptr, options);
}

// Writes the z range as two hexadecimal floating-point numbers, or nothing when the result has no
// z. This form is exact and keeps the sign of zero, so comparing texts tells -0x0p+0 from 0x0p+0,
// which comparing doubles would not. The table's strings are in the same form: 200 is 0x1.9p+7,
// that is 1.5625 times 128. The C standard leaves the leading digit open, so those strings rely on
// a library that writes 1 there for normal numbers.
std::string ZText(const GeoJsonExtentResult& result) {
    if (!result.hasZ) return "";
    // The longest double in this form takes 24 characters, such as -0x1.fffffffffffffp+1023, so
    // two with a space and the final zero need 50.
    char text[80];
    std::snprintf(text, sizeof text, "%a %a", result.minZ, result.maxZ);
    return text;
}

// Names the first thing in which two readings differ, or returns an empty string when none is
// found. Status comes first, then message, crs, bounds and z, so a difference in status hides
// those after it. The bounds are compared whatever the status is: two failed readings have to
// leave the same values in them to count as equal.
std::string ReadingDifference(const GeoJsonExtentResult& a, const GeoJsonExtentResult& b) {
    if (a.status != b.status)
        return "status " + std::to_string(int(a.status)) + " and " + std::to_string(int(b.status));
    // Messages have to match in full, unlike in the fixture table. This is what holds a chunked
    // reading to the same feature number and byte offset as a single-threaded one.
    if (a.message != b.message) return "message \"" + a.message + "\" and \"" + b.message + "\"";
    if (a.crsJson != b.crsJson) return "crs " + a.crsJson + " and " + b.crsJson;
    // The order gives the number in the text below: bound 0 is minX, 1 is minY, 2 is maxX and 3 is
    // maxY.
    const double first[] = {a.minX, a.minY, a.maxX, a.maxY};
    const double second[] = {b.minX, b.minY, b.maxX, b.maxY};
    // Bits are compared, not values, since -0.0 == 0.0 would hide a tie between signed zeros that
    // the chunks resolved in another way. It also lets two NaNs with the same bits count as equal.
    for (int i = 0; i < 4; ++i)
        if (std::bit_cast<std::uint64_t>(first[i]) != std::bit_cast<std::uint64_t>(second[i]))
            return "bound " + std::to_string(i);
    // A reading without z gives an empty text, so this also catches a z range that only one of the
    // two has.
    if (ZText(a) != ZText(b)) return "z " + ZText(a) + " and " + ZText(b);
    return "";
}

// Reads the text whole and then in chunks of 1, 3 and 13 bytes, and returns the first difference
// with its chunk size in front. An empty result also stands for a text that was not cut at all:
// without the word "features" anywhere in it, nothing is read.
std::string ChunkedDifference(const std::string& text) {
    // Only a features array is cut into chunks.
    if (text.find("features") == std::string::npos) return "";
    // Read once and reused, as the reference does not depend on the chunk size. It may well be a
    // failure or a text left to GDAL; the chunked readings then have to end in the same way.
    const GeoJsonExtentResult whole = ReadText(text);
    for (const std::size_t chunkBytes : {1, 3, 13}) {
        // No flag is passed for joined, so agreement here says that the answers are the same, not
        // that the chunks were put together without reading again. Tests that need to know that
        // call ReadTextInChunks with a flag.
        const std::string difference = ReadingDifference(whole, ReadTextInChunks(text, chunkBytes));
        if (!difference.empty())
            return "in chunks of " + std::to_string(chunkBytes) + ": " + difference;
    }
    return "";
}

}  // namespace tarvik::test

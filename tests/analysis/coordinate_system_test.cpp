/*
 * Checks the functions that put coordinate system facts into words: the size of an accuracy on the
 * ground, the caption of an extent's system, and the notes on extents that leave the angular range
 * or have a minimum above its maximum. Each test walks a table of inputs and exact texts and calls
 * one function per row. The functions get all they need as arguments, so the rows do not depend on
 * each other or on their order.
 */
#include "analysis/coordinate_system.h"

#include <gtest/gtest.h>

#include <numbers>

#include "analysis/analysis_figures.h"

namespace tarvik {
namespace {

using namespace Qt::Literals::StringLiterals;

// The fourth value is the unit in radians. Half a turn is pi divided by it: 180 units here and 200
// for kGrads.
const CoordinateSystem kWgs84{u"WGS 84"_s, u"EPSG:4326"_s, u"degree"_s, std::numbers::pi / 180,
                              u"key"_s};
// 1 gon is 0.9 degree.
const CoordinateSystem kGrads{u"Local grads"_s, {}, u"grad"_s, std::numbers::pi / 200, u"key"_s};

// A degree of the equator is about 111.3 km. So 0.001 degree is 111.3 m, shown as the whole number
// 111 m, while 0.01 degree is 1.113 km, which is below ten and keeps two digits: 1.1 km. The unit
// steps down through km, m, cm and mm; the last degree row stays in mm although only 0.11 is left.
TEST(GroundSizeNote, RoundsToWholeUnitsFromTenElseToTwoDigits) {
    struct Case {
        double accuracy;
        const CoordinateSystem& system;
        const char* note;
    };
    // The spelling of the accuracy is tested too: plain decimals down to 0.000001, then an
    // exponent of at least two digits from 1E-07 on.
    const Case cases[] = {
        {1, kWgs84, "1 degree is about 111 km at the equator"},
        {0.1, kWgs84, "0.1 degree is about 11 km at the equator"},
        {0.01, kWgs84, "0.01 degree is about 1.1 km at the equator"},
        {0.001, kWgs84, "0.001 degree is about 111 m at the equator"},
        {0.0001, kWgs84, "0.0001 degree is about 11 m at the equator"},
        {0.00001, kWgs84, "0.00001 degree is about 1.1 m at the equator"},
        {0.000001, kWgs84, "0.000001 degree is about 11 cm at the equator"},
        {1E-07, kWgs84, "1E-07 degree is about 1.1 cm at the equator"},
        {1E-08, kWgs84, "1E-08 degree is about 1.1 mm at the equator"},
        {1E-09, kWgs84, "1E-09 degree is about 0.11 mm at the equator"},
        {0.001, kGrads, "0.001 grad is about 100 m at the equator"},
    };
    for (const Case& c : cases) {
        // The trace names the row in a failure message, and since EXPECT_EQ does not stop the
        // test, the remaining rows still run.
        SCOPED_TRACE(c.note);
        EXPECT_EQ(GroundSizeNote(c.accuracy, c.system), QString::fromLatin1(c.note));
    }
}

// The caption is built in a fixed order: the system with its code and unit, what was reprojected
// into it, one line for each operation, and last the Z and M ranges. One source system is named,
// but two are only counted. With neither data nor a system the caption is empty, whereas data
// without a system gives "no coordinate system".
TEST(CoordinateSystemCaption, ShowsTheSystemAndWhatWasReprojectedIntoIt) {
    // A size of 0 radians goes with a unit of length, here and in the next system.
    const CoordinateSystem utm{u"WGS 84 / UTM zone 18N"_s, u"EPSG:32618"_s, u"metre"_s, 0, {}};
    // This one has no code, so its caption must leave out the brackets as well.
    const CoordinateSystem unnamed{u"Local grid"_s, {}, u"metre"_s, 0, {}};
    const CoordinateSystem nad27{
        u"NAD27"_s, u"EPSG:4267"_s, u"degree"_s, std::numbers::pi / 180, {}};
    struct Case {
        ExtentCoordinateSystem extent;
        const char* caption;
    };
    // In the operations, the number is the accuracy in metres: 10 reads "accurate to 10 m", 0.5
    // "accurate to 50 cm", 0 "exact" and -1 "accuracy unknown". Where the flag after it is true,
    // the warning about the missing datum shift takes the place of the accuracy.
    const Case cases[] = {
        {{}, ""},
        {{true, utm, false, {}, {}}, "WGS 84 / UTM zone 18N (EPSG:32618), metre"},
        {{true, unnamed, false, {}, {}}, "Local grid, metre"},
        {{true, std::nullopt, false, {}, {}}, "no coordinate system"},
        // Chosen for a typed extent: shown before any data.
        {{false, utm, true, {}, {}}, "WGS 84 / UTM zone 18N (EPSG:32618), metre"},
        {{true, utm, false, {nad27}, {}},
         "WGS 84 / UTM zone 18N (EPSG:32618), metre, reprojected from NAD27 (EPSG:4267)"},
        {{true, utm, false, {nad27, kWgs84}, {}},
         "WGS 84 / UTM zone 18N (EPSG:32618), metre, reprojected from 2 systems"},
        {{true, utm, false, {}, {}, {ValueRange{-150000, 8000}, ValueRange{0, 1.23456789}}},
         "WGS 84 / UTM zone 18N (EPSG:32618), metre\nZ -150000 to 8000, M 0 to 1.23456789"},
        {{true, std::nullopt, false, {}, {}, {std::nullopt, ValueRange{-0.5, 2E-07}}},
         "no coordinate system\nM -0.5 to 2E-07"},
        {{true, utm, false, {nad27}, {}, {ValueRange{12, 12}, std::nullopt}},
         "WGS 84 / UTM zone 18N (EPSG:32618), metre, reprojected from NAD27 (EPSG:4267)\nZ 12 "
         "to 12"},
        // Each operation on a line of its own, between the system and the ranges.
        {{true,
          utm,
          false,
          {nad27},
          {},
          {ValueRange{12, 12}, std::nullopt},
          {{u"NAD27 to WGS 84 (4) + UTM zone 18N"_s, 10, false},
           {u"Ballpark geographic offset from NAD27 to WGS 84 + UTM zone 18N"_s, -1, true}}},
         "WGS 84 / UTM zone 18N (EPSG:32618), metre, reprojected from NAD27 (EPSG:4267)\n"
         "Transformed by NAD27 to WGS 84 (4) + UTM zone 18N, accurate to 10 m\n"
         "Transformed by Ballpark geographic offset from NAD27 to WGS 84 + UTM zone 18N: no datum "
         "shift: errors of tens of metres possible\nZ 12 to 12"},
        // PROJ's accuracy as it knows it: none, none needed, under a metre.
        {{true,
          utm,
          false,
          {nad27},
          {},
          {},
          {{u"A"_s, -1, false}, {u"B"_s, 0, false}, {u"C"_s, 0.5, false}}},
         "WGS 84 / UTM zone 18N (EPSG:32618), metre, reprojected from NAD27 (EPSG:4267)\n"
         "Transformed by A, accuracy unknown\nTransformed by B, exact\n"
         "Transformed by C, accurate to 50 cm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(CoordinateSystemCaption(c.extent), QString::fromLatin1(c.caption));
    }
}

// Longitudes may reach half a turn and latitudes a quarter turn to either side, in the system's
// own unit. The limits themselves still count as inside: -180..180 by -90..90 gives no note. In
// grads the limits are 200 and 100, so a maximum Y of 101 is reported while a maximum X of 199 is
// not.
TEST(AngularRangeNote, NamesTheAxesTheBufferedExtentLeaves) {
    struct Case {
        const char* name;
        Bounds extent;
        const CoordinateSystem& system;
        const char* note;
    };
    const Case cases[] = {
        {"inside", {-180, -90, 180, 90}, kWgs84, ""},
        {"past_the_antimeridian",
         {170, 0, 180.5, 10},
         kWgs84,
         "The buffered extent leaves longitudes -180..180"},
        {"past_the_south_pole",
         {0, -90.01, 10, 10},
         kWgs84,
         "The buffered extent leaves latitudes -90..90"},
        {"both",
         {-181, -91, 0, 0},
         kWgs84,
         "The buffered extent leaves longitudes -180..180 and latitudes -90..90"},
        // 200 grads make half a turn.
        {"in_grads", {190, 0, 199, 101}, kGrads, "The buffered extent leaves latitudes -100..100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AngularRangeNote(c.extent, c.system), QString::fromLatin1(c.note));
    }
}

// The typed extent is judged first, then the buffered one, which adds a note only for an axis that
// was in order as typed. That is why "typed x" gives one note although X is still inside out after
// the buffer. Equal bounds give none.
TEST(InsideOutNotes, NameEachAxisWhoseMinimumLiesAboveItsMaximum) {
    struct Case {
        const char* name;
        Bounds read;  // minX, minY, maxX, maxY
        // Given directly, with no buffer worked out here. In "buffer turns y", 0..10 becomes 6..4,
        // as a buffer of -6 on both sides would make it.
        Bounds buffered;
        QStringList notes;
    };
    // The ending follows the number of axes in one sentence, not the number of notes: two axes in
    // one note take the plural, two notes of one axis each take the singular twice.
    const QString one = QStringLiteral(": the domain must hold the distance between them");
    const QString two = QStringLiteral(": the domain must hold the distances between them");
    const Case cases[] = {
        {"the right way round", {0, 0, 10, 10}, {-1, -1, 11, 11}, {}},
        {"equal bounds", {5, 5, 5, 5}, {5, 5, 5, 5}, {}},
        {"typed x", {10, 0, 0, 10}, {10, 0, 0, 10}, {u"Min X lies above Max X"_s + one}},
        {"typed x and y",
         {10, 10, 0, 0},
         {10, 10, 0, 0},
         {u"Min X lies above Max X and Min Y above Max Y"_s + two}},
        {"buffer turns y",
         {0, 0, 10, 10},
         {0, 6, 10, 4},
         {u"After the buffer, Min Y lies above Max Y"_s + one}},
        {"typed x, buffer turns y",
         {10, 0, 0, 10},
         {10, 6, 0, 4},
         {u"Min X lies above Max X"_s + one, u"After the buffer, Min Y lies above Max Y"_s + one}},
        // Typed the wrong way round, put right by the buffer: still said.
        {"typed x, buffer undoes it",
         {10, 0, 0, 10},
         {-10, 0, 20, 10},
         {u"Min X lies above Max X"_s + one}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InsideOutNotes(c.read, c.buffered), c.notes);
    }
}

}  // namespace
}  // namespace tarvik

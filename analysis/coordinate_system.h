#pragma once

// The coordinate system of the extent that Import and Add took from data,
// as far as the window needs it: what to show, and what to hand back to the
// import when two systems are compared.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "value_ranges.h"

namespace tarvik {

class Controls;
struct AnalysisState;
struct AnalysisFigures;
struct AnalysisNotes;
struct AxisFit;
struct Bounds;

struct CoordinateSystem {
    QString name;               // "WGS 84 / UTM zone 18N"
    QString authority;          // "EPSG:32618", or empty when none is known
    QString unit;               // "metre", "degree", "US survey foot"
    double radiansPerUnit = 0;  // for an angular unit; 0 for a linear one
    QString key;                // opaque to the core: only the import compares it

    bool isAngular() const { return radiansPerUnit > 0; }
    bool operator==(const CoordinateSystem&) const = default;
};

// "WGS 84 / UTM zone 18N (EPSG:32618)", or the name alone.
QString CoordinateSystemName(const CoordinateSystem& system);

// A transformation PROJ ran to bring data into the extent's system.
struct CoordinateOperation {
    QString name;                // as PROJ names it
    double accuracyMetres = -1;  // negative when PROJ knows none
    // A ballpark operation shifts no datum: it takes the geographic
    // coordinates of one datum as those of the other.
    bool ballpark = false;

    bool operator==(const CoordinateOperation&) const = default;
};

// "NAD27 to WGS 84 (4) + UTM zone 18N, accurate to 10 m", or for a ballpark
// operation its name with what that costs.
QString CoordinateOperationText(const CoordinateOperation& operation);

// Appends the operations of `more` that `into` does not name yet.
void AddOperations(std::vector<CoordinateOperation>& into,
                   const std::vector<CoordinateOperation>& more);

// The one system the extent is planned in, kept by the window from
// start-up, Clear All, Import, Add and System...; typed values never touch
// it, and are taken as in it.
struct ExtentCoordinateSystem {
    bool fromData = false;                   // an Import or Add gave the extent
    std::optional<CoordinateSystem> system;  // nothing when neither data nor the user gave one
    bool chosen = false;                     // the user set the system with System...
    // The data's own systems whose vertices were transformed into it.
    std::vector<CoordinateSystem> reprojectedFrom = {};
    // The catalog paths read, to be read again when the user picks another system.
    QStringList sources = {};
    ZmRanges ranges = {};  // the data's Z and M, read beside the extent
    // What PROJ ran to transform the reprojected data, each once.
    std::vector<CoordinateOperation> operations = {};

    bool operator==(const ExtentCoordinateSystem&) const = default;
};

// The caption of lblCoordinateSystem without the notes of Apply: the system
// with its unit and, when data were transformed into it, from what; on a
// line of its own each operation that transformed them, and on another the
// data's Z and M ranges when they have any.
QString CoordinateSystemCaption(const ExtentCoordinateSystem& extent);

// "0.001 degree is about 111 m at the equator": an angular accuracy as a
// distance on the WGS 84 equator.
QString GroundSizeNote(double accuracy, const CoordinateSystem& system);

// Shows the kept system in lblCoordinateSystem.
void ShowCoordinateSystem(const ExtentCoordinateSystem& extent, Controls& controls);

// The notes of an Apply whose domain is known: the kept system and what was
// reprojected into it, the data's Z and M ranges and the lines under them:
// for an angular unit the accuracy's size on the ground and whether the
// buffered extent leaves the longitudes and latitudes there are; where a
// minimum lies above its maximum; and, when
// the extent is too wide for the domain, whether a high-precision
// geodatabase would hold it.
AnalysisNotes NotesOfAnalysis(const ExtentCoordinateSystem& extent, const AnalysisFigures& figures);

// After an Apply that went through: the kept system's caption and the lines
// of the state's figures under it.
void ShowAnalysisNotes(const ExtentCoordinateSystem& extent, const AnalysisState& state,
                       Controls& controls);

// "The buffered extent leaves longitudes -180..180", or nothing while it
// stays within them.
QString AngularRangeNote(const Bounds& bufferedExtent, const CoordinateSystem& system);

// Where a minimum lies above its maximum, as typed or only after the buffer,
// that it does and that the domain must hold the distance between them.
QStringList InsideOutNotes(const Bounds& extentRead, const Bounds& bufferedExtent);

// Whether 2^53 units per axis hold the extent.
QString HighPrecisionNote(const AxisFit& fitsHighPrecision);

// Clear All: nothing kept, nothing shown.
void ClearCoordinateSystem(ExtentCoordinateSystem& extent, Controls& controls);

}  // namespace tarvik

#pragma once

// The last Apply as numbers: what it read, what it worked out and the grid
// the copied layer options lay the data on. The window's labels and the
// report show the same figures as text; whatever gives the analysis onward
// (the output menu, the command line) reads it from here, never from them.

#include <QStringList>
#include <optional>
#include <vector>

#include "coordinate_system.h"
#include "value_ranges.h"

namespace tarvik {

struct Bounds {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;

    bool operator==(const Bounds&) const = default;
};

enum class BufferMode { None, Isotropic, Anisotropic };

// The buffer as read; an isotropic one is the same distance on every side.
struct BufferDistances {
    BufferMode mode = BufferMode::None;
    double north = 0;
    double east = 0;
    double south = 0;
    double west = 0;

    bool operator==(const BufferDistances&) const = default;
};

// Whether a domain holds the extent's width (x) and its height (y).
struct AxisFit {
    bool x = false;
    bool y = false;

    bool both() const { return x && y; }
    bool operator==(const AxisFit&) const = default;
};

// The grid of a Z or M range: 10000 units per unit, the geodatabase's
// default, or the finest power of ten at which the range fits 2^31 units.
struct ValueGrid {
    double origin = 0;  // centred on the range and on the grid
    double scale = 0;
    double tolerance = 0;  // ten steps

    bool operator==(const ValueGrid&) const = default;
};

// The grid on which the OpenFileGDB driver stores the data.
struct StorageGrid {
    // On the accuracy's steps at or below the domain's minimum where the
    // buffered extent still fits above it; else the domain's minimum itself.
    double xOrigin = 0;
    double yOrigin = 0;
    bool xOriginOnSteps = false;
    bool yOriginOnSteps = false;
    double xyScale = 0;          // the precision
    double xyTolerance = 0;      // ten accuracy steps
    std::optional<ValueGrid> z;  // only for data with Z values
    std::optional<ValueGrid> m;

    bool operator==(const StorageGrid&) const = default;
};

// What the notes under the coordinate system rest on, as Apply found it.
struct AnalysisNotes {
    std::optional<CoordinateSystem> system;  // nothing when neither data nor the user gave one
    std::vector<CoordinateSystem> reprojectedFrom;  // the data's systems transformed into it
    ZmRanges ranges;
    // The lines Apply adds under the system's own caption.
    QStringList lines;
    std::vector<CoordinateOperation> operations = {};  // that transformed them

    bool operator==(const AnalysisNotes&) const = default;
};

struct AnalysisFigures {
    Bounds extentRead;  // the four boxes, before the buffer
    BufferDistances buffer;
    double accuracy = 0;
    Bounds bufferedExtent;
    double precision = 0;
    // The bounds as the labels and the report write them, so that every
    // output gives the one domain.
    Bounds domain;
    AxisFit fitsDomain;         // 2^31 steps per axis
    AxisFit fitsHighPrecision;  // 2^53 steps per axis
    StorageGrid grid;
    AnalysisNotes notes;

    bool fits() const { return fitsDomain.both(); }
    bool operator==(const AnalysisFigures&) const = default;
};

}  // namespace tarvik

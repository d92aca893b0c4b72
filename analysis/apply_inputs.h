#pragma once

#include <QStringList>

#include "controls.h"
#include "coordinate_system.h"

namespace tarvik {

// Everything an Apply reads, and what Import and Add read beside the extent
// (its system, its Z and M ranges, on which the copied layer options depend):
// when any of it differs from what the last Apply read, the figures on screen
// answer inputs that are no longer there.
struct ApplyInputs {
    QStringList texts;  // the four boxes, the accuracy and the five buffers
    bool isotropic = false;
    bool anisotropic = false;
    // The system the options are written for, and whether -t_srs leads them.
    std::optional<CoordinateSystem> system;
    std::vector<CoordinateSystem> reprojectedFrom;
    ZmRanges ranges;  // the Z and M options follow them

    bool operator==(const ApplyInputs&) const = default;
};

ApplyInputs ReadApplyInputs(const Controls& controls, const ExtentCoordinateSystem& system);

// Shows or hides the note in the output area that its figures belong to the
// previous inputs.
void ShowStaleNote(bool stale, Controls& controls);

}  // namespace tarvik

#pragma once

#include <QString>
#include <optional>

#include "analysis_figures.h"

namespace tarvik {

// The window's one record of the working analysis. Only Apply fills the
// extent and accuracy from the input controls; Import and Add write the
// controls, never these fields.
struct AnalysisState {
    double dblMinX = 0;
    double dblMinY = 0;
    double dblMaxX = 0;
    double dblMaxY = 0;
    double dblAccuracy = 0;
    double dblPrecision = 0;
    QString strAnalysis;
    QString varSources;
    bool blnExtentLoaded = false;
    // The last Apply's figures, from the moment its domain is known; nothing
    // after an Apply that stopped before, and after Clear All.
    std::optional<AnalysisFigures> figures;
};

}  // namespace tarvik

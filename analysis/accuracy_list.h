#pragma once

namespace tarvik {

// The accuracies offered in cmbAccuracy, coarsest first, as the list shows
// them.
inline constexpr const char* kAccuracyList[] = {"1",      "0.1",     "0.01",    "0.001",
                                                "0.0001", "0.00001", "0.000001"};

}  // namespace tarvik

#pragma once

// The placeholder each input shows while it holds no value, typed from the
// window's documented texts rather than taken from the code's own table, so
// that a test of the real widgets has an independent expectation.

#include "analysis/controls.h"

namespace tarvik::testing {

struct DocumentedPlaceholder {
    Control control;
    const char* text;
};

// clang-format off
inline constexpr DocumentedPlaceholder kDocumentedPlaceholders[] = {
    {Control::txtMinX, "Minimum X Value"},
    {Control::txtMinY, "Minimum Y Value"},
    {Control::txtMaxX, "Maximum X Value"},
    {Control::txtMaxY, "Maximum Y Value"},
    {Control::cmbAccuracy, "Accuracy Value"},
    {Control::txtIBuffer, "Buffer extent in distance units"},
    {Control::txtNBuffer, "Buffer extent to the North"},
    {Control::txtSBuffer, "Buffer extent to the South"},
    {Control::txtEBuffer, "Buffer extent to the East"},
    {Control::txtWBuffer, "Buffer extent to the West"},
};
// clang-format on

}  // namespace tarvik::testing

#pragma once

#include <QString>
#include <optional>

#include "analysis/analysis_state.h"
#include "analysis/controls.h"

namespace tarvik {

// Start-up, before the window is first shown: the data-source text, the
// loaded flag and the accuracy list.
void Form_Load(AnalysisState& state, Controls& controls);

// txtMinX_Click and its eight like: a mouse click inside a text box clears
// the box when it shows exactly its placeholder.
void TextBox_Click(Controls& controls, Control textBox);

// txtMinX_LostFocus, its eight like and cmbAccuracy_LostFocus: an input left
// empty gets its placeholder back.
void Input_LostFocus(Controls& controls, Control input);

// The buffer modes only show and hide buffer boxes; the boxes keep their text.
void rbtNone_Click(Controls& controls);
void rbtIsotropic_Click(Controls& controls);
void rbtAnisotropic_Click(Controls& controls);

// Returns inputs, outputs and most of the analysis state to their start.
void cmdClearAll_Click(AnalysisState& state, Controls& controls);

QString AccuracyHelpText();
QString WhyAddHelpText();
void cmdAccuracy_Click(Controls& controls);
void cmdWhyAdd_Click(Controls& controls);

// Ends the program at once; nothing is asked or saved.
void cmdExit_Click(Controls& controls);

}  // namespace tarvik

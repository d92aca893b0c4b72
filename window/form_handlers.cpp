/*
 * Reacts to start-up, to clicks and focus changes in the input boxes, to the choice of a buffer
 * mode and to the help, clear and exit buttons. The handlers reach the window only through
 * Controls, and just Form_Load and cmdClearAll_Click write to AnalysisState. Placeholder texts
 * link three of them: TextBox_Click takes one away, Input_LostFocus puts it back, and
 * cmdClearAll_Click restores those in kPlaceholders. Nothing is caught here, so a failure passes
 * to the caller.
 */
#include "form_handlers.h"

#include <QStringList>

#include "analysis/accuracy_list.h"
#include "analysis/placeholders.h"
#include "analysis/report_text.h"

namespace tarvik {
namespace {

// West, north, east, south: the order in which the modes show and hide them.
constexpr Control kSideBuffers[] = {Control::txtWBuffer, Control::txtNBuffer, Control::txtEBuffer,
                                    Control::txtSBuffer};

// The answer is dropped, because Ok is the one button offered.
void ShowMessage(Controls& controls, const QString& text, const QString& title) {
    controls.messageBox(text, title, MessageButtons::Ok, MessageIcon::None);
}

}  // namespace

void Form_Load(AnalysisState& state, Controls& controls) {
    state.varSources = kUnknownSources;
    state.blnExtentLoaded = false;
    // Items are appended, so a second call would list each accuracy twice; cmdClearAll_Click
    // therefore resets the state without refilling the list.
    for (const char* accuracy : kAccuracyList) {
        controls.addItem(Control::cmbAccuracy, QString::fromLatin1(accuracy));
    }
}

// The match is exact: a placeholder with one more blank counts as the user's value and stays.
void TextBox_Click(Controls& controls, Control textBox) {
    if (controls.text(textBox) == PlaceholderText(textBox)) controls.setText(textBox, QString());
}

// The input must have a placeholder: value() throws for an empty one that has none.
void Input_LostFocus(Controls& controls, Control input) {
    // Only the empty text counts; blanks are a value the user typed.
    if (controls.text(input).isEmpty()) controls.setText(input, PlaceholderText(input).value());
}

void rbtNone_Click(Controls& controls) {
    for (Control side : kSideBuffers) controls.setVisible(side, false);
    controls.setVisible(Control::txtIBuffer, false);
}

// Hides before it shows, so the four side boxes and the single one are at no moment visible
// together. All five are set, whatever mode came before.
void rbtIsotropic_Click(Controls& controls) {
    for (Control side : kSideBuffers) controls.setVisible(side, false);
    controls.setVisible(Control::txtIBuffer, true);
}

void rbtAnisotropic_Click(Controls& controls) {
    controls.setVisible(Control::txtIBuffer, false);
    for (Control side : kSideBuffers) controls.setVisible(side, true);
}

void cmdClearAll_Click(AnalysisState& state, Controls& controls) {
    state.dblMinX = 0;
    state.dblMinY = 0;
    state.dblMaxX = 0;
    state.dblMaxY = 0;
    // Each changed text can run the window's text-changed slot at once, in the middle of this
    // reset. The window drops its record of the last Apply before calling here, so those runs
    // compare against nothing.
    for (const Placeholder& placeholder : kPlaceholders) {
        controls.setText(placeholder.control, QString::fromLatin1(placeholder.text));
    }
    state.varSources = kUnknownSources;
    state.strAnalysis.clear();
    state.blnExtentLoaded = false;
    state.figures.reset();
    for (Control output : {Control::lblMinXDomain, Control::lblMinYDomain, Control::lblMaxXDomain,
                           Control::lblMaxYDomain, Control::lblPrecision, Control::lblWarning}) {
        controls.setCaption(output, QString());
    }
    controls.setVisible(Control::lblWarning, false);
    controls.setEnabled(Control::cmdSave, true);
    controls.clearPicture();
}

// The figures cut digits off and do not round: 12.425478 at 0.0001 is given as 12.4254, where
// rounding would give 12.4255. Empty entries become blank lines when joined.
QString AccuracyHelpText() {
    return QStringList{
        QStringLiteral("Accuracy lets you define the number of decimal places that will be "
                       "stored (the rest will be lost)"),
        QString(),
        QStringLiteral("For example: "),
        QStringLiteral(" Current value in distance units: 12.425478"),
        QStringLiteral(" Set accuracy to: 0.001"),
        QStringLiteral(" The database will store: 12.425"),
        QString(),
        QStringLiteral("Hint: Try to select a meaningful accuracy based on the accuracy of "
                       "your source data."),
        QString(),
        QStringLiteral("For example: "),
        QStringLiteral(" The known accuracy of a point is +- 1mm"),
        QStringLiteral(" The data is stored as: 12.425478m"),
        QStringLiteral(" Set the accuracy to: 0.0001 to avoid rounding errors"),
        QStringLiteral(" The database will store: 12.4254m"),
    }
        .join(kLineEnd);
}

QString WhyAddHelpText() {
    return QStringList{
        QStringLiteral("The Add button allows you to add another feature class to the extent."),
        QStringLiteral("The extent will be reevaluated so that it includes all feature classes."),
        QString(),
        QStringLiteral("This feature is mostly used to calculate the domain extent for a feature "
                       "dataset"),
        QStringLiteral("(i.e., container for one or more feature classes)."),
        QString(),
        QStringLiteral("Add all feature classes first, then specify a buffer and an accuracy "
                       "value, and finally click apply."),
        QStringLiteral("Please make sure that all feature classes are in the same projection "
                       "system."),
    }
        .join(kLineEnd);
}

void cmdAccuracy_Click(Controls& controls) {
    ShowMessage(controls, AccuracyHelpText(), QStringLiteral("Accuracy?"));
}

void cmdWhyAdd_Click(Controls& controls) {
    ShowMessage(controls, WhyAddHelpText(), QStringLiteral("Why Add?"));
}

// Control returns here after the window closes, and its click wrapper then still updates the menu,
// so the window object must outlive this call.
void cmdExit_Click(Controls& controls) { controls.unloadWindow(); }

}  // namespace tarvik

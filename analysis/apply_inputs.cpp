/*
 * Takes a snapshot of the input controls and the kept coordinate system, so that two snapshots
 * compared with == tell whether the figures on screen still answer the inputs. Showing the note is
 * left to the caller's verdict.
 */
#include "apply_inputs.h"

namespace tarvik {

ApplyInputs ReadApplyInputs(const Controls& controls, const ExtentCoordinateSystem& system) {
    ApplyInputs inputs;
    for (Control input : {Control::txtMinX, Control::txtMaxX, Control::txtMinY, Control::txtMaxY,
                          Control::cmbAccuracy, Control::txtIBuffer, Control::txtNBuffer,
                          Control::txtSBuffer, Control::txtEBuffer, Control::txtWBuffer}) {
        // Kept as typed, not parsed: changing 1 to 1.0 counts as a different input, and so does
        // editing a buffer box whose option is not selected.
        inputs.texts << controls.text(input);
    }
    inputs.isotropic = controls.isSelected(Control::rbtIsotropic);
    inputs.anisotropic = controls.isSelected(Control::rbtAnisotropic);
    inputs.system = system.system;
    inputs.reprojectedFrom = system.reprojectedFrom;
    inputs.ranges = system.ranges;
    return inputs;
}

void ShowStaleNote(bool stale, Controls& controls) {
    controls.setCaption(Control::lblStale,
                        stale ? QStringLiteral("These figures belong to the previous inputs: "
                                               "click Apply to update them.")
                              : QString());
    controls.setVisible(Control::lblStale, stale);
}

}  // namespace tarvik

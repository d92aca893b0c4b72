/*
 * Turns a Control value into the spelling of its enumerator, for use as an objectName. A single
 * switch does the work, its cases written by a macro that exists only inside the function. It
 * keeps no state, so calls may come in any order.
 */
#include "controls.h"

namespace tarvik {

QString ControlName(Control control) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point to
    // a control that was added to the enumeration but not here.
    switch (control) {
// Case and string come from the same token, so they cannot drift apart: txtMinX becomes the case
// Control::txtMinX that returns "txtMinX". An enumerator renamed only in the header no longer
// compiles here.
#define TARVIK_CONTROL_NAME(name) \
    case Control::name:           \
        return QStringLiteral(#name);
        TARVIK_CONTROL_NAME(shpInput)
        TARVIK_CONTROL_NAME(lblSpatialExtent)
        TARVIK_CONTROL_NAME(cmdImport)
        TARVIK_CONTROL_NAME(cmdAdd)
        TARVIK_CONTROL_NAME(cmdWhyAdd)
        TARVIK_CONTROL_NAME(lblor)
        TARVIK_CONTROL_NAME(txtMaxY)
        TARVIK_CONTROL_NAME(txtMinX)
        TARVIK_CONTROL_NAME(txtMaxX)
        TARVIK_CONTROL_NAME(txtMinY)
        TARVIK_CONTROL_NAME(cmbAccuracy)
        TARVIK_CONTROL_NAME(cmdAccuracy)
        TARVIK_CONTROL_NAME(cmdFinestFit)
        TARVIK_CONTROL_NAME(cmdCoordinateSystem)
        TARVIK_CONTROL_NAME(cmdCheckData)
        TARVIK_CONTROL_NAME(cmdUseGrid)
        TARVIK_CONTROL_NAME(lblBuffer)
        TARVIK_CONTROL_NAME(rbtNone)
        TARVIK_CONTROL_NAME(rbtIsotropic)
        TARVIK_CONTROL_NAME(rbtAnisotropic)
        TARVIK_CONTROL_NAME(txtNBuffer)
        TARVIK_CONTROL_NAME(txtWBuffer)
        TARVIK_CONTROL_NAME(txtIBuffer)
        TARVIK_CONTROL_NAME(txtEBuffer)
        TARVIK_CONTROL_NAME(txtSBuffer)
        TARVIK_CONTROL_NAME(lblCoordinateSystem)
        TARVIK_CONTROL_NAME(cmdApply)
        TARVIK_CONTROL_NAME(lblInput)
        TARVIK_CONTROL_NAME(lblWarning)
        TARVIK_CONTROL_NAME(lblOutput)
        TARVIK_CONTROL_NAME(lblMaxY)
        TARVIK_CONTROL_NAME(lblMaxYDomain)
        TARVIK_CONTROL_NAME(lblMinX)
        TARVIK_CONTROL_NAME(lblMinXDomain)
        TARVIK_CONTROL_NAME(lblMaxX)
        TARVIK_CONTROL_NAME(lblMaxXDomain)
        TARVIK_CONTROL_NAME(lblMinY)
        TARVIK_CONTROL_NAME(lblMinYDomain)
        TARVIK_CONTROL_NAME(lblPrec)
        TARVIK_CONTROL_NAME(lblPrecision)
        TARVIK_CONTROL_NAME(lblStale)
        TARVIK_CONTROL_NAME(lblCheck)
        TARVIK_CONTROL_NAME(Picture1)
        TARVIK_CONTROL_NAME(lbly)
        TARVIK_CONTROL_NAME(lblx)
        TARVIK_CONTROL_NAME(lblzz)
        TARVIK_CONTROL_NAME(cmdClearAll)
        TARVIK_CONTROL_NAME(cmdSave)
        TARVIK_CONTROL_NAME(cmdExit)
#undef TARVIK_CONTROL_NAME
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer; the name
    // is then empty.
    return {};
}

}  // namespace tarvik

#pragma once

#include <QString>
#include <optional>

#include "diagram_geometry.h"

namespace tarvik {

// Every control of the main window, by the name the window gives it as its
// objectName. The save-file dialog is no control; it is reached through
// Controls::runSaveDialog.
enum class Control {
    shpInput,
    lblSpatialExtent,
    cmdImport,
    cmdAdd,
    cmdWhyAdd,
    lblor,
    txtMaxY,
    txtMinX,
    txtMaxX,
    txtMinY,
    cmbAccuracy,
    cmdAccuracy,
    cmdFinestFit,
    cmdCoordinateSystem,
    cmdCheckData,
    cmdUseGrid,
    lblBuffer,
    rbtNone,
    rbtIsotropic,
    rbtAnisotropic,
    txtNBuffer,
    txtWBuffer,
    txtIBuffer,
    txtEBuffer,
    txtSBuffer,
    lblCoordinateSystem,
    cmdApply,
    lblInput,
    lblWarning,
    lblOutput,
    lblMaxY,
    lblMaxYDomain,
    lblMinX,
    lblMinXDomain,
    lblMaxX,
    lblMaxXDomain,
    lblMinY,
    lblMinYDomain,
    lblPrec,
    lblPrecision,
    lblStale,
    lblCheck,
    Picture1,
    lbly,
    lblx,
    lblzz,
    cmdClearAll,
    cmdSave,
    cmdExit,
};

// The control's name as the window uses it for objectName ("txtMinX").
QString ControlName(Control control);

// ReprojectCancel: a Reproject button that answers Ok, and Cancel.
enum class MessageButtons { Ok, OkCancel, ReprojectCancel };
enum class MessageIcon { None, Information, Warning, Error };
enum class MessageAnswer { Ok, Cancel };

// The narrow set of window operations that the logic uses. The real window
// implements it with widgets; tests implement it with a recording fake.
class Controls {
  public:
    virtual ~Controls() = default;

    // Text of a text box, or the edit text of the combo box.
    virtual QString text(Control control) const = 0;
    virtual void setText(Control control, const QString& text) = 0;
    // Caption of a label.
    virtual QString caption(Control control) const = 0;
    virtual void setCaption(Control control, const QString& caption) = 0;
    virtual void setVisible(Control control, bool visible) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    // Whether an option button is selected.
    virtual bool isSelected(Control control) const = 0;
    // Appends an item to the combo box's list.
    virtual void addItem(Control control, const QString& item) = 0;

    // Whether there is a Picture1 at all. Without one the diagram is neither
    // drawn nor computed, so a size that only a drawing cannot hold fails
    // nothing.
    virtual bool hasPicture() const { return true; }
    // Blanks Picture1.
    virtual void clearPicture() = 0;
    // Draws a thin black rectangle outline on Picture1 in twips; the
    // drawing stays until the next clearPicture.
    virtual void drawRectangle(const DiagramRect& rect) = 0;

    // A modal message box over the window; returns the button pressed.
    virtual MessageAnswer messageBox(const QString& text, const QString& title,
                                     MessageButtons buttons, MessageIcon icon) = 0;
    // The modal save-file dialog with one filter, e.g. "Text Files (*.txt)".
    // Returns the chosen file name, or nothing when the user cancelled.
    virtual std::optional<QString> runSaveDialog(const QString& filter) = 0;

    // Closes the window, which ends the program.
    virtual void unloadWindow() = 0;
};

}  // namespace tarvik

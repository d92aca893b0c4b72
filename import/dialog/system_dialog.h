#pragma once

// The dialog behind System...: a coordinate system picked by its code
// (EPSG:32618) or found by a part of its name in PROJ's database, with the
// unit and the area of use of the one selected.

#include <QDialog>
#include <optional>

#include "analysis/coordinate_system.h"
#include "import/commands/extent_commands.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tarvik::import {

class SystemDialog : public QDialog {
    Q_OBJECT

  public:
    explicit SystemDialog(QWidget* owner, const std::optional<CoordinateSystem>& current);

    // After Accept: the system picked.
    const std::optional<CoordinateSystem>& picked() const { return picked_; }

  private:
    void filter();
    void showSelected();
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* search_;
    QListWidget* list_;
    QLabel* details_;
    QPushButton* ok_;
    std::optional<CoordinateSystem> picked_;
};

class DialogSystemPicker : public SystemPicker {
  public:
    explicit DialogSystemPicker(QWidget* owner) : owner_(owner) {}
    std::optional<CoordinateSystem> PickSystem(
        const std::optional<CoordinateSystem>& current) override;

  private:
    QWidget* owner_;
};

}  // namespace tarvik::import

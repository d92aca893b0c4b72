#pragma once

// The outcome of Check Data: its summary line, the worst features in a
// table (dataset, feature id, what happens, where) and the picked one drawn
// over its grid cells.

#include <QDialog>

#include "check/check_grid.h"
#include "check/check_summary.h"

class QTableWidget;

namespace tarvik::import {

class FeaturePicture;

class CheckDialog : public QDialog {
    Q_OBJECT

  public:
    CheckDialog(check::CheckSummary summary, const check::CheckGrid& grid, QWidget* parent);

  private:
    void showFeature(int row);

    check::CheckSummary summary_;
    check::CheckGrid grid_;
    QTableWidget* features_ = nullptr;
    FeaturePicture* picture_ = nullptr;
};

}  // namespace tarvik::import

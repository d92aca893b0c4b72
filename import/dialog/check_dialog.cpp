/*
 * Lays out the summary line, the table of worst features and the picture, and keeps the picture in
 * step with the table's current row. The constructor fills the table from summary_.worst; from
 * then on each change of row leads to showFeature, which looks the feature up by row number and
 * passes its shapes and the grid to the picture.
 */
#include "import/dialog/check_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/display_text.h"
#include "analysis/number_text.h"
#include "import/dialog/feature_picture.h"

namespace tarvik::import {
namespace {

// The flags leave out Qt::ItemIsEditable, so cells can be selected but not changed. The table
// takes ownership of the item in setItem.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QString WhereText(const check::Vertex& where) {
    return NumberToText(where.x) + QStringLiteral(", ") + NumberToText(where.y);
}

}  // namespace

CheckDialog::CheckDialog(check::CheckSummary summary, const check::CheckGrid& grid, QWidget* parent)
    : QDialog(parent), summary_(std::move(summary)), grid_(grid) {
    setWindowTitle(QStringLiteral("Check Data"));
    // Reads the member, since the parameter has already been moved from.
    auto* line = new QLabel(check::SummaryLine(summary_), this);
    line->setObjectName(QStringLiteral("summary"));
    // Keeps Qt from detecting markup in the text and rendering it as rich text.
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);

    features_ = new QTableWidget(static_cast<int>(summary_.worst.size()), 4, this);
    features_->setObjectName(QStringLiteral("features"));
    features_->setAccessibleName(QStringLiteral("Worst features"));
    features_->setHorizontalHeaderLabels({QStringLiteral("Dataset"), QStringLiteral("Feature"),
                                          QStringLiteral("What happens"), QStringLiteral("Where")});
    features_->setSelectionBehavior(QAbstractItemView::SelectRows);
    features_->setSelectionMode(QAbstractItemView::SingleSelection);
    features_->verticalHeader()->hide();
    features_->horizontalHeader()->setStretchLastSection(true);
    // Row n shows worst[n], and showFeature counts on that. Letting the user sort the table would
    // break the match.
    for (int row = 0; row < features_->rowCount(); ++row) {
        const check::WorstFeature& feature = summary_.worst[static_cast<std::size_t>(row)];
        features_->setItem(row, 0, Cell(DisplayText(feature.dataset)));
        features_->setItem(row, 1, Cell(QString::number(feature.featureId)));
        features_->setItem(row, 2, Cell(check::OutcomeText(feature.check.outcome)));
        features_->setItem(row, 3, Cell(WhereText(feature.check.where)));
    }
    // Has to follow the filling of the cells, whose contents set the widths.
    features_->resizeColumnsToContents();

    picture_ = new FeaturePicture(this);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setAccessibleName(QStringLiteral("Picked feature on its grid"));
    picture_->setAccessibleDescription(
        QStringLiteral("The feature as read in blue with round vertices, as stored in red with "
                       "square vertices, over the lines of its grid"));
    auto* legend = new QLabel(
        QStringLiteral("Blue, round vertices: as read. Red, square vertices: as stored."), this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // Close has the reject role, so the button box emits rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* lists = new QHBoxLayout;
    // Stretch 3 against 2 gives the table about three fifths of the width and the picture with its
    // legend the rest.
    lists->addWidget(features_, 3);
    auto* drawn = new QVBoxLayout;
    drawn->addWidget(picture_, 1);
    drawn->addWidget(legend);
    lists->addLayout(drawn, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(line);
    layout->addLayout(lists, 1);
    layout->addWidget(buttons);
    resize(900, 480);

    // Connected before the first row is selected, so that this selection already draws its
    // feature. Of the signal's arguments only the first, the new current row, is taken.
    connect(features_, &QTableWidget::currentCellChanged, this,
            [this](int row) { showFeature(row); });
    if (features_->rowCount() > 0) features_->selectRow(0);
}

void CheckDialog::showFeature(int row) {
    // The row is -1 when the table has no current cell; the picture is then cleared.
    if (row < 0 || row >= static_cast<int>(summary_.worst.size())) {
        picture_->setDrawing(std::nullopt);
        return;
    }
    const check::WorstFeature& feature = summary_.worst[static_cast<std::size_t>(row)];
    picture_->setDrawing(
        FeatureDrawing{feature.check.parts, grid_.x, grid_.y, feature.check.where});
}

}  // namespace tarvik::import

#pragma once

// The items of one folder or container for the dialog's list. Everything it
// shows comes from the listing; it opens nothing itself, so that a folder of
// thousands of files fills at once.

#include <QAbstractListModel>
#include <QIcon>
#include <array>
#include <vector>

#include "import/catalog/catalog.h"

namespace tarvik::import {

class CatalogListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { CatalogPathRole = Qt::UserRole, KindRole };

    explicit CatalogListModel(QObject* parent = nullptr);

    void setEntries(std::vector<catalog::Entry> entries);
    const catalog::Entry& entry(int row) const { return entries_.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // One icon per kind, from the style.
    static QIcon IconFor(catalog::EntryKind kind);

  private:
    std::vector<catalog::Entry> entries_;
    std::array<QIcon, 7> icons_;
};

}  // namespace tarvik::import

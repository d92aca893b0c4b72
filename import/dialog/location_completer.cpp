/*
 * Offers the names in the folder that the typed text points into. update() splits off the text up
 * to the last slash, resolves it to a folder, and lists that folder again only when the folder or
 * that text has changed.
 */
#include "import/dialog/location_completer.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>
#include <QStringListModel>

#include "import/catalog/catalog_names.h"
#include "import/dialog/dialog_location.h"

namespace tarvik::import {

LocationCompleter::LocationCompleter(QLineEdit* field)
    : QCompleter(field), names_(new QStringListModel(this)) {
    setModel(names_);
    setCompletionMode(QCompleter::PopupCompletion);
    // File names on Linux differ by case.
    setCaseSensitivity(Qt::CaseSensitive);
    // Promises the completer a sorted model, which it may search by halves; the case-sensitive
    // sort in update() keeps that promise.
    setModelSorting(QCompleter::CaseSensitivelySortedModel);
    field->setCompleter(this);
}

void LocationCompleter::update(const QString& typed, const QString& currentFolder) {
    // "data/ro" gives "data/"; without a slash, lastIndexOf() returns -1 and the prefix is empty.
    const QString prefix = typed.left(typed.lastIndexOf(u'/') + 1);
    const QString folder =
        ResolveTypedPath(prefix.isEmpty() ? QStringLiteral(".") : prefix, currentFolder);
    if (folder == listedFolder_ && prefix == listedPrefix_) return;
    listedFolder_ = folder;
    listedPrefix_ = prefix;
    QStringList completions;
    const QFileInfo info(folder);
    if (info.isDir() && !catalog::IsGeodatabaseFolderName(info.fileName())) {
        const QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
        // Datasets, not the files that make them up: a shapefile's .dbf,
        // .shx and .prj go with its .shp, as in the list.
        QSet<QString> shapefiles;
        for (const QString& name : names) {
            // roads.SHP enters the set as roads.
            if (name.endsWith(QLatin1StringView(".shp"), Qt::CaseInsensitive))
                shapefiles.insert(name.chopped(4).toLower());
        }
        completions.reserve(names.size());
        for (const QString& name : names) {
            if (catalog::IsAlwaysHidden(name)) continue;
            if (const auto base = catalog::ShapefileSidecarBase(name);
                base && shapefiles.contains(*base))
                continue;
            // The completer matches and inserts the field's whole text, so each name carries the
            // prefix.
            completions.push_back(prefix + name);
        }
        completions.sort(Qt::CaseSensitive);
    }
    names_->setStringList(completions);
}

}  // namespace tarvik::import

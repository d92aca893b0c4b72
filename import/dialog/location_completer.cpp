#include "import/dialog/location_completer.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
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
    setModelSorting(QCompleter::CaseSensitivelySortedModel);
    field->setCompleter(this);
}

void LocationCompleter::update(const QString& typed, const QString& currentFolder) {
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
        completions.reserve(names.size());
        for (const QString& name : names) completions.push_back(prefix + name);
        completions.sort(Qt::CaseSensitive);
    }
    names_->setStringList(completions);
}

}  // namespace tarvik::import

#pragma once

// Completes the folder and file names of the folder the location field's
// text points into, as the user types. Only plain folders are listed:
// a file geodatabase's own files are no catalog items, nor are the side
// files of a shapefile.

#include <QCompleter>

class QLineEdit;
class QStringListModel;

namespace tarvik::import {

class LocationCompleter : public QCompleter {
    Q_OBJECT

  public:
    explicit LocationCompleter(QLineEdit* field);

    // `currentFolder` resolves relative text, as Enter does.
    void update(const QString& typed, const QString& currentFolder);

  private:
    QStringListModel* names_;
    QString listedFolder_;  // the folder whose names the model holds
    QString listedPrefix_;  // the text before the names
};

}  // namespace tarvik::import

#pragma once

// Progress of a long extent read, shown over the main window only when the
// read takes a while, with a Cancel button that ends the read. For the whole
// read the cursor is busy: GDAL parses some formats (GeoJSON) whole while
// opening them, before the first report can come.

#include <QProgressDialog>
#include <QString>

namespace tarvik::import {

class ExtentProgress {
  public:
    static constexpr int kShowAfterMilliseconds = 500;

    ExtentProgress(QWidget* owner, const QString& itemName);
    ~ExtentProgress();
    ExtentProgress(const ExtentProgress&) = delete;
    ExtentProgress& operator=(const ExtentProgress&) = delete;

    // The share done (0 to 1); false once the user has cancelled.
    bool report(double fraction);

    const QProgressDialog& dialog() const { return dialog_; }

  private:
    QProgressDialog dialog_;
};

}  // namespace tarvik::import

// Opens the catalog dialog on a folder of fixtures, for a screenshot of it
// as a person sees it (docs/). Not a test: it runs until it is closed.
//
// usage: catalog_dialog_shot [folder|container]   (default: folder)

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "import/dialog/catalog_dialog.h"
#include "import/dialog/catalog_list_model.h"
#include "tests/support/gdal_fixtures.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const tarvik::testing::GdalFixtures fixtures = tarvik::testing::MakeGdalFixtures(folder.path());
    const bool container = argc > 1 && QByteArray(argv[1]) == "container";
    tarvik::import::CatalogDialog dialog(nullptr, fixtures.folder, fixtures.plainFolder);
    dialog.move(0, 0);
    dialog.resize(800, 460);
    dialog.show();
    auto* items = dialog.findChild<QTreeView*>(QStringLiteral("items"));
    QTimer::singleShot(200, &dialog, [&] {
        if (container) {
            auto* location = dialog.findChild<QLineEdit*>(QStringLiteral("location"));
            location->setText(fixtures.geopackage);
            location->returnPressed();
        }
        const QString pick = container ? QStringLiteral("parcels") : QStringLiteral("dem.tif");
        for (int row = 0; row < dialog.model().rowCount(); ++row) {
            if (dialog.model().entry(row).name == pick)
                items->setCurrentIndex(dialog.model().index(row, 0));
        }
    });
    return app.exec();
}

// The real window or the real catalog dialog on the fixtures, driven by
// commands on standard input, for a screen reader's view from outside
// (atspi_test.py). Messages go through the real message boxes.
//
// usage: atspi_probe window|dialog
// commands, one a line: window: "wide", "invalid"; dialog: "missing",
// "broken", "shapefile"; both: "quit". Each answers "done" once it is shown.

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "import/dialog/catalog_dialog.h"
#include "import/dialog/catalog_list_model.h"
#include "tests/support/gdal_fixtures.h"
#include "window/accessible_texts.h"
#include "window/frm_tarvik.h"
#include "window/import_module_loader.h"

namespace {

using tarvik::Control;

void Answer(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void SelectItem(tarvik::import::CatalogDialog& dialog, const QString& name) {
    auto* items = dialog.findChild<QTreeView*>(QStringLiteral("items"));
    for (int row = 0; row < dialog.model().rowCount(); ++row) {
        if (dialog.model().entry(row).name == name)
            items->setCurrentIndex(dialog.model().index(row, 0));
    }
}

void EnterLocation(QDialog& dialog, const QString& path) {
    auto* location = dialog.findChild<QLineEdit*>(QStringLiteral("location"));
    location->setText(path);
    emit location->returnPressed();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir folder;
    std::map<std::string, std::function<void()>> commands;
    std::unique_ptr<tarvik::FrmTarvik> window;
    std::unique_ptr<tarvik::import::CatalogDialog> dialog;
    tarvik::testing::GdalFixtures fixtures;

    if (mode == u"window") {
        // No module: nothing here imports.
        window = std::make_unique<tarvik::FrmTarvik>(
            nullptr, std::make_unique<tarvik::ImportModuleLoader>(QStringList()));
        window->Form_Load();
        window->show();
        tarvik::FrmTarvik* w = window.get();
        commands["wide"] = [w] {
            // Far too wide for the accuracy: every value label and the warning fill.
            w->setText(Control::txtMinX, QStringLiteral("0"));
            w->setText(Control::txtMaxX, QStringLiteral("1000000000"));
            w->setText(Control::txtMinY, QStringLiteral("0"));
            w->setText(Control::txtMaxY, QStringLiteral("1000000000"));
            w->setText(Control::cmbAccuracy, QStringLiteral("0.000001"));
            qobject_cast<QPushButton*>(w->widget(Control::cmdApply))->click();
            Answer("done");
        };
        commands["invalid"] = [w] {
            w->setText(Control::txtMinX, QStringLiteral("west"));
            // The box is modal: the answer goes out before it opens.
            QTimer::singleShot(
                0, w, [w] { qobject_cast<QPushButton*>(w->widget(Control::cmdApply))->click(); });
            Answer("done");
        };
    } else if (mode == u"dialog") {
        fixtures = tarvik::testing::MakeGdalFixtures(folder.path());
        // As in the program, where the window has installed it before any dialog.
        tarvik::InstallAccessibleFactory();
        dialog = std::make_unique<tarvik::import::CatalogDialog>(nullptr, fixtures.folder);
        dialog->show();
        tarvik::import::CatalogDialog* d = dialog.get();
        commands["missing"] = [d, &fixtures] {
            EnterLocation(*d, fixtures.folder + QStringLiteral("/missing.gpkg"));
            Answer("done");
        };
        const auto selectAndWait = [d](const QString& name) {
            SelectItem(*d, name);
            auto* poll = new QTimer(d);
            QObject::connect(poll, &QTimer::timeout, d, [d, poll] {
                if (d->readingDetails()) return;
                poll->deleteLater();
                // The last result is posted before the reader goes idle.
                QTimer::singleShot(50, d, [] { Answer("done"); });
            });
            poll->start(20);
        };
        commands["broken"] = [selectAndWait] { selectAndWait(QStringLiteral("truncated.gpkg")); };
        commands["shapefile"] = [selectAndWait] { selectAndWait(QStringLiteral("blocks.shp")); };
    } else {
        std::fprintf(stderr, "usage: atspi_probe window|dialog\n");
        return 2;
    }
    commands["quit"] = [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        QCoreApplication::exit(0);
    };

    // Lines from the test; a closed input ends the program too.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            commands["quit"]();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const auto command = commands.find(line);
            if (command != commands.end())
                command->second();
            else
                Answer("unknown");
        }
    });
    QTimer::singleShot(0, &app, [] { Answer("ready"); });
    return app.exec();
}

// A stand-in for the import module whose workers never end, as a read
// blocked in GDAL for good: one in Qt's thread pool, which the application
// waits for as it goes, one that a static object joins at exit, as the real
// module joins the extent reads it gave up, and one on the background
// helper, the only one the program can count: the module shares the
// program's copy of it. Once the window has warmed it up, it clicks Exit.

#include <QApplication>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <future>
#include <thread>

#include "base/background_work.h"
#include "import/dialog/import_module.h"

namespace {

std::shared_future<void> Never() {
    static std::promise<void> never;
    static const std::shared_future<void> future = never.get_future().share();
    return future;
}

struct JoinedAtExit {
    std::thread thread;
    ~JoinedAtExit() {
        if (thread.joinable()) thread.join();
    }
};

class BlockedImportModule : public tarvik::ImportModule {
  public:
    void cmdImport_Click(tarvik::AnalysisState&, tarvik::ExtentCoordinateSystem&, tarvik::Controls&,
                         QWidget*) override {}
    void cmdAdd_Click(tarvik::AnalysisState&, tarvik::ExtentCoordinateSystem&, tarvik::Controls&,
                      QWidget*) override {}
    void cmdCoordinateSystem_Click(tarvik::ExtentCoordinateSystem&, tarvik::Controls&,
                                   QWidget*) override {}
    std::optional<QString> cmdCheckData_Click(const tarvik::AnalysisState&,
                                              const tarvik::ExtentCoordinateSystem&,
                                              const std::optional<tarvik::check::CheckGrid>&,
                                              QWidget*) override {
        return std::nullopt;
    }
    std::optional<tarvik::check::CheckGrid> cmdUseGrid_Click(QWidget*) override {
        return std::nullopt;
    }
    QString LayerOptionsOnGrid(const tarvik::AnalysisFigures&,
                               const tarvik::check::CheckGrid&) override {
        return {};
    }

    void warmUp() override {
        QThreadPool::globalInstance()->start([] { Never().wait(); });
        static JoinedAtExit joined{std::thread([] { Never().wait(); })};
        // Never deleted: its job outlives the module's statics.
        static auto* const work = new tarvik::BackgroundWork(nullptr);
        work->start([](const tarvik::BackgroundWork::Job&) { Never().wait(); });
        QTimer::singleShot(0, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() != QStringLiteral("frmTarvik")) continue;
                if (auto* exit = window->findChild<QPushButton*>(QStringLiteral("cmdExit")))
                    exit->click();
            }
        });
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT tarvik::ImportModule* tarvik_import_module() {
    static BlockedImportModule module;
    return &module;
}

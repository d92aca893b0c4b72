// A stand-in for the import module: it reports what it saw of the window
// through the data-source text, so that window tests can tell that a click
// reached it and in which state.

#include <QWidget>

#include "import/dialog/import_module.h"

namespace {

int factoryCalls = 0;
int warmUps = 0;

class FakeImportModule : public tarvik::ImportModule {
  public:
    void cmdImport_Click(tarvik::AnalysisState& state, tarvik::ExtentCoordinateSystem&,
                         tarvik::Controls& controls, QWidget* owner) override {
        state.varSources = Seen(QStringLiteral("Import"), controls, owner);
        controls.setText(tarvik::Control::txtMinX, QStringLiteral("-5"));
    }
    void cmdAdd_Click(tarvik::AnalysisState& state, tarvik::ExtentCoordinateSystem&,
                      tarvik::Controls& controls, QWidget* owner) override {
        state.varSources = Seen(QStringLiteral("Add"), controls, owner);
        state.blnExtentLoaded = true;
    }

    // Plans in a system of its own, as a picked one would be.
    void cmdCoordinateSystem_Click(tarvik::ExtentCoordinateSystem& system, tarvik::Controls&,
                                   QWidget*) override {
        system.system = tarvik::CoordinateSystem{QStringLiteral("Picked"), QStringLiteral("EPSG:1"),
                                                 QStringLiteral("metre"), 0, QStringLiteral("key")};
        system.chosen = true;
    }

    // Tells which data and which grid it was given.
    std::optional<QString> cmdCheckData_Click(const tarvik::AnalysisState&,
                                              const tarvik::ExtentCoordinateSystem& system,
                                              const std::optional<tarvik::check::CheckGrid>& grid,
                                              QWidget*) override {
        return QStringLiteral("Checked %1 on %2")
            .arg(system.sources.join(u", "),
                 grid ? grid->featureClass : QStringLiteral("Apply's grid"));
    }
    std::optional<tarvik::check::CheckGrid> cmdUseGrid_Click(QWidget*) override {
        tarvik::check::CheckGrid grid;
        grid.featureClass = QStringLiteral("picked");
        return grid;
    }
    QString LayerOptionsOnGrid(const tarvik::AnalysisFigures&,
                               const tarvik::check::CheckGrid& grid) override {
        return QStringLiteral("options on ") + grid.featureClass;
    }

    void warmUp() override { ++warmUps; }

  private:
    static QString Seen(const QString& click, const tarvik::Controls& controls, QWidget* owner) {
        return QStringLiteral("%1 by %2 after %3 factory call(s), %4 warm-up(s), txtMinX '%5'")
            .arg(click, owner ? owner->objectName() : QStringLiteral("nobody"))
            .arg(factoryCalls)
            .arg(warmUps)
            .arg(controls.text(tarvik::Control::txtMinX));
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT tarvik::ImportModule* tarvik_import_module() {
    static FakeImportModule module;
    ++factoryCalls;
    return &module;
}

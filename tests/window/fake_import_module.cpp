// A stand-in for the import module: it reports what it saw of the window
// through the data-source text, so that window tests can tell that a click
// reached it and in which state.

#include <QWidget>

#include "import/dialog/import_module.h"

namespace {

int factoryCalls = 0;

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

  private:
    static QString Seen(const QString& click, const tarvik::Controls& controls, QWidget* owner) {
        return QStringLiteral("%1 by %2 after %3 factory call(s), txtMinX '%4'")
            .arg(click, owner ? owner->objectName() : QStringLiteral("nobody"))
            .arg(factoryCalls)
            .arg(controls.text(tarvik::Control::txtMinX));
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT tarvik::ImportModule* tarvik_import_module() {
    static FakeImportModule module;
    ++factoryCalls;
    return &module;
}

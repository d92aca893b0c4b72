#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "analysis/analysis_state.h"
#include "analysis/apply_inputs.h"
#include "analysis/controls.h"
#include "analysis/coordinate_system.h"
#include "analysis/extent_analysis.h"
#include "check/check_grid.h"
#include "dialogs.h"
#include "import_module_loader.h"

class QAction;

namespace tarvik {

class PictureBox;
struct ControlLayout;

// The program's one window. It owns the analysis state and the controls,
// offers the control operations to the logic and connects each control's
// events to its handler; the handlers themselves live in the logic.
class FrmTarvik : public QWidget, public Controls {
    Q_OBJECT

  public:
    // Without arguments the window uses the real dialogs and looks for the
    // import module beside the program.
    explicit FrmTarvik(std::unique_ptr<Dialogs> dialogs = nullptr,
                       std::unique_ptr<ImportModuleLoader> importLoader = nullptr);
    ~FrmTarvik() override;

    // Start-up; the program runs it once, before the window is first shown.
    void Form_Load();

    const AnalysisState& analysisState() const { return state_; }
    const ExtentCoordinateSystem& coordinateSystem() const { return coordinateSystem_; }
    QWidget* widget(Control control) const;
    // Whether the import module still runs a worker, which may never end.
    bool importWorkersRunning() const { return importLoader_->workersRunning(); }

    QString text(Control control) const override;
    void setText(Control control, const QString& text) override;
    QString caption(Control control) const override;
    void setCaption(Control control, const QString& caption) override;
    void setVisible(Control control, bool visible) override;
    void setEnabled(Control control, bool enabled) override;
    bool isSelected(Control control) const override;
    void addItem(Control control, const QString& item) override;
    void clearPicture() override;
    void drawRectangle(const DiagramRect& rect) override;
    MessageAnswer messageBox(const QString& text, const QString& title, MessageButtons buttons,
                             MessageIcon icon) override;
    std::optional<QString> runSaveDialog(const QString& filter) override;
    void unloadWindow() override;

    using QWidget::setEnabled;
    using QWidget::setVisible;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void warmUpImportWhenLoaded();
    QWidget* createControl(const ControlLayout& layout);
    void arrangeStackingAndTabOrder();
    void connectHandlers();
    void createOutputMenu();
    void popUpOutputMenu(const QPoint& globalPos);
    // Shift+F10 and the Menu key: the output area's menu where the focus is in it.
    void outputMenuFromKeyboard();
    // Runs a click that may run Apply and keeps what that Apply read.
    template <typename Click>
    void recordApplyOf(Click&& click);
    void recordApply();
    // The output menu and the stale note, after anything that may change the
    // inputs.
    void enableOutputMenu();
    // Check Data and Use the Grid of a Feature Class..., from their buttons
    // and the output menu.
    void checkData();
    void useGrid();
    // lblCheck: the grid taken as the target, and the last check's line,
    // marked when it answers other inputs or another grid.
    void showCheck(bool stale);
    static bool holdsSelection(const QObject* input);
    template <typename Widget>
    Widget* as(Control control) const;
    template <typename Handler>
    void runHandler(Handler&& handler);

    AnalysisState state_;
    // Beside the analysis record: what Import and Add learnt of the data.
    ExtentCoordinateSystem coordinateSystem_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<ImportModuleLoader> importLoader_;
    std::map<Control, QWidget*> widgets_;
    // The input controls whose mouse clicks and focus changes have handlers.
    std::map<QObject*, Control> inputs_;
    PictureBox* picture_ = nullptr;
    bool importPreloadQueued_ = false;
    ApplyRecord applyRecord_;
    // What the last Apply that ran to its end read.
    std::optional<ApplyInputs> appliedInputs_;
    // The entries of the output area's context menu; Copy Analysis is also
    // the window's Ctrl+C.
    QAction* copyAnalysis_ = nullptr;
    QAction* copyLayerOptions_ = nullptr;
    QAction* saveDiagram_ = nullptr;
    QAction* checkData_ = nullptr;
    QAction* useGrid_ = nullptr;
    // The existing feature class's grid that Check Data and the copied
    // options use in place of Apply's, until Clear All or another pick.
    std::optional<check::CheckGrid> targetGrid_;
    // The last check's summary line, and what it was run on.
    struct CheckShown {
        QString line;
        ApplyInputs inputs;
        std::optional<check::CheckGrid> grid;
    };
    std::optional<CheckShown> check_;
};

}  // namespace tarvik

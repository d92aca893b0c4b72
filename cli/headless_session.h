#pragma once

// One analysis as the window runs it, on headless controls: Import the
// first dataset, Add the others, type the buffer and the accuracy, click
// Apply or Finest Fit, and Save. Each step calls the window's own handler
// and turns what it showed into a message and an exit status.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "analysis/analysis_state.h"
#include "analysis/coordinate_system.h"
#include "analysis/extent_analysis.h"
#include "cli/exit_status.h"
#include "cli/headless_controls.h"
#include "import/catalog/catalog.h"
#include "output/record_append.h"

namespace tarvik::cli {

// Why the command stops, as it tells the user.
struct Stop {
    ExitStatus status;
    QString message;
};

class HeadlessSession {
  public:
    HeadlessSession();

    // Import (`first`) or Add of one catalog path.
    std::optional<Stop> takeDataset(const QString& catalogPath, bool first);
    // Typed into the four boxes: minimum X, minimum Y, maximum X, maximum Y.
    void typeExtent(const std::array<QString, 4>& texts);
    // System...: the extent is planned from now on in the system that
    // `definition` (a code, a WKT, a PROJ string) names, read as the dialog
    // reads what is typed into it.
    std::optional<Stop> chooseSystem(const QString& definition);
    // How the question before data in another system are reprojected is answered.
    void setReprojects(bool reprojects) { controls_.setReprojects(reprojects); }
    void typeIsotropicBuffer(const QString& text);
    // North, east, south, west.
    void typeAnisotropicBuffer(const std::array<QString, 4>& texts);
    std::optional<Stop> apply(const QString& accuracy);
    std::optional<Stop> finestFit();
    // Save to `fileName`; only after an Apply whose extent fits. `lockWait`:
    // how to wait while another program holds the file's lock (null: quietly).
    std::optional<Stop> save(const QString& fileName, LockWait* lockWait = nullptr);

    // After an Apply that ran to its end.
    bool fits() const { return state_.figures && state_.figures->fits(); }
    // The window's warning when the extent does not fit, else nothing.
    QString warning() const;
    // The catalog paths of the data taken, in their order, as the report
    // names them: without a password.
    QStringList sources() const;
    // The ogr2ogr options line the window's output menu copies.
    QString layerOptions() const;

    // What the last takeDataset read, as the catalog gave it; nothing when
    // it read nothing.
    const std::optional<catalog::DatasetExtent>& lastRead() const { return lastRead_; }

    const AnalysisState& state() const { return state_; }
    const ExtentCoordinateSystem& system() const { return system_; }
    const HeadlessControls& controls() const { return controls_; }

  private:
    std::optional<Stop> afterApply(std::size_t messagesBefore);
    std::optional<Stop> newMessage(std::size_t messagesBefore, const QString& about) const;

    AnalysisState state_;
    ExtentCoordinateSystem system_;
    HeadlessControls controls_;
    ApplyRecord record_;
    std::optional<catalog::DatasetExtent> lastRead_;
};

// The extent of a session's boxes as Apply reads them, with no buffer: what
// Finest Fit would judge for the data alone.
std::optional<QString> FinestAccuracyOfBoxes(const HeadlessSession& session);

}  // namespace tarvik::cli

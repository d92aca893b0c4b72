/*
 * Runs each step by filling the headless controls and calling the window's own handler on them,
 * then returns a Stop, or nullopt when the command may go on. Handlers report trouble by throwing
 * Failure or by showing a message box, so a step notes the message count first and afterwards
 * looks at what was added. The steps share the state, system, controls and record, so order
 * matters: data or extent, system and buffer go in before apply or finestFit, and save needs a run
 * that ended and fits.
 */
#include "cli/headless_session.h"

#include "analysis/display_text.h"
#include "analysis/domain_calculation.h"
#include "analysis/failure.h"
#include "analysis/finest_fit.h"
#include "analysis/layer_options.h"
#include "analysis/placeholders.h"
#include "cli/catalog_reader.h"
#include "import/catalog/system_database.h"
#include "import/postgis/database.h"
#include "output/save_analysis.h"

namespace tarvik::cli {
namespace {

QString MessageText(const Message& message) {
    return message.title + QStringLiteral(": ") + message.text;
}

// A failure's description, naming the dataset unless it already does,
// perhaps with the control characters that it is shown without.
QString AboutDataset(const QString& shownPath, const QString& description) {
    // The description is cleaned for the comparison because shownPath already is; otherwise a path
    // with a control character would not be found and would be said twice. For "a.shp", the
    // description "a.shp: no access" comes back unchanged, while "no access" becomes "a.shp: no
    // access".
    if (DisplayText(description).contains(shownPath)) return description;
    return shownPath + QStringLiteral(": ") + description;
}

// The dialog's answer: the system that was typed into it.
class TypedSystem final : public import::SystemPicker {
  public:
    explicit TypedSystem(CoordinateSystem system) : system_(std::move(system)) {}
    std::optional<CoordinateSystem> PickSystem(const std::optional<CoordinateSystem>&) override {
        return system_;
    }

  private:
    CoordinateSystem system_;
};

}  // namespace

HeadlessSession::HeadlessSession() { state_.varSources = kUnknownSources; }

// Turns the first message from index messagesBefore on into a Stop, passing over reprojection
// questions that were answered yes. Any other box counts, whatever its icon, a plain OK notice
// included. When nothing was added since the count was taken, the result is nullopt.
std::optional<Stop> HeadlessSession::newMessage(std::size_t messagesBefore,
                                                const QString& about) const {
    const std::vector<Message>& messages = controls_.messages();
    for (std::size_t i = messagesBefore; i < messages.size(); ++i) {
        const Message& message = messages[i];
        // Reproject, answered yes by --reproject, stops nothing.
        if (message.buttons == MessageButtons::ReprojectCancel && controls_.reprojects()) continue;
        QString text = MessageText(message);
        // A question: nobody is there to confirm.
        if (message.buttons == MessageButtons::ReprojectCancel) {
            text += QStringLiteral(
                "\r\nNobody can confirm that on the command line, so it was not done; "
                "--reproject confirms it.");
        } else if (message.buttons == MessageButtons::OkCancel) {
            text += QStringLiteral(
                "\r\nNobody can confirm that on the command line, so it was not "
                "done.");
        }
        return Stop{kCannotRun, about.isEmpty() ? text : about + QStringLiteral(": ") + text};
    }
    return std::nullopt;
}

std::optional<Stop> HeadlessSession::takeDataset(const QString& catalogPath, bool first) {
    // What is said never holds a password the user typed into the path.
    const QString shown = DisplayText(catalog::WithoutCredentials(catalogPath));
    const std::size_t before = controls_.messages().size();
    GivenPath picker(catalogPath);
    CatalogReader reader;
    // Cleared before the handler runs, so that when it throws, lastRead() does not return the
    // extent of the dataset before this one. A step refused by a message box still reaches the
    // assignment below, so a Stop does not imply that lastRead() is empty.
    lastRead_.reset();
    try {
        if (first) {
            import::cmdImport_Click(state_, system_, controls_, picker, reader);
        } else {
            import::cmdAdd_Click(state_, system_, controls_, picker, reader);
        }
        lastRead_ = reader.lastRead();
    } catch (const Failure& failure) {
        return Stop{kCannotRun, AboutDataset(shown, failure.description())};
    } catch (const std::exception& error) {
        return Stop{kCannotRun, AboutDataset(shown, QString::fromLocal8Bit(error.what()))};
    }
    return newMessage(before, shown);
}

std::optional<Stop> HeadlessSession::chooseSystem(const QString& definition) {
    const QString about = QStringLiteral("--system %1").arg(DisplayText(definition));
    // The definition is resolved before the handler is called, so a text that names no system
    // leaves the session unchanged.
    const catalog::DefinedSystem defined = catalog::SystemFromDefinition(definition);
    if (!defined.system) {
        // The dialog's own words, where its OK button stays disabled.
        return Stop{kCannotRun,
                    about + QStringLiteral(": ") +
                        (defined.refusal.isEmpty() ? QStringLiteral("No coordinate system matches.")
                                                   : defined.refusal)};
    }
    const std::size_t before = controls_.messages().size();
    TypedSystem picker(*defined.system);
    CatalogReader reader;
    try {
        import::cmdCoordinateSystem_Click(system_, controls_, picker, reader);
    } catch (const Failure& failure) {
        return Stop{kCannotRun, about + QStringLiteral(": ") + failure.description()};
    }
    return newMessage(before, about);
}

void HeadlessSession::typeExtent(const std::array<QString, 4>& texts) {
    const Control boxes[] = {Control::txtMinX, Control::txtMinY, Control::txtMaxX,
                             Control::txtMaxY};
    for (std::size_t i = 0; i < texts.size(); ++i) controls_.setText(boxes[i], texts[i]);
}

void HeadlessSession::typeIsotropicBuffer(const QString& text) {
    // The mode starts as None and one option is held at a time, so the text alone would not switch
    // the buffer on, and a later select replaces this one.
    controls_.select(Control::rbtIsotropic);
    controls_.setText(Control::txtIBuffer, text);
}

void HeadlessSession::typeAnisotropicBuffer(const std::array<QString, 4>& texts) {
    controls_.select(Control::rbtAnisotropic);
    // The order must match that of the texts: "1,2,3,4" puts 1 in the north box, 2 in the east, 3
    // in the south and 4 in the west.
    const Control boxes[] = {Control::txtNBuffer, Control::txtEBuffer, Control::txtSBuffer,
                             Control::txtWBuffer};
    for (std::size_t i = 0; i < texts.size(); ++i) controls_.setText(boxes[i], texts[i]);
}

// Shared end of apply and finestFit. A run that stopped early is explained by its first new
// message, or by a fixed text when it showed none. After a finished run messages are not examined,
// and an extent that does not fit is no Stop either: callers ask fits() for that.
std::optional<Stop> HeadlessSession::afterApply(std::size_t messagesBefore) {
    if (!record_.ranToEnd) {
        if (std::optional<Stop> stop = newMessage(messagesBefore, QString())) return stop;
        return Stop{kCannotRun, QStringLiteral("the analysis stopped before its end")};
    }
    ShowAnalysisNotes(system_, state_, controls_);
    return std::nullopt;
}

std::optional<Stop> HeadlessSession::apply(const QString& accuracy) {
    const std::size_t before = controls_.messages().size();
    controls_.setText(Control::cmbAccuracy, accuracy);
    try {
        RunApply(state_, system_, controls_, record_);
    } catch (const Failure& failure) {
        return Stop{kCannotRun, failure.description()};
    }
    return afterApply(before);
}

std::optional<Stop> HeadlessSession::finestFit() {
    const std::size_t before = controls_.messages().size();
    // Finest Fit can return without reaching Apply. An unchanged run count shows this, whereas
    // ranToEnd could still hold the result of an earlier run.
    const unsigned runs = record_.runs;
    try {
        cmdFinestFit_Click(state_, system_, controls_, record_);
    } catch (const Failure& failure) {
        return Stop{kCannotRun, failure.description()};
    }
    if (record_.runs == runs) {
        std::optional<Stop> stop = newMessage(before, QString());
        // Finest Fit informs when the extent fits no accuracy at all.
        if (stop && controls_.messages().back().icon == MessageIcon::Information) {
            // newMessage gives kCannotRun to whatever it reports; changing it here lets a script
            // tell an extent that fits no accuracy (1) from a run that failed (2).
            stop->status = kDoesNotFit;
        }
        return stop ? stop : Stop{kCannotRun, QStringLiteral("Finest Fit did not run Apply")};
    }
    return afterApply(before);
}

std::optional<Stop> HeadlessSession::save(const QString& fileName, LockWait* lockWait) {
    // Tested before the handler is called, so nothing is written for a run that did not finish.
    // Missing figures count as not fitting.
    if (!record_.ranToEnd || !fits()) {
        // The window's Save is disabled then.
        return Stop{
            kDoesNotFit,
            QStringLiteral("nothing was appended to %1: %2").arg(DisplayText(fileName), warning())};
    }
    const std::size_t before = controls_.messages().size();
    controls_.setSaveFile(fileName);
    try {
        cmdSave_Click(state_, controls_, lockWait);
    } catch (const Failure& failure) {
        return Stop{kCannotRun, failure.description()};
    }
    // A save that went through confirms with an OK box of no icon.
    const std::vector<Message>& messages = controls_.messages();
    // newMessage would take the confirmation of a successful save for a reason to stop, so the
    // icon of the last message decides here.
    if (messages.size() > before && messages.back().icon == MessageIcon::Error) {
        return Stop{kCannotRun, messages.back().text};
    }
    return std::nullopt;
}

QString HeadlessSession::warning() const {
    // The text is also empty when there are no figures yet, so an empty warning does not by itself
    // mean that the extent fits.
    return state_.figures && !state_.figures->fits() ? kInsufficientDomainWarning : QString();
}

QStringList HeadlessSession::sources() const {
    QStringList shown;
    for (const QString& source : system_.sources) {
        shown << DisplayText(catalog::WithoutCredentials(source));
    }
    return shown;
}

QString HeadlessSession::layerOptions() const {
    return state_.figures ? GdalLayerOptions(*state_.figures) : QString();
}

std::optional<QString> FinestAccuracyOfBoxes(const HeadlessSession& session) {
    // Working on copies keeps the session's own extent and message log as they were, so a later
    // step does not pick up a message shown here. Boxes that cannot be read give nullopt.
    AnalysisState extent = session.state();
    // Reads only the boxes; a copy of the controls, since reading may show a
    // message.
    HeadlessControls controls = session.controls();
    if (!ReadExtent(extent, controls)) return std::nullopt;
    return FinestFittingAccuracy(extent);
}

}  // namespace tarvik::cli

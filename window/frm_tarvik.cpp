#include "frm_tarvik.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "accessible_texts.h"
#include "analysis/apply_inputs.h"
#include "analysis/coordinate_system.h"
#include "analysis/extent_analysis.h"
#include "analysis/failure.h"
#include "analysis/finest_fit.h"
#include "analysis/layer_options.h"
#include "control_layout.h"
#include "control_palettes.h"
#include "dialogs.h"
#include "failure_advice.h"
#include "form_handlers.h"
#include "import/dialog/import_module.h"
#include "import_module_loader.h"
#include "lock_wait_dialog.h"
#include "output/diagram_export.h"
#include "output/save_analysis.h"
#include "picture_box.h"

namespace tarvik {
namespace {

// Stand-ins for the narrow faces the layout was drawn with: the default
// family, condensed so that the captions fit their controls.
QFont OrdinaryFont(QFont font) {
    font.setPointSizeF(8.25);
    font.setStretch(80);
    return font;
}

// Stretch is an absolute value, not a factor on the old one: a heading made from the ordinary font
// goes from 80 to 87 percent, so it is wider than its neighbours as well as bolder.
QFont HeadingFont(QFont font) {
    font.setBold(true);
    font.setPointSizeF(9.75);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

bool TakesFocus(ControlKind kind) {
    return kind != ControlKind::Label && kind != ControlKind::FilledRectangle;
}

// Focus that another window, a popup or a message box takes is not the user
// moving on to another control. When the focus leaves a control, the control
// that takes it is already the application's focus widget.
bool FocusMovedWithinWindow(const QEvent* event, const QWidget* window) {
    // The cast is unchecked, so callers must have tested for a focus event first. A null focus
    // widget means that the focus has left the application, which counts as not moving on.
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    const QWidget* now = QApplication::focusWidget();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && now &&
           now->window() == window;
}

// Must be given a mouse event of the watched widget, whose own coordinates the position uses. A
// press that is dragged out of the box and released elsewhere is no click.
bool IsClickInside(const QObject* watched, const QEvent* event) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton &&
           static_cast<const QWidget*>(watched)->rect().contains(mouse->position().toPoint());
}

}  // namespace

// Finds the widget and checks its class. An unknown control makes at() throw and a wrong class
// throws here; within a handler both end as an error message instead of a null pointer in use.
template <typename Widget>
Widget* FrmTarvik::as(Control control) const {
    auto* widget = qobject_cast<Widget*>(widgets_.at(control));
    if (!widget) {
        throw std::logic_error("control " + ControlName(control).toStdString() +
                               " does not support this operation");
    }
    return widget;
}

// Exceptions must not travel into Qt's event loop, so they stop here and become a message box. The
// menu is refreshed after success and failure alike, because a handler can change the state or the
// Apply record without touching any input text, which is the other trigger for a refresh.
template <typename Handler>
void FrmTarvik::runHandler(Handler&& handler) {
    try {
        handler();
    } catch (const Failure& failure) {
        messageBox(FailureMessage(failure), QStringLiteral("Tarvik"), MessageButtons::Ok,
                   MessageIcon::Error);
    } catch (const std::exception& error) {
        messageBox(QString::fromLocal8Bit(error.what()), QStringLiteral("Tarvik"),
                   MessageButtons::Ok, MessageIcon::Error);
    }
    enableOutputMenu();
}

// Null arguments select the real dialogs and loader. Palette and font are set before the controls
// are made, since children inherit the font and headings derive theirs from it. The three calls at
// the end need the complete widget map. Handlers are connected last, so the initial texts and the
// preselected option button do not set any of them off.
FrmTarvik::FrmTarvik(std::unique_ptr<Dialogs> dialogs,
                     std::unique_ptr<ImportModuleLoader> importLoader)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      importLoader_(importLoader ? std::move(importLoader)
                                 : std::make_unique<ImportModuleLoader>()) {
    setObjectName(QStringLiteral("frmTarvik"));
    setWindowTitle(QStringLiteral("Tarvik"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/io.github.tarvik.Tarvik.svg")));
    resize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
    setPalette(WindowPalette());
    setAutoFillBackground(true);
    setFont(OrdinaryFont(QApplication::font()));
    InstallAccessibleFactory();

    for (const ControlLayout& layout : WindowLayout()) {
        QWidget* control = createControl(layout);
        control->setObjectName(ControlName(layout.control));
        control->setGeometry(TwipsToPixels(layout.left), TwipsToPixels(layout.top),
                             TwipsToPixels(layout.width), TwipsToPixels(layout.height));
        ApplyColours(control, layout.background, layout.foreground);
        if (layout.has(look::kHeading)) control->setFont(HeadingFont(control->font()));
        if (layout.toolTip) control->setToolTip(QString::fromUtf8(layout.toolTip));
        if (layout.has(look::kHidden)) control->hide();
        ApplyAccessibleTexts(control, layout.control);
        widgets_[layout.control] = control;
    }
    arrangeStackingAndTabOrder();
    createOutputMenu();
    connectHandlers();
}

FrmTarvik::~FrmTarvik() {
    // The controls outlive this part of the window; their last focus changes
    // must not reach handlers any more.
    for (const auto& [input, control] : inputs_) input->removeEventFilter(this);
}

void FrmTarvik::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Painting happens many times; the flag lets only the first one queue the preload.
    if (importPreloadQueued_) return;
    importPreloadQueued_ = true;
    // A moment after the first frame, so that loading GDAL never delays it,
    // nor a window closed at once, and still long before a user's first click.
    constexpr int kPreloadAfterMs = 100;
    // With the window as context object, the timer's call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(kPreloadAfterMs, this, [this] {
        importLoader_->startPreload();
        warmUpImportWhenLoaded();
    });
}

// Polls from the window's own thread, so the warm-up runs there too and not while the preload is
// still going on. The timer is let go before module() is called; a failed load therefore ends the
// polling as well.
void FrmTarvik::warmUpImportWhenLoaded() {
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (!importLoader_->preloadFinished()) return;
        poll->deleteLater();
        // A module that does not load says so at the first click instead.
        try {
            importLoader_->module().warmUp();
        } catch (const Failure&) {
        } catch (const std::exception&) {
        }
    });
    poll->start(50);
}

// Makes the bare widget with its text; geometry, colours and visibility are the constructor's
// task. Text boxes and the combo box are also entered in inputs_ and watched by the event filter.
// Both steps belong together: the filter ignores a widget that is not in the map. The window is
// the parent and owns the result.
QWidget* FrmTarvik::createControl(const ControlLayout& layout) {
    const QString text = QString::fromUtf8(layout.text);
    switch (layout.kind) {
        case ControlKind::FilledRectangle: {
            auto* shape = new QFrame(this);
            shape->setFrameStyle(QFrame::Box | QFrame::Plain);
            shape->setLineWidth(1);
            return shape;
        }
        case ControlKind::Label: {
            auto* label = new QLabel(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignTop |
                                (layout.has(look::kCentred) ? Qt::AlignHCenter : Qt::AlignLeft));
            label->setWordWrap(layout.has(look::kWrapped));
            return label;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(text, this);
            button->setAutoDefault(false);
            button->setDefault(false);
            return button;
        }
        case ControlKind::TextBox: {
            auto* textBox = new QLineEdit(text, this);
            textBox->setCursorPosition(0);
            inputs_[textBox] = layout.control;
            textBox->installEventFilter(this);
            return textBox;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(this);
            // Has to come first: a combo box has no line edit until it is editable, and the calls
            // below rely on one.
            combo->setEditable(true);
            // The text stays what the user typed: no completion from the
            // list, and Enter adds nothing to it.
            combo->setCompleter(nullptr);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setEditText(text);
            combo->lineEdit()->setCursorPosition(0);
            inputs_[combo] = layout.control;
            combo->installEventFilter(this);
            return combo;
        }
        case ControlKind::OptionButton: {
            auto* option = new QRadioButton(text, this);
            option->setChecked(layout.has(look::kSelected));
            return option;
        }
        case ControlKind::Picture:
            picture_ = new PictureBox(this);
            // A tab stop, the first of the window, though it takes no input.
            picture_->setFocusPolicy(Qt::StrongFocus);
            return picture_;
    }
    throw std::logic_error("unknown control kind");
}

// Labels go to the bottom, then the input rectangle goes below them; in the opposite order the
// rectangle would cover the labels. The stable sort keeps controls with equal tab indices in
// layout order.
void FrmTarvik::arrangeStackingAndTabOrder() {
    std::vector<const ControlLayout*> focusOrder;
    for (const ControlLayout& layout : WindowLayout()) {
        if (layout.kind == ControlKind::Label) widgets_.at(layout.control)->lower();
        if (TakesFocus(layout.kind)) focusOrder.push_back(&layout);
    }
    widgets_.at(Control::shpInput)->lower();

    std::stable_sort(
        focusOrder.begin(), focusOrder.end(),
        [](const ControlLayout* a, const ControlLayout* b) { return a->tabIndex < b->tabIndex; });
    // Links neighbours pairwise: indices 2, 0, 1 are sorted to 0, 1, 2 and give the links 0-1 and
    // 1-2. Links made in another order could undo each other.
    for (std::size_t i = 1; i < focusOrder.size(); ++i) {
        QWidget::setTabOrder(widgets_.at(focusOrder[i - 1]->control),
                             widgets_.at(focusOrder[i]->control));
    }
    widgets_.at(focusOrder.front()->control)->setFocus();
}

void FrmTarvik::connectHandlers() {
    const auto onClick = [this](Control button, auto handler) {
        connect(as<QPushButton>(button), &QPushButton::clicked, this,
                [this, handler] { runHandler(handler); });
    };
    onClick(Control::cmdImport, [this] {
        importLoader_->module().cmdImport_Click(state_, coordinateSystem_, *this, this);
    });
    onClick(Control::cmdAdd, [this] {
        importLoader_->module().cmdAdd_Click(state_, coordinateSystem_, *this, this);
    });
    onClick(Control::cmdCoordinateSystem, [this] {
        importLoader_->module().cmdCoordinateSystem_Click(coordinateSystem_, *this, this);
    });
    onClick(Control::cmdCheckData, [this] { checkData(); });
    onClick(Control::cmdUseGrid, [this] { useGrid(); });
    onClick(Control::cmdWhyAdd, [this] { cmdWhyAdd_Click(*this); });
    onClick(Control::cmdAccuracy, [this] { cmdAccuracy_Click(*this); });
    onClick(Control::cmdFinestFit, [this] {
        recordApplyOf(
            [this] { cmdFinestFit_Click(state_, coordinateSystem_, *this, applyRecord_); });
    });
    onClick(Control::cmdApply, [this] {
        recordApplyOf([this] { RunApply(state_, coordinateSystem_, *this, applyRecord_); });
    });
    onClick(Control::cmdClearAll, [this] {
        applyRecord_ = {};
        appliedInputs_.reset();
        targetGrid_.reset();
        check_.reset();
        cmdClearAll_Click(state_, *this);
        ClearCoordinateSystem(coordinateSystem_, *this);
    });
    onClick(Control::cmdSave, [this] {
        LockWaitDialog lockWait(this);
        cmdSave_Click(state_, *this, &lockWait);
    });
    onClick(Control::cmdExit, [this] { cmdExit_Click(*this); });

    const auto onSelected = [this](Control option, void (*handler)(Controls&)) {
        connect(as<QRadioButton>(option), &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on) runHandler([this, handler] { handler(*this); });
        });
    };
    onSelected(Control::rbtNone, &rbtNone_Click);
    onSelected(Control::rbtIsotropic, &rbtIsotropic_Click);
    onSelected(Control::rbtAnisotropic, &rbtAnisotropic_Click);

    // Typing changes the inputs without any handler running.
    for (const auto& [input, control] : inputs_) {
        if (auto* box = qobject_cast<QLineEdit*>(input)) {
            connect(box, &QLineEdit::textChanged, this, &FrmTarvik::enableOutputMenu);
        } else if (auto* combo = qobject_cast<QComboBox*>(input)) {
            connect(combo, &QComboBox::editTextChanged, this, &FrmTarvik::enableOutputMenu);
        }
    }
}

void FrmTarvik::createOutputMenu() {
    const auto addEntry = [this](const QString& text, auto handler) {
        auto* action = new QAction(text, this);
        connect(action, &QAction::triggered, this, [this, handler] { runHandler(handler); });
        return action;
    };
    copyAnalysis_ = addEntry(QStringLiteral("Copy Analysis"),
                             [this] { QGuiApplication::clipboard()->setText(state_.strAnalysis); });
    copyLayerOptions_ = addEntry(QStringLiteral("Copy GDAL Layer Options"), [this] {
        // Enabled only while the figures of an Apply that ran to its end stand.
        if (!state_.figures) return;
        // On an existing class's grid, the options append onto it.
        QGuiApplication::clipboard()->setText(
            targetGrid_ ? importLoader_->module().LayerOptionsOnGrid(*state_.figures, *targetGrid_)
                        : GdalLayerOptions(*state_.figures));
    });
    saveDiagram_ = addEntry(QStringLiteral("Save Diagram As..."), [this] {
        const std::optional<QString> fileName =
            dialogs_->imageFileName(this, QString::fromLatin1(kDiagramFileFilter));
        if (fileName) ExportDiagram(*fileName, picture_->rectangles());
    });
    // These open dialogs of their own: they run once the menu has closed
    // and gone, not inside its click.
    const auto afterMenu = [this](const QString& text, void (FrmTarvik::*command)()) {
        auto* action = new QAction(text, this);
        connect(
            action, &QAction::triggered, this,
            [this, command] { runHandler([this, command] { (this->*command)(); }); },
            Qt::QueuedConnection);
        return action;
    };
    checkData_ = afterMenu(QStringLiteral("Check Data"), &FrmTarvik::checkData);
    useGrid_ = afterMenu(QStringLiteral("Use the Grid of a Feature Class..."), &FrmTarvik::useGrid);

    // Ctrl+C copies the analysis anywhere in the window, except where a box
    // holds a selection: there it copies the selection as always.
    copyAnalysis_->setShortcut(QKeySequence::Copy);
    copyAnalysis_->setShortcutContext(Qt::WindowShortcut);
    addAction(copyAnalysis_);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::ShiftModifier | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &FrmTarvik::outputMenuFromKeyboard);
    }
    enableOutputMenu();
}

void FrmTarvik::outputMenuFromKeyboard() {
    // The diagram is the output area's one tab stop.
    if (focusWidget() != picture_) return;
    popUpOutputMenu(picture_->mapToGlobal(picture_->rect().center()));
}

void FrmTarvik::popUpOutputMenu(const QPoint& globalPos) {
    // Made for each request, so that no menu stays among the window's controls.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions({copyAnalysis_, copyLayerOptions_, saveDiagram_});
    menu->addSeparator();
    menu->addActions({checkData_, useGrid_});
    menu->popup(globalPos);
}

// Tells from the run counter whether the click got as far as running Apply: 3 before and 3 after
// means it stopped earlier and nothing is recorded, 4 means a new run. A run that throws is
// recorded too, before the exception goes on to runHandler, whose menu refresh reads the result.
template <typename Click>
void FrmTarvik::recordApplyOf(Click&& click) {
    const unsigned runs = applyRecord_.runs;
    try {
        click();
    } catch (...) {
        if (applyRecord_.runs != runs) recordApply();
        throw;
    }
    if (applyRecord_.runs != runs) recordApply();
}

void FrmTarvik::recordApply() {
    if (applyRecord_.ranToEnd) {
        appliedInputs_ = ReadApplyInputs(*this, coordinateSystem_);
        ShowAnalysisNotes(coordinateSystem_, state_, *this);
    } else if (state_.figures && !state_.figures->fits()) {
        // An extent far too wide for the domain also overflows the diagram,
        // which ends the run after the warning: the notes still say why.
        ShowAnalysisNotes(coordinateSystem_, state_, *this);
    }
    // Any other stopped run keeps the inputs of the figures still shown.
}

void FrmTarvik::enableOutputMenu() {
    const bool stale =
        appliedInputs_ && ReadApplyInputs(*this, coordinateSystem_) != *appliedInputs_;
    ShowStaleNote(stale, *this);
    for (QAction* action : {copyAnalysis_, copyLayerOptions_, saveDiagram_}) {
        action->setEnabled(applyRecord_.ranToEnd && !stale);
    }
    // A typed extent has no features to check.
    const bool checkable = applyRecord_.ranToEnd && !stale && coordinateSystem_.fromData &&
                           !coordinateSystem_.sources.isEmpty();
    checkData_->setEnabled(checkable);
    widgets_.at(Control::cmdCheckData)->setEnabled(checkable);
    showCheck(check_ && (stale || !appliedInputs_ || check_->inputs != *appliedInputs_ ||
                         check_->grid != targetGrid_));
}

void FrmTarvik::checkData() {
    // The menu entry may outlive the state that enabled it.
    if (!checkData_->isEnabled() || !appliedInputs_) return;
    const std::optional<QString> line =
        importLoader_->module().cmdCheckData_Click(state_, coordinateSystem_, targetGrid_, this);
    if (line) check_ = CheckShown{*line, *appliedInputs_, targetGrid_};
}

void FrmTarvik::useGrid() {
    if (std::optional<check::CheckGrid> grid = importLoader_->module().cmdUseGrid_Click(this)) {
        targetGrid_ = std::move(grid);
    }
}

void FrmTarvik::showCheck(bool stale) {
    QStringList lines;
    if (targetGrid_) {
        lines << QStringLiteral("Target: the grid of %1, for Check Data and the copied options.")
                     .arg(targetGrid_->featureClass);
    }
    if (check_) {
        lines << (stale ? QStringLiteral("%1 (before the last change: click Check Data to "
                                         "check again)")
                              .arg(check_->line)
                        : check_->line);
    }
    setCaption(Control::lblCheck, lines.join(u'\n'));
    setVisible(Control::lblCheck, !lines.isEmpty());
}

// Answers no for any other kind of widget, and for a combo box without a line edit.
bool FrmTarvik::holdsSelection(const QObject* input) {
    if (const auto* box = qobject_cast<const QLineEdit*>(input)) return box->hasSelectedText();
    if (const auto* combo = qobject_cast<const QComboBox*>(input)) {
        return combo->lineEdit() && combo->lineEdit()->hasSelectedText();
    }
    return false;
}

void FrmTarvik::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key arrives here at the mouse pointer, wherever that is; the
    // window's shortcut opens the menu at the focus instead.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        return;
    }
    // The output area: everything below the input band but the buttons.
    const QWidget* under = childAt(event->pos());
    // The band's last pixel row still belongs to it: with a top of 0 and a height of 100, bottom()
    // is 99, so y = 99 is refused and y = 100 opens the menu. Over bare window childAt() gives
    // null, which the cast passes on as "no button".
    if (event->pos().y() <= widgets_.at(Control::shpInput)->geometry().bottom() ||
        qobject_cast<const QAbstractButton*>(under)) {
        event->ignore();
        return;
    }
    popUpOutputMenu(event->globalPos());
}

// Sees the events of the input widgets before they do. Apart from the copy key, the events go on
// to the widget after the handler has run, so its normal focus and mouse behaviour is kept.
bool FrmTarvik::eventFilter(QObject* watched, QEvent* event) {
    const auto input = inputs_.find(watched);
    if (input != inputs_.end()) {
        const Control control = input->second;
        // A box claims Ctrl+C even with nothing selected; then the window's
        // Copy Analysis takes it.
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) &&
            !holdsSelection(watched)) {
            event->ignore();
            return true;
        }
        // The accuracy box takes part in the focus rule but not in the click rule: a click there
        // leaves its placeholder standing.
        if (event->type() == QEvent::FocusOut && FocusMovedWithinWindow(event, this)) {
            runHandler([this, control] { Input_LostFocus(*this, control); });
        } else if (event->type() == QEvent::MouseButtonRelease && control != Control::cmbAccuracy &&
                   IsClickInside(watched, event)) {
            runHandler([this, control] { TextBox_Click(*this, control); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The qualifier is needed: inside the class the plain name finds this member, which takes no
// arguments.
void FrmTarvik::Form_Load() { tarvik::Form_Load(state_, *this); }

QWidget* FrmTarvik::widget(Control control) const { return widgets_.at(control); }

// The combo box is tried first because as() throws on a mismatch. A control that is neither combo
// box nor text box has no text here and ends in that exception.
QString FrmTarvik::text(Control control) const {
    if (auto* combo = qobject_cast<QComboBox*>(widgets_.at(control))) return combo->currentText();
    return as<QLineEdit>(control)->text();
}

void FrmTarvik::setText(Control control, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(widgets_.at(control))) {
        // A set text is no pick from the list.
        combo->setCurrentIndex(-1);
        // Must follow the index change, which empties the edit field when an item was current.
        combo->setEditText(text);
        return;
    }
    as<QLineEdit>(control)->setText(text);
}

QString FrmTarvik::caption(Control control) const { return as<QLabel>(control)->text(); }

void FrmTarvik::setCaption(Control control, const QString& caption) {
    // Read by its caption, which Qt announces as a name change.
    as<QLabel>(control)->setText(caption);
}

void FrmTarvik::setVisible(Control control, bool visible) {
    widgets_.at(control)->setVisible(visible);
}

void FrmTarvik::setEnabled(Control control, bool enabled) {
    widgets_.at(control)->setEnabled(enabled);
}

bool FrmTarvik::isSelected(Control control) const { return as<QRadioButton>(control)->isChecked(); }

// Saves index and text around the insertion. With an empty list the index jumps from -1 to 0 on
// the first item and is put back with the text; later items leave it at -1, so the condition skips
// the repair.
void FrmTarvik::addItem(Control control, const QString& item) {
    auto* combo = as<QComboBox>(control);
    // The first item would otherwise become the current one and replace the
    // text that the box shows.
    const int index = combo->currentIndex();
    const QString text = combo->currentText();
    combo->addItem(item);
    if (combo->currentIndex() != index) {
        combo->setCurrentIndex(index);
        combo->setEditText(text);
    }
}

void FrmTarvik::clearPicture() { picture_->clear(); }

void FrmTarvik::drawRectangle(const DiagramRect& rect) { picture_->addRectangle(rect); }

MessageAnswer FrmTarvik::messageBox(const QString& text, const QString& title,
                                    MessageButtons buttons, MessageIcon icon) {
    return dialogs_->messageBox(this, text, title, buttons, icon);
}

std::optional<QString> FrmTarvik::runSaveDialog(const QString& filter) {
    return dialogs_->saveFileName(this, filter);
}

// Closing does not destroy the window on the spot; Qt defers even a deletion on close. runHandler
// can therefore still refresh the menu after the Exit handler returns.
void FrmTarvik::unloadWindow() { close(); }

}  // namespace tarvik

#include "frm_tarvik.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "analysis/coordinate_system.h"
#include "analysis/extent_analysis.h"
#include "analysis/failure.h"
#include "control_layout.h"
#include "dialogs.h"
#include "form_handlers.h"
#include "import/dialog/import_module.h"
#include "import_module_loader.h"
#include "output/save_analysis.h"
#include "picture_box.h"

namespace tarvik {
namespace {

const QColor kNavy(0, 0, 64);
const QColor kBlue(0, 0, 192);
const QColor kWhite(255, 255, 255);
const QColor kRed(192, 0, 0);

std::optional<QColor> BackgroundColour(Background background) {
    switch (background) {
        case Background::Navy:
            return kNavy;
        case Background::Blue:
            return kBlue;
        case Background::White:
            return kWhite;
        case Background::Default:
        case Background::Transparent:
            break;
    }
    return std::nullopt;
}

std::optional<QColor> ForegroundColour(Foreground foreground) {
    switch (foreground) {
        case Foreground::White:
            return kWhite;
        case Foreground::Red:
            return kRed;
        case Foreground::Default:
            break;
    }
    return std::nullopt;
}

// Buttons paint with the button roles, labels with the window roles; each
// control gets its colours in the roles it paints with.
void ApplyColours(QWidget* widget, Background background, Foreground foreground) {
    QPalette palette = widget->palette();
    if (const auto colour = BackgroundColour(background)) {
        palette.setColor(QPalette::Window, *colour);
        palette.setColor(widget->backgroundRole(), *colour);
    }
    if (const auto colour = ForegroundColour(foreground)) {
        palette.setColor(QPalette::WindowText, *colour);
        palette.setColor(widget->foregroundRole(), *colour);
    }
    widget->setPalette(palette);
    if (background != Background::Default) {
        widget->setAutoFillBackground(background != Background::Transparent);
    }
}

// Stand-ins for the narrow faces the layout was drawn with: the default
// family, condensed so that the captions fit their controls.
QFont OrdinaryFont(QFont font) {
    font.setPointSizeF(8.25);
    font.setStretch(80);
    return font;
}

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
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    const QWidget* now = QApplication::focusWidget();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && now &&
           now->window() == window;
}

bool IsClickInside(const QObject* watched, const QEvent* event) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton &&
           static_cast<const QWidget*>(watched)->rect().contains(mouse->position().toPoint());
}

}  // namespace

template <typename Widget>
Widget* FrmTarvik::as(Control control) const {
    auto* widget = qobject_cast<Widget*>(widgets_.at(control));
    if (!widget) {
        throw std::logic_error("control " + ControlName(control).toStdString() +
                               " does not support this operation");
    }
    return widget;
}

template <typename Handler>
void FrmTarvik::runHandler(Handler&& handler) {
    try {
        handler();
    } catch (const Failure& failure) {
        messageBox(failure.description(), QStringLiteral("Tarvik"), MessageButtons::Ok,
                   MessageIcon::Error);
    } catch (const std::exception& error) {
        messageBox(QString::fromLocal8Bit(error.what()), QStringLiteral("Tarvik"),
                   MessageButtons::Ok, MessageIcon::Error);
    }
}

FrmTarvik::FrmTarvik(std::unique_ptr<Dialogs> dialogs,
                     std::unique_ptr<ImportModuleLoader> importLoader)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      importLoader_(importLoader ? std::move(importLoader)
                                 : std::make_unique<ImportModuleLoader>()) {
    setObjectName(QStringLiteral("frmTarvik"));
    setWindowTitle(QStringLiteral("Tarvik"));
    resize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kNavy);
    palette.setColor(QPalette::WindowText, kWhite);
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(OrdinaryFont(QApplication::font()));

    for (const ControlLayout& layout : WindowLayout()) {
        QWidget* control = createControl(layout);
        control->setObjectName(ControlName(layout.control));
        control->setGeometry(TwipsToPixels(layout.left), TwipsToPixels(layout.top),
                             TwipsToPixels(layout.width), TwipsToPixels(layout.height));
        ApplyColours(control, layout.background, layout.foreground);
        if (layout.has(look::kHeading)) control->setFont(HeadingFont(control->font()));
        if (layout.toolTip) control->setToolTip(QString::fromUtf8(layout.toolTip));
        if (layout.has(look::kHidden)) control->hide();
        widgets_[layout.control] = control;
    }
    arrangeStackingAndTabOrder();
    connectHandlers();
}

FrmTarvik::~FrmTarvik() {
    // The controls outlive this part of the window; their last focus changes
    // must not reach handlers any more.
    for (const auto& [input, control] : inputs_) input->removeEventFilter(this);
}

void FrmTarvik::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (importPreloadQueued_) return;
    importPreloadQueued_ = true;
    // Queued behind the first frame, so that loading GDAL never delays it.
    QMetaObject::invokeMethod(
        this, [this] { importLoader_->startPreload(); }, Qt::QueuedConnection);
}

QWidget* FrmTarvik::createControl(const ControlLayout& layout) {
    const QString text = QString::fromUtf8(layout.text);
    switch (layout.kind) {
        case ControlKind::FilledRectangle: {
            auto* shape = new QFrame(this);
            shape->setFrameStyle(QFrame::Box | QFrame::Plain);
            shape->setLineWidth(1);
            QPalette palette = shape->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            shape->setPalette(palette);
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

void FrmTarvik::arrangeStackingAndTabOrder() {
    std::vector<const ControlLayout*> focusOrder;
    for (const ControlLayout& layout : WindowLayout()) {
        if (layout.kind == ControlKind::Label) widgets_.at(layout.control)->lower();
        if (TakesFocus(layout.kind)) focusOrder.push_back(&layout);
    }
    widgets_.at(Control::shpInput)->lower();

    std::sort(
        focusOrder.begin(), focusOrder.end(),
        [](const ControlLayout* a, const ControlLayout* b) { return a->tabIndex < b->tabIndex; });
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
    onClick(Control::cmdWhyAdd, [this] { cmdWhyAdd_Click(*this); });
    onClick(Control::cmdAccuracy, [this] { cmdAccuracy_Click(*this); });
    onClick(Control::cmdApply, [this] {
        if (cmdApply_Click(state_, *this))
            ShowAccuracyOnGround(coordinateSystem_, state_.dblAccuracy, *this);
    });
    onClick(Control::cmdClearAll, [this] {
        cmdClearAll_Click(state_, *this);
        ClearCoordinateSystem(coordinateSystem_, *this);
    });
    onClick(Control::cmdSave, [this] { cmdSave_Click(state_, *this); });
    onClick(Control::cmdExit, [this] { cmdExit_Click(*this); });

    const auto onSelected = [this](Control option, void (*handler)(Controls&)) {
        connect(as<QRadioButton>(option), &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on) runHandler([this, handler] { handler(*this); });
        });
    };
    onSelected(Control::rbtNone, &rbtNone_Click);
    onSelected(Control::rbtIsotropic, &rbtIsotropic_Click);
    onSelected(Control::rbtAnisotropic, &rbtAnisotropic_Click);
}

bool FrmTarvik::eventFilter(QObject* watched, QEvent* event) {
    const auto input = inputs_.find(watched);
    if (input != inputs_.end()) {
        const Control control = input->second;
        if (event->type() == QEvent::FocusOut && FocusMovedWithinWindow(event, this)) {
            runHandler([this, control] { Input_LostFocus(*this, control); });
        } else if (event->type() == QEvent::MouseButtonRelease && control != Control::cmbAccuracy &&
                   IsClickInside(watched, event)) {
            runHandler([this, control] { TextBox_Click(*this, control); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmTarvik::Form_Load() { tarvik::Form_Load(state_, *this); }

QWidget* FrmTarvik::widget(Control control) const { return widgets_.at(control); }

QString FrmTarvik::text(Control control) const {
    if (auto* combo = qobject_cast<QComboBox*>(widgets_.at(control))) return combo->currentText();
    return as<QLineEdit>(control)->text();
}

void FrmTarvik::setText(Control control, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(widgets_.at(control))) {
        // A set text is no pick from the list.
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
        return;
    }
    as<QLineEdit>(control)->setText(text);
}

QString FrmTarvik::caption(Control control) const { return as<QLabel>(control)->text(); }

void FrmTarvik::setCaption(Control control, const QString& caption) {
    as<QLabel>(control)->setText(caption);
}

void FrmTarvik::setVisible(Control control, bool visible) {
    widgets_.at(control)->setVisible(visible);
}

void FrmTarvik::setEnabled(Control control, bool enabled) {
    widgets_.at(control)->setEnabled(enabled);
}

bool FrmTarvik::isSelected(Control control) const { return as<QRadioButton>(control)->isChecked(); }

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

void FrmTarvik::unloadWindow() { close(); }

}  // namespace tarvik

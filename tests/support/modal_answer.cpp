#include "tests/support/modal_answer.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace tarvik::testing {
namespace {

// Marks a modal that an answer took, so that a second answer of the same
// kind waits for the next one.
constexpr char kAnsweredProperty[] = "tarvikTestAnswered";

QString Describe(QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("none");
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle());
}

}  // namespace

ModalAnswerBase::ModalAnswerBase(const char* kind, std::function<void(QWidget*)> answer,
                                 std::chrono::milliseconds deadline, std::source_location armedAt)
    : kind_(kind),
      answer_(std::move(answer)),
      deadline_(std::chrono::steady_clock::now() + deadline),
      armedAt_(armedAt) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
}

ModalAnswerBase::~ModalAnswerBase() {
    timer_.stop();
    if (!answered_) {
        fail(QStringLiteral("no %1 came").arg(QString::fromLatin1(kind_)));
    } else if (modal_ && modal_->isVisible()) {
        fail(QStringLiteral("the answered %1 is still up").arg(Describe(modal_)));
        CloseEveryModal();
    }
}

void ModalAnswerBase::fail(const QString& what) const {
    ADD_FAILURE_AT(armedAt_.file_name(), static_cast<int>(armedAt_.line()))
        << "Modal answer: " << what.toStdString();
}

void ModalAnswerBase::poll() {
    // An answer may spin event loops of its own; it is never entered twice.
    if (running_) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!answered_ && modal != nullptr && modal->inherits(kind_) &&
        !modal->property(kAnsweredProperty).toBool()) {
        modal->setProperty(kAnsweredProperty, true);
        modal_ = modal;
        answered_ = true;
        running_ = true;
        answer_(modal);
        running_ = false;
        return;
    }
    const bool done = answered_ && (!modal_ || !modal_->isVisible());
    if (done) {
        timer_.stop();
        return;
    }
    if (std::chrono::steady_clock::now() < deadline_) return;
    timer_.stop();
    const QString seen = Describe(QApplication::activeModalWidget());
    fail(answered_ ? QStringLiteral("the answered %1 did not close in time").arg(Describe(modal_))
                   : QStringLiteral("no %1 came in time; modal up: %2")
                         .arg(QString::fromLatin1(kind_), seen));
    const QStringList closed = CloseEveryModal();
    if (!closed.isEmpty()) fail(QStringLiteral("closed %1").arg(closed.join(u", ")));
}

void Press(QMessageBox* box, QMessageBox::StandardButton standardButton) {
    QAbstractButton* button = box->button(standardButton);
    ASSERT_NE(button, nullptr) << "the message box has no such button";
    QTest::mouseClick(button, Qt::LeftButton);
}

namespace {

// Replaces the name field's text at once, as a paste does, and presses Enter.
// Typed key by key, a path makes the dialog select each folder on the way.
void PasteAndEnter(QLineEdit* field, const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The completer's list would take the Enter for itself.
    if (QCompleter* completer = field->completer()) completer->popup()->hide();
    QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

void EnterFileName(QFileDialog* dialog, const QString& path) {
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr) << "the file dialog has no name field";
    const QFileInfo file(path);
    // Into the folder first, so that the name alone is what the dialog takes.
    PasteAndEnter(field, file.absolutePath());
    ASSERT_EQ(dialog->directory(), file.absoluteDir()) << "the dialog did not open the folder";
    ASSERT_TRUE(dialog->isVisible());
    QApplication::clipboard()->setText(file.fileName());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(dialog->selectedFiles(), QStringList{file.absoluteFilePath()});
    PasteAndEnter(field, file.fileName());
}

QStringList CloseEveryModal() {
    QStringList closed;
    // A modal that refuses to close must not keep this loop going.
    for (int tries = 0; tries < 10; ++tries) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) break;
        closed << Describe(modal);
        // A message box without an escape button ignores close(); reject() always ends exec().
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        QApplication::processEvents();
    }
    return closed;
}

}  // namespace tarvik::testing

#pragma once

// The real window, shown and active, and what a user does to its controls.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>

#include "tests/support/queued_dialogs.h"
#include "window/frm_tarvik.h"

class QComboBox;
class QLineEdit;

namespace tarvik::testing {

class WindowFixture : public ::testing::Test {
  protected:
    // The window answers its dialogs from queues_ and loads no module.
    void SetUp() override { Open(std::make_unique<QueuedDialogs>(queues_), {}); }
    void TearDown() override { window_.reset(); }

    // `dialogs` null: the real message boxes and file dialog.
    void Open(std::unique_ptr<Dialogs> dialogs, const QStringList& moduleFolders);

    QWidget* W(Control control) const { return window_->widget(control); }
    QComboBox* Combo() const;
    // The field that takes the typing: a combo box's own line edit.
    QLineEdit* Edit(Control control) const;
    QString Text(Control control) const { return window_->text(control); }
    QString FocusName() const;

    // A real click in the middle of a control; in the combo box, in its field;
    // on an option button, on its circle.
    void Click(Control control);
    // What a user does to replace the text of an input: click, select all, type.
    void Type(Control control, const QString& text);
    // Click into the box, select all and paste: for texts too long to type.
    void Paste(Control control, const QString& text);
    void Tab();
    // The four extent boxes, then the accuracy unless it is null.
    void TypeExtent(const char* minX, const char* maxX, const char* minY, const char* maxY,
                    const char* accuracy = nullptr);

    QueuedDialogs::Queues queues_;
    std::unique_ptr<FrmTarvik> window_;
};

}  // namespace tarvik::testing

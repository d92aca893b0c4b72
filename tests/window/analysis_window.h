#pragma once

// The window fixture for the Finest Fit and output-menu tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "tests/support/output_menu_window.h"
#include "tests/support/qt_printers.h"
#include "tests/support/queued_dialogs.h"
#include "tests/support/window_fixture.h"
#include "window/frm_tarvik.h"

namespace tarvik::testing {

// The window with the stand-in import module.
class AnalysisWindowTest : public OutputMenuWindowTest {
  protected:
    void SetUp() override {
        Open(std::make_unique<QueuedDialogs>(queues_), {QStringLiteral(TARVIK_FAKE_MODULE_DIR)});
    }
};

}  // namespace tarvik::testing

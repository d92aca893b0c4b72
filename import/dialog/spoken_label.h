#pragma once

// A label whose text is a message: a screen reader reads the text as the
// label's name and hears each new message as it appears.

#include <QString>

class QLabel;

namespace tarvik::import {

void SetSpokenText(QLabel* label, const QString& text);

}  // namespace tarvik::import

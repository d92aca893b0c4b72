#pragma once

#include <QByteArray>
#include <string_view>

namespace tarvik::testing {

// The bytes a test writer appends as its record number `index`: unique per
// writer and index, long enough that a full disk cuts many of them short.
inline QByteArray WriterRecord(const QByteArray& writer, int index) {
    return "Domain analysis on:  " + writer + ' ' + QByteArray::number(index) + ' ' +
           QByteArray(200, writer.at(0)) + "\r\n\r\n\r\n";
}

// What the other program of the interrupted-save test appends.
inline constexpr std::string_view kOtherProgramLine = "Another program's line\r\n";

}  // namespace tarvik::testing

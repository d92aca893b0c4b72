/*
 * Turns file-name bytes into QStrings and back, and looks paths up by those bytes. Decoding takes
 * one UTF-8 sequence at a time and escapes a single byte wherever none is found; encoding passes
 * stretches of ordinary text to toUtf8 and breaks them only at lone surrogates. The path functions
 * encode first, then call stat or open. Both directions rest on the same escape range, so changing
 * one alone breaks the round trip.
 */
#include "base/file_name_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace tarvik {
namespace {

constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The code point of the valid UTF-8 sequence at `at` and its length, or a
// length of 0 when the bytes there are not one (stray, truncated, overlong,
// an encoded surrogate, or beyond U+10FFFF).
struct Sequence {
    char32_t codePoint = 0;
    qsizetype length = 0;
};

Sequence SequenceAt(QByteArrayView bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return std::uint8_t(bytes[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    qsizetype length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    // Comes before the continuation bytes are read, which would otherwise run past the end: a
    // final E2 asks for three bytes and is refused here.
    if (at + length > bytes.size()) return {};
    for (qsizetype i = 1; i < length; ++i) {
        if (!IsContinuation(byte(i))) return {};
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // C0 80 gives 0, below 0x80, so it is overlong. ED B2 80 would give U+DC80, the very unit that
    // stands for a stray byte 80.
    if (codePoint < smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {};
    return {codePoint, length};
}

}  // namespace

QString DecodeFileName(QByteArrayView bytes) {
    // Most names are ASCII: a folder of 100,000 of them lists at once.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char byte) { return std::uint8_t(byte) < 0x80; }))
        return QString::fromLatin1(bytes);
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const Sequence sequence = SequenceAt(bytes, at);
        if (sequence.length == 0) {
            // Only one byte is consumed, so E2 41 becomes U+DCE2 and then "A". The byte is at
            // least 0x80, since lower ones always form a sequence, which keeps the unit within the
            // escape range.
            name.append(QChar(char16_t(kFirstEscape + (std::uint8_t(bytes[at]) - 0x80))));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(sequence.codePoint)) {
            name.append(QChar(QChar::highSurrogate(sequence.codePoint)));
            name.append(QChar(QChar::lowSurrogate(sequence.codePoint)));
        } else {
            name.append(QChar(char16_t(sequence.codePoint)));
        }
        at += sequence.length;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;  // of the characters not yet written
    const auto flushRun = [&](qsizetype end) {
        bytes.append(QStringView(name).sliced(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // Pairs are tested first because their low half can lie in the escape range: U+1F480 is
        // D83D DC80, and its second unit must not become a byte 80.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            ++i;  // a pair: UTF-8 as usual
            continue;
        }
        if (QChar::isSurrogate(unit)) {
            flushRun(i);
            // QString::toUtf8 would write '?', a character names may hold.
            if (unit >= kFirstEscape && unit <= kLastEscape)
                bytes.append(char(0x80 + (unit - kFirstEscape)));
            else
                bytes.append("\xEF\xBF\xBD");
            runStart = i + 1;
        }
    }
    // Writes what follows the last lone surrogate, or the whole name when it has none.
    flushRun(name.size());
    return bytes;
}

bool ExistsByName(const QString& path) {
    struct stat status {};
    return !path.isEmpty() && ::stat(EncodeFileName(path).constData(), &status) == 0;
}

bool IsFolderByName(const QString& path) {
    struct stat status {};
    return !path.isEmpty() && ::stat(EncodeFileName(path).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

bool OpenFileByName(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    if (file.isOpen()) return false;
    const int descriptor = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    // Once opened, `file` owns the descriptor and closes it; after a failure it is still ours to
    // close.
    if (!file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

}  // namespace tarvik

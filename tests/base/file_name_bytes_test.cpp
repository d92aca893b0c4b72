// Names as bytes and as catalog text: every byte string survives the round
// trip, and what is shown has one U+FFFD for each byte that is not UTF-8.

#include "base/file_name_bytes.h"

#include <gtest/gtest.h>

#include <QString>
#include <ostream>
#include <string>

#include "analysis/display_text.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in QString's own
// namespace, which these macros open when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tarvik {
namespace {

// The escape of a byte that is not part of valid UTF-8.
QString Escaped(unsigned byte) { return QString(QChar(char16_t(0xDC80 + (byte - 0x80)))); }

const QString kR = QString(QChar::ReplacementCharacter);

// One name in three forms: the bytes on disk, the text that keeps them recoverable, and the text
// shown to the user. The last loses information, as each escape becomes the same U+FFFD.
struct NameCase {
    const char* name;
    QByteArray bytes;
    // A byte outside valid UTF-8 stands here as a lone low surrogate: 0xE9 becomes 0xDC80 + 0x69 =
    // 0xDCE9. Valid UTF-8 cannot produce one, so encoding can tell it from real text.
    QString decoded;
    QString shown;
};

class FileNameBytes : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameBytes, DecodesEncodesBackExactlyAndShows) {
    const NameCase& c = GetParam();
    EXPECT_EQ(DecodeFileName(c.bytes), c.decoded);
    // Encodes the expected text, not the result of the call above, so that matching mistakes in
    // the two directions cannot cancel out.
    EXPECT_EQ(EncodeFileName(c.decoded), c.bytes);
    EXPECT_EQ(DisplayText(c.decoded, ControlCharacters::Kept), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameBytes,
    ::testing::Values(
        NameCase{"Empty", QByteArray(), QString(), QString()},
        NameCase{"Ascii", "/data/roads.shp", u"/data/roads.shp"_qs, u"/data/roads.shp"_qs},
        NameCase{"Utf8TwoBytes", "caf\xC3\xA9", u"caf\u00E9"_qs, u"caf\u00E9"_qs},
        NameCase{"Utf8ThreeBytes", "\xE2\x82\xAC", u"\u20AC"_qs, u"\u20AC"_qs},
        NameCase{"Utf8FourBytesIsAPair", "\xF0\x9F\x8C\x8D", u"\U0001F30D"_qs, u"\U0001F30D"_qs},
        NameCase{"LargestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"_qs, u"\U0010FFFF"_qs},
        NameCase{"Latin1Byte", "caf\xE9.shp", u"caf"_qs + Escaped(0xE9) + u".shp"_qs,
                 u"caf"_qs + kR + u".shp"_qs},
        NameCase{"LowestAndHighestByte", "\x80/\xFF", Escaped(0x80) + u"/"_qs + Escaped(0xFF),
                 kR + u"/"_qs + kR},
        // Each byte of a broken sequence is its own escape and its own U+FFFD.
        NameCase{"TruncatedAtEnd", "a\xE2\x82", u"a"_qs + Escaped(0xE2) + Escaped(0x82),
                 u"a"_qs + kR + kR},
        NameCase{"LeadBeforeAscii", "\xC3(", Escaped(0xC3) + u"("_qs, kR + u"("_qs},
        NameCase{"OverlongSlash", "\xC0\xAF", Escaped(0xC0) + Escaped(0xAF), kR + kR},
        NameCase{"EncodedSurrogate", "\xED\xA0\x80", Escaped(0xED) + Escaped(0xA0) + Escaped(0x80),
                 kR + kR + kR},
        NameCase{"BeyondU10FFFF", "\xF4\x90\x80\x80",
                 Escaped(0xF4) + Escaped(0x90) + Escaped(0x80) + Escaped(0x80), kR + kR + kR + kR},
        NameCase{"ValidAfterInvalid", "\xE9\xC3\xA9", Escaped(0xE9) + u"\u00E9"_qs,
                 kR + u"\u00E9"_qs},
        NameCase{"EscapeAfterPair", "\xF0\x9F\x8C\x8D\xE9", u"\U0001F30D"_qs + Escaped(0xE9),
                 u"\U0001F30D"_qs + kR}),
    [](const auto& info) { return std::string(info.param.name); });

// Checked in the encoding direction only: once a surrogate has been replaced, the typed text
// cannot be recovered from the bytes.
struct TypedCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

class TypedFileName : public ::testing::TestWithParam<TypedCase> {};

// Lone surrogates no listing produces, as a pasted path may hold them.
TEST_P(TypedFileName, OtherLoneSurrogatesBecomeTheReplacementCharacter) {
    // The expected bytes EF BF BD are U+FFFD in UTF-8. 0xDC41 is a low surrogate too, but it lies
    // below 0xDC80 and so stands for no byte.
    EXPECT_EQ(EncodeFileName(GetParam().text), GetParam().bytes);
}

// The literals are split before the b because a hex escape takes in every hex digit that follows,
// and b is one.
INSTANTIATE_TEST_SUITE_P(
    Typed, TypedFileName,
    ::testing::Values(TypedCase{"LoneHigh", u"a"_qs + QChar(0xD83C) + u"b"_qs,
                                "a\xEF\xBF\xBD"
                                "b"},
                      TypedCase{"LowBelowEscapes", u"a"_qs + QChar(0xDC41) + u"b"_qs,
                                "a\xEF\xBF\xBD"
                                "b"},
                      TypedCase{"HighAtEnd", u"a"_qs + QChar(0xDBFF), "a\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik

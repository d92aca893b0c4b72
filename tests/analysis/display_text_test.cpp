#include "analysis/display_text.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

struct DisplayCase {
    const char* name;
    QString text;
    QString shown;
};

class DisplayTextTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, ReplacesEachControlCharacterAndKeepsTheRest) {
    EXPECT_EQ(DisplayText(GetParam().text), GetParam().shown);
}

const QChar kR = QChar::ReplacementCharacter;

INSTANTIATE_TEST_SUITE_P(
    Names, DisplayTextTest,
    ::testing::Values(
        DisplayCase{"ForgedHeaderLine",
                    QStringLiteral("/d/roads\r\nDomain analysis on:  forged.shp"),
                    QStringLiteral("/d/roads") + kR + kR +
                        QStringLiteral("Domain analysis on:  forged.shp")},
        DisplayCase{"NulTabEscAndDel", QStringLiteral("a\u0000b\tc\u001Bd\u007Fe"),
                    QStringLiteral("a%1b%1c%1d%1e").arg(kR)},
        // U+0085 (next line) is a C1 control; U+00A0 and U+00C4 are not.
        DisplayCase{"C1ControlsOnly", QStringLiteral("x\u0085y\u009Fz\u00A0\u00C4"),
                    QStringLiteral("x%1y%1z\u00A0\u00C4").arg(kR)},
        // Only single characters are controls: surrogate pairs and the
        // line separator U+2028 are no control characters.
        DisplayCase{"OtherTextKept", QStringLiteral("Jõgeva \U0001F30D \u2028 C:\\a b"),
                    QStringLiteral("Jõgeva \U0001F30D \u2028 C:\\a b")},
        // A file name byte that is not UTF-8 rides in a path as a lone
        // low surrogate (U+DC80 + byte - 0x80); a lone high one is no
        // text either. A pair stays.
        DisplayCase{"EscapedByteOfFileName",
                    QStringLiteral("/d/caf") + QChar(0xDC80 + 0xE9 - 0x80) + QStringLiteral(".shp"),
                    QStringLiteral("/d/caf%1.shp").arg(kR)},
        DisplayCase{"LoneHighSurrogateAtEnd", QStringLiteral("a") + QChar(0xD83C),
                    QStringLiteral("a") + kR},
        DisplayCase{"ReversedPair", QStringLiteral("a") + QChar(0xDF0D) + QChar(0xD83C),
                    QStringLiteral("a") + kR + kR},
        DisplayCase{"Empty", QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// For a terminal: the text's own lines stay, whatever else would move the
// cursor becomes U+FFFD; a CR not followed by LF among them.
TEST(DisplayTextForTerminal, KeepsLineEndsOnly) {
    EXPECT_EQ(DisplayText(QStringLiteral("a\r\nb\nc\rd\u001B[2J\u009B\be\r"),
                          ControlCharacters::ReplacedButLineEnds),
              QStringLiteral("a\r\nb\nc%1d%1[2J%1%1e%1").arg(kR));
}

}  // namespace
}  // namespace tarvik

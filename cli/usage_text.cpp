/*
 * Builds the texts of --help and --version. The option lines are laid out from the tables of
 * AnalyzeOptionsHelp and InventoryOptionsHelp, while the synopsis and the paragraphs around them
 * are fixed text, to be kept in step with the options by hand.
 */
#include "cli/usage_text.h"

#include <QStringList>

#include "cli/command_line.h"

namespace tarvik::cli {
namespace {

// Where an option's help begins; a longer name and value push it to the
// next line unless two blanks still fit before it.
constexpr qsizetype kHelpColumn = 27;

QString OptionLines(const std::vector<OptionHelp>& options) {
    QString text;
    for (const OptionHelp& option : options) {
        QString head = QStringLiteral("  ");
        if (option.shortName) head += QString::fromUtf8(option.shortName) + QStringLiteral(", ");
        head += QString::fromUtf8(option.name);
        if (option.metavar) head += u' ' + QString::fromUtf8(option.metavar);
        const QStringList help = QString::fromUtf8(option.help).split(u'\n');
        // A head of up to 25 characters is padded to column 27. A longer one keeps its help on the
        // line, after three blanks, if the whole stays within 80: a head of 26 with 40 of help
        // makes 69 and stays, with 52 it makes 81 and the help moves to the next line.
        if (head.size() + 2 <= kHelpColumn) {
            text += head.leftJustified(kHelpColumn) + help.front() + u'\n';
        } else if (head.size() + 3 + help.front().size() <= 80) {
            text += head + QStringLiteral("   ") + help.front() + u'\n';
        } else {
            text += head + u'\n' + QString(kHelpColumn, u' ') + help.front() + u'\n';
        }
        // Further lines of the help start at the help column, even where the first one began
        // further right.
        for (qsizetype i = 1; i < help.size(); ++i)
            text += QString(kHelpColumn, u' ') + help[i] + u'\n';
    }
    return text;
}

}  // namespace

QString UsageText() {
    return QStringLiteral(
               "Usage: tarvik                 start the window\n"
               "       tarvik analyze [OPTIONS] DATASET...\n"
               "       tarvik analyze [OPTIONS] --extent MINX,MINY,MAXX,MAXY\n"
               "       tarvik inventory [--format csv|json] [-q] FOLDER\n"
               "       tarvik --help | --version\n"
               "\n"
               "analyze reads the true extent of the first dataset as Import does and widens it\n"
               "with every other dataset as Add does, applies the buffer and the accuracy, and\n"
               "prints the analysis report that Save appends.\n") +
           OptionLines(AnalyzeOptionsHelp()) +
           QStringLiteral(
               "\n"
               "inventory lists every dataset in FOLDER, its subfolders and its containers\n"
               "with its kind, format, geometry type, feature count, coordinate system, true\n"
               "extent, Z and M ranges, stored extent and the finest accuracy at which the\n"
               "true extent fits; data without geometry as \"no geometry\".\n") +
           OptionLines(InventoryOptionsHelp()) +
           QStringLiteral(
               "\n"
               "Exit status: 0 when everything fits its domain, 1 when an extent does not fit\n"
               "or a checked vertex leaves the domain, 2 for bad usage or a dataset or file\n"
               "that cannot be read or written.\n");
}

// TARVIK_VERSION is joined to its neighbours by the compiler, so the build has to define it as a
// quoted string literal.
QString VersionText() { return QStringLiteral("tarvik " TARVIK_VERSION "\n"); }

}  // namespace tarvik::cli

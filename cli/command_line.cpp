/*
 * Turns the arguments into one value that says what to run: help, version, a usage error, or the
 * options of analyze or inventory. Each command has a table whose rows carry both an option's help
 * and the function that stores its value, so parsing and help draw on the same list. TakeArguments
 * walks the arguments through a table and gathers the operands; the command's own parser then
 * checks which options go together. Errors travel as texts, empty for success, until a parser
 * wraps them in UsageError.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <functional>

#include "analysis/number_text.h"
#include "base/file_name_bytes.h"

namespace tarvik::cli {
namespace {

// One option: its name, the name of its value (null for a flag), its help,
// what it does with its value and the one letter it may also be given as.
// `take` returns an error text, empty when the value was taken.
template <typename Options>
struct Option {
    // These are bare pointers that HelpOf copies on, so they must point to text that lasts, as the
    // literals in the tables do.
    const char* name;
    const char* metavar;
    const char* help;
    std::function<QString(Options&, const QByteArray& value)> take;
    const char* shortName = nullptr;
    bool takesValue() const { return metavar != nullptr; }
    bool isNamed(const QByteArray& given) const {
        return given == name || (shortName != nullptr && given == shortName);
    }
};

QString Text(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// "N,E,S,W" as four texts; nothing unless there are exactly four.
std::optional<std::array<QString, 4>> FourTexts(const QByteArray& value) {
    // Empty parts are kept and counted: 1,,3,4 gives four texts, the second empty, while 1,2,3
    // gives three and is refused.
    const QStringList parts = Text(value).split(u',');
    if (parts.size() != 4) return std::nullopt;
    return std::array<QString, 4>{parts[0], parts[1], parts[2], parts[3]};
}

// A typed extent whose minimum lies above its maximum, or nothing. Texts
// that are no numbers are left to the analysis, which names the box.
QString InsideOutExtent(const std::array<QString, 4>& extent) {
    // Equal bounds pass, as only a minimum strictly above its maximum counts. For 10,0,5,8 the X
    // test compares 10 with 5, and the error names min X 10 above max X 5.
    const auto above = [](const QString& min, const QString& max) {
        return IsNumericText(min) && IsNumericText(max) && TextToNumber(min) > TextToNumber(max);
    };
    if (above(extent[0], extent[2])) {
        return QStringLiteral("--extent has min X %1 above max X %2").arg(extent[0], extent[2]);
    }
    if (above(extent[1], extent[3])) {
        return QStringLiteral("--extent has min Y %1 above max Y %2").arg(extent[1], extent[3]);
    }
    return QString();
}

QString Twice(const char* name) { return QStringLiteral("%1 is given twice").arg(Text(name)); }

const std::vector<Option<AnalyzeOptions>>& AnalyzeTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. The rows' order is also the order in which HelpOf lists them.
    static const std::vector<Option<AnalyzeOptions>> table = {
        {"--accuracy", "A", "the accuracy, as typed into the window",
         [](AnalyzeOptions& options, const QByteArray& value) {
             // Tested before storing, so a second --accuracy is an error rather than a silent
             // replacement of the first. The other options held as optional values do the same; a
             // flag may be repeated, since setting it again changes nothing.
             if (options.accuracy) return Twice("--accuracy");
             // Kept as text, with no check here that it is a number.
             options.accuracy = Text(value);
             return QString();
         }},
        {"--finest", nullptr,
         "the finest accuracy at which the extent fits\n(the window's Finest Fit)",
         [](AnalyzeOptions& options, const QByteArray&) {
             options.finest = true;
             return QString();
         }},
        {"--reproject", nullptr,
         "read data in another coordinate system into the first\n"
         "dataset's, vertex by vertex (the window's Reproject)",
         [](AnalyzeOptions& options, const QByteArray&) {
             options.reproject = true;
             return QString();
         }},
        {"--system", "CODE",
         "plan in this coordinate system, as System... does:\n"
         "a code (EPSG:32618), a WKT or a PROJ string",
         [](AnalyzeOptions& options, const QByteArray& value) {
             if (options.system) return Twice("--system");
             options.system = Text(value);
             return QString();
         }},
        {"--buffer", "B", "an isotropic buffer",
         [](AnalyzeOptions& options, const QByteArray& value) {
             if (options.buffer) return Twice("--buffer");
             options.buffer = Text(value);
             return QString();
         }},
        {"--buffer-nesw", "N,E,S,W", "an anisotropic buffer: north, east, south, west",
         [](AnalyzeOptions& options, const QByteArray& value) {
             if (options.bufferNesw) return Twice("--buffer-nesw");
             // A wrong count leaves the option unset, and the test below turns that into the
             // error.
             options.bufferNesw = FourTexts(value);
             return options.bufferNesw
                        ? QString()
                        : QStringLiteral("--buffer-nesw takes four values: NORTH,EAST,SOUTH,WEST");
         }},
        {"--extent", "MINX,MINY,MAXX,MAXY", "a typed extent in place of datasets",
         [](AnalyzeOptions& options, const QByteArray& value) {
             if (options.extent) return Twice("--extent");
             options.extent = FourTexts(value);
             // Four texts are not enough: bounds the wrong way round are refused here, before the
             // analysis starts.
             return options.extent
                        ? InsideOutExtent(*options.extent)
                        : QStringLiteral("--extent takes four values: MINX,MINY,MAXX,MAXY");
         }},
        {"--append", "FILE", "also append the report to FILE, as Save does",
         [](AnalyzeOptions& options, const QByteArray& value) {
             if (options.appendFile) return Twice("--append");
             // A file name need not be valid UTF-8, so its bytes go through DecodeFileName and not
             // through Text.
             options.appendFile = DecodeFileName(value);
             return QString();
         }},
        {"--check", nullptr,
         "read every feature again and tell what storing\n"
         "its vertices on the grid does to it (the window's\n"
         "Check Data); exit 1 when a vertex leaves the domain",
         [](AnalyzeOptions& options, const QByteArray&) {
             options.check = true;
             return QString();
         }},
        {"--worst", "N", "list the N worst features of the check (default 10)",
         [](AnalyzeOptions& options, const QByteArray& value) {
             if (options.worst) return Twice("--worst");
             bool ok = false;
             const int count = Text(value).toInt(&ok);
             // toInt clears ok for text such as 2.5 or a number too large for int; a negative
             // count parses and needs its own test. 0 is accepted.
             if (!ok || count < 0) {
                 return QStringLiteral("--worst takes a whole number of features, not %1")
                     .arg(Text(value));
             }
             options.worst = count;
             return QString();
         }},
        {"--grid-of", "GDB/LAYER",
         "check the data on the grid of an existing file\n"
         "geodatabase feature class, and copy its options",
         [](AnalyzeOptions& options, const QByteArray& value) {
             if (options.gridOf) return Twice("--grid-of");
             options.gridOf = DecodeFileName(value);
             return QString();
         }},
        {"--format", "text|json|gdal-options",
         "the report (default), the analysis as JSON, or the\n"
         "GDAL layer creation options alone",
         [](AnalyzeOptions& options, const QByteArray& value) {
             // Unlike the options refused by Twice, a repeated --format is accepted and the last
             // one counts. Matching is exact, so JSON in capitals is refused.
             if (value == "text") {
                 options.format = AnalyzeFormat::Text;
             } else if (value == "json") {
                 options.format = AnalyzeFormat::Json;
             } else if (value == "gdal-options") {
                 options.format = AnalyzeFormat::GdalOptions;
             } else {
                 return QStringLiteral("--format of analyze is text, json or gdal-options, not %1")
                     .arg(Text(value));
             }
             return QString();
         }},
        {"--quiet", nullptr, "no notes on standard error, only why it failed",
         [](AnalyzeOptions& options, const QByteArray&) {
             options.quiet = true;
             return QString();
         },
         "-q"},
    };
    return table;
}

const std::vector<Option<InventoryOptions>>& InventoryTable() {
    static const std::vector<Option<InventoryOptions>> table = {
        {"--format", "csv|json", "the rows as CSV (default) or as JSON",
         [](InventoryOptions& options, const QByteArray& value) {
             if (value == "csv") {
                 options.format = InventoryFormat::Csv;
             } else if (value == "json") {
                 options.format = InventoryFormat::Json;
             } else {
                 return QStringLiteral("--format of inventory is csv or json, not %1")
                     .arg(Text(value));
             }
             return QString();
         }},
        {"--quiet", nullptr, "no progress on standard error, only the rows not read",
         [](InventoryOptions& options, const QByteArray&) {
             options.quiet = true;
             return QString();
         },
         "-q"},
    };
    return table;
}

// Splits the arguments after the command into options, taken through the
// table, and operands. Returns an error text, empty when all went through.
template <typename Options>
QString TakeArguments(const char* command, const std::vector<Option<Options>>& table,
                      const std::vector<QByteArray>& arguments, Options& options,
                      std::vector<QByteArray>& operands, bool& help) {
    bool optionsEnded = false;
    // Starts at 1 because arguments[0] is the command itself.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        // A lone dash is an operand, and after -- so is everything else, which lets a dataset's
        // name begin with a dash.
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            // Parsing goes on, so an error further along still wins over the help.
            help = true;
            continue;
        }
        // Only the first equals sign splits, so a value may hold more of them: --system=+proj=utm
        // gives the name --system and the value +proj=utm.
        const qsizetype equals = argument.indexOf('=');
        const QByteArray name = equals < 0 ? argument : argument.left(equals);
        const auto option = std::find_if(table.begin(), table.end(),
                                         [&](const auto& row) { return row.isNamed(name); });
        if (option == table.end()) {
            return QStringLiteral("%1: unknown option %2").arg(Text(command), Text(name));
        }
        QByteArray value;
        if (option->takesValue()) {
            if (equals >= 0) {
                // With --buffer= the value is empty, not missing, and the next argument is not
                // used up.
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it begins with, so --extent -10,-5,10,5
                // works; the increment keeps the loop from reading it again as an option or
                // operand.
                value = arguments[++i];
            } else {
                return QStringLiteral("%1: %2 needs a value").arg(Text(command), Text(name));
            }
        } else if (equals >= 0) {
            // A flag with a value, such as --finest=yes, is refused rather than having its value
            // dropped.
            return QStringLiteral("%1: %2 takes no value").arg(Text(command), Text(name));
        }
        // The first error ends the parse; what earlier options stored stays in options, which the
        // callers then discard.
        if (const QString error = option->take(options, value); !error.isEmpty()) {
            return Text(command) + QStringLiteral(": ") + error;
        }
    }
    return QString();
}

CommandLine ParseAnalyze(const std::vector<QByteArray>& arguments) {
    AnalyzeOptions options;
    std::vector<QByteArray> operands;
    bool help = false;
    if (QString error =
            TakeArguments("analyze", AnalyzeTable(), arguments, options, operands, help);
        !error.isEmpty()) {
        return UsageError{error};
    }
    // Asked before the checks below, so analyze --help works without an accuracy or a dataset.
    if (help) return ShowHelp{};
    for (const QByteArray& operand : operands) {
        options.datasets << DecodeFileName(operand);
    }
    // With the next test this leaves exactly one of the two set, so accuracy holds a value
    // whenever finest is false.
    if (options.accuracy && options.finest) {
        return UsageError{QStringLiteral("analyze: give --accuracy or --finest, not both")};
    }
    if (!options.accuracy && !options.finest) {
        return UsageError{QStringLiteral("analyze: give --accuracy A or --finest")};
    }
    if (options.buffer && options.bufferNesw) {
        return UsageError{QStringLiteral("analyze: give --buffer or --buffer-nesw, not both")};
    }
    // Likewise exactly one source remains after this pair: a typed extent or at least one dataset.
    if (options.extent && !options.datasets.isEmpty()) {
        return UsageError{QStringLiteral("analyze: give --extent or datasets, not both")};
    }
    if (!options.extent && options.datasets.isEmpty()) {
        return UsageError{QStringLiteral("analyze: give at least one dataset, or --extent")};
    }
    // Must come before the two tests after it: --grid-of alone then permits --worst, and --grid-of
    // with --extent is refused like --check.
    if (options.gridOf) options.check = true;
    if (options.worst && !options.check) {
        return UsageError{QStringLiteral("analyze: --worst goes with --check or --grid-of")};
    }
    if (options.check && options.extent) {
        return UsageError{
            QStringLiteral("analyze: --check and --grid-of read datasets, not a typed --extent")};
    }
    return options;
}

CommandLine ParseInventory(const std::vector<QByteArray>& arguments) {
    InventoryOptions options;
    std::vector<QByteArray> operands;
    bool help = false;
    if (QString error =
            TakeArguments("inventory", InventoryTable(), arguments, options, operands, help);
        !error.isEmpty()) {
        return UsageError{error};
    }
    if (help) return ShowHelp{};
    // No folder and two folders fail alike, so front below has an element.
    if (operands.size() != 1) {
        return UsageError{QStringLiteral("inventory: give exactly one folder")};
    }
    options.folder = DecodeFileName(operands.front());
    return options;
}

template <typename Options>
std::vector<OptionHelp> HelpOf(const std::vector<Option<Options>>& table) {
    std::vector<OptionHelp> help;
    for (const auto& option : table) {
        // take is left out; a null metavar or short name is passed on as null.
        help.push_back({option.name, option.metavar, option.help, option.shortName});
    }
    return help;
}

}  // namespace

std::vector<OptionHelp> AnalyzeOptionsHelp() { return HelpOf(AnalyzeTable()); }
std::vector<OptionHelp> InventoryOptionsHelp() { return HelpOf(InventoryTable()); }

CommandLine ParseCommandLine(const std::vector<QByteArray>& arguments) {
    if (arguments.empty()) return UsageError{QStringLiteral("no command given")};
    const QByteArray& command = arguments.front();
    // What follows a help word is ignored, while --version refuses further arguments.
    if (command == "--help" || command == "-h" || command == "help") return ShowHelp{};
    if (command == "--version") {
        if (arguments.size() > 1) return UsageError{QStringLiteral("--version takes no arguments")};
        return ShowVersion{};
    }
    if (command == "analyze") return ParseAnalyze(arguments);
    if (command == "inventory") return ParseInventory(arguments);
    // Command names are matched exactly and must come first, so an option ahead of the command
    // ends here as an unknown command.
    return UsageError{QStringLiteral("unknown command %1").arg(Text(command))};
}

}  // namespace tarvik::cli

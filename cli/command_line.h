#pragma once

// The command line's grammar:
//   tarvik --help | --version
//   tarvik analyze [--accuracy A | --finest] [--buffer B | --buffer-nesw N,E,S,W]
//                  [--system CODE] [--reproject] [--append FILE]
//                  [--format text|json|gdal-options] [-q | --quiet]
//                  [--check [--worst N]] [--grid-of GDB/LAYER]
//                  (--extent MINX,MINY,MAXX,MAXY | DATASET...)
//   tarvik inventory [--format csv|json] [-q | --quiet] FOLDER
// An option's value follows it as the next argument or after "=" ("--buffer=-5"
// and "--buffer -5" alike); "--" ends the options. Paths are kept as the
// file system's bytes (see file_name_bytes.h); numbers stay the texts typed,
// as the window's boxes hold them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace tarvik::cli {

enum class AnalyzeFormat { Text, Json, GdalOptions };
enum class InventoryFormat { Csv, Json };

struct AnalyzeOptions {
    std::optional<QString> accuracy;
    bool finest = false;
    bool reproject = false;  // data in another system are reprojected into the first's
    // The definition the extent is planned in, as typed into System...
    std::optional<QString> system;
    std::optional<QString> buffer;
    std::optional<std::array<QString, 4>> bufferNesw;
    std::optional<std::array<QString, 4>> extent;  // min X, min Y, max X, max Y
    std::optional<QString> appendFile;
    AnalyzeFormat format = AnalyzeFormat::Text;
    bool quiet = false;  // standard error says only why the command failed
    // Check Data: every feature read again and snapped to the grid, on the
    // analysis's grid or, with gridOf, on an existing feature class's.
    bool check = false;
    std::optional<int> worst;  // features listed; 10 when not given
    std::optional<QString> gridOf;
    QStringList datasets;
};

struct InventoryOptions {
    QString folder;
    InventoryFormat format = InventoryFormat::Csv;
    bool quiet = false;  // no progress; the rows not read are still said
};

struct ShowHelp {};
struct ShowVersion {};
// What is wrong with the arguments, for standard error.
struct UsageError {
    QString message;
};

using CommandLine =
    std::variant<ShowHelp, ShowVersion, AnalyzeOptions, InventoryOptions, UsageError>;

// An option as --help describes it; `metavar` is null for a flag, and
// `help` may hold several lines. `shortName` is null unless it has one.
struct OptionHelp {
    const char* name;
    const char* metavar;
    const char* help;
    const char* shortName = nullptr;
};
std::vector<OptionHelp> AnalyzeOptionsHelp();
std::vector<OptionHelp> InventoryOptionsHelp();

// `arguments` without the program's name.
CommandLine ParseCommandLine(const std::vector<QByteArray>& arguments);

}  // namespace tarvik::cli

#include "cli/inventory_command.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>

#include "analysis/display_text.h"
#include "analysis/failure.h"
#include "analysis/number_text.h"
#include "base/parallel/usable_cpus.h"
#include "cli/analyze_command.h"
#include "cli/console.h"
#include "cli/headless_session.h"
#include "cli/inventory_output.h"
#include "cli/inventory_walk.h"
#include "cli/worker_processes.h"
#include "import/catalog/folder_snapshot.h"
#include "import/catalog/formats.h"
#include "import/catalog/sources_opened_once.h"

namespace tarvik::cli {
namespace {

using catalog::EntryKind;

// How far a reader trusts that an item is data before GDAL has opened it.
enum class Claim {
    ByName,     // its name is a format's: a file that cannot be read is an error
    ByContent,  // a driver claims its bytes: GDAL may guess wrong, so a file
                // that cannot be read is not data at all
};

// One dataset, imported as the window imports it; nothing for a file that
// turns out to be no data.
std::optional<InventoryRow> ReadDataset(const QString& catalogPath, Claim claim) {
    InventoryRow row;
    row.path = DisplayText(catalogPath);
    catalog::Details details;
    try {
        details = catalog::ReadDetails(catalogPath);
    } catch (const Failure& failure) {
        if (claim == Claim::ByContent) return std::nullopt;
        row.message = OneLine(failure.description());
        return row;
    }
    row.kind = details.kind;
    row.format = details.format;
    row.geometryType = details.noGeometry ? kNoGeometry.toString() : details.geometryType;
    row.features = details.featureCount;
    if (details.noGeometry) {
        row.coordinateSystem = details.coordinateSystem;
        row.code = details.coordinateSystemCode;
        return row;
    }
    HeadlessSession session;
    // A container of several systems is listed in its first layer's.
    session.setReprojects(true);
    if (const std::optional<Stop> stop = session.takeDataset(catalogPath, true)) {
        // Only the path and why: what the details said may be of a file
        // that no driver could read.
        InventoryRow failed;
        failed.path = row.path;
        failed.message = OneLine(stop->message);
        return failed;
    }
    if (const std::optional<catalog::DatasetExtent>& read = session.lastRead()) {
        row.extent = read->extent;
        row.ranges = read->ranges;
    }
    if (const std::optional<CoordinateSystem>& system = session.system().system) {
        row.coordinateSystem = system->name;
        row.code = system->authority;
    }
    if (const std::optional<QString> finest = FinestAccuracyOfBoxes(session))
        row.finestAccuracy = TextToNumber(*finest);
    // Only the header's own extent, which edits may have left behind the data.
    if (details.extentAsStored && details.extent && row.extent) {
        row.storedExtent = details.extent;
        row.storedExtentStale =
            StoredExtentIsStale(*details.extent, *row.extent, row.finestAccuracy);
    }
    return row;
}

void ReadContainer(const QString& catalogPath, std::vector<InventoryRow>& rows) {
    for (const catalog::Entry& entry : catalog::ListContainer(catalogPath)) {
        if (entry.kind == EntryKind::FeatureDataset) {
            ReadContainer(entry.catalogPath, rows);
        } else if (entry.kind == EntryKind::Layer || entry.kind == EntryKind::Raster) {
            if (auto row = ReadDataset(entry.catalogPath, Claim::ByName)) rows.push_back(*row);
        }
    }
}

}  // namespace

std::vector<InventoryRow> InventoryRowsOf(const WalkItem& item) {
    std::vector<InventoryRow> rows;
    const auto failed = [&](const QString& message) {
        InventoryRow row;
        row.path = DisplayText(item.catalogPath);
        row.message = OneLine(message);
        rows.push_back(row);
    };
    if (!item.failure.isEmpty()) {
        failed(item.failure);
        return rows;
    }
    try {
        if (item.kind == EntryKind::Container) {
            ReadContainer(item.catalogPath, rows);
            return rows;
        }
        // A name that only data have makes a broken dataset of a file that no
        // driver claims; other names are data only when a driver claims them.
        const bool dataName = item.kind != EntryKind::File &&
                              catalog::NameIsOnlyData(QFileInfo(item.catalogPath).fileName());
        if (!dataName && catalog::Identify(item.catalogPath).kind != catalog::PickKind::Dataset)
            return rows;
        const Claim claim = item.kind == EntryKind::File ? Claim::ByContent : Claim::ByName;
        if (auto row = ReadDataset(item.catalogPath, claim)) rows.push_back(*row);
    } catch (const Failure& failure) {
        failed(failure.description());
    } catch (const std::exception& error) {
        failed(QString::fromLocal8Bit(error.what()));
    }
    return rows;
}

namespace {

// Writes each row as soon as it and every row before it are read, complains
// of each one that could not be read, and shows the progress on a terminal,
// taking it away before anything else is written there.
class RowsOut {
  public:
    RowsOut(InventoryFormat format, std::size_t items, bool quiet)
        : terminal_(!quiet && ErrorIsTerminal()),
          text_(format == InventoryFormat::Json),
          items_(items) {
        WriteOut(text_.start());
    }

    void write(const std::vector<InventoryRow>& rows) {
        if (rows.empty()) return;
        clearProgress();
        WriteOut(text_.rows(rows));
        for (const InventoryRow& row : rows) {
            if (!row.read()) {
                Complain(row.message);
                status_ = kCannotRun;
            } else if (row.extent && !row.finestAccuracy && status_ == kFits) {
                status_ = kDoesNotFit;
            }
        }
    }

    void progress(std::size_t delivered) {
        // A line a tenth of a second at most, however fast the items come.
        const auto now = std::chrono::steady_clock::now();
        if (!terminal_ || now - shown_ < std::chrono::milliseconds(100)) return;
        shown_ = now;
        ShowProgress(
            QStringLiteral("tarvik: inventory: %1 of %2 items read").arg(delivered).arg(items_));
        progressShown_ = true;
    }

    ExitStatus end() {
        clearProgress();
        WriteOut(text_.end());
        return status_;
    }

  private:
    void clearProgress() {
        if (progressShown_) ShowProgress(QString());
        progressShown_ = false;
    }

    const bool terminal_;  // where progress is shown
    InventoryText text_;
    const std::size_t items_;
    std::chrono::steady_clock::time_point shown_ =
        std::chrono::steady_clock::now() - std::chrono::seconds(1);
    bool progressShown_ = false;
    ExitStatus status_ = kFits;
};

// Reads every item on all cores; each item's lines stay in the walk's order.
void ReadItems(const std::vector<WalkItem>& items, RowsOut& out) {
    RunInProcesses(
        items.size(), UsableCpus(),
        [&](std::size_t index) {
            // The listing, the details and the Import of the item's datasets
            // share one open of each file.
            const catalog::SourcesOpenedOnce once;
            return EncodeRows(InventoryRowsOf(items[index]));
        },
        [&](std::size_t index, std::optional<QByteArray> result) {
            if (result) {
                out.write(DecodeRows(*result));
                return;
            }
            InventoryRow row;
            row.path = DisplayText(items[index].catalogPath);
            row.message =
                QStringLiteral("%1: reading it ended the process that read it").arg(row.path);
            out.write({row});
        },
        [&](std::size_t delivered) { out.progress(delivered); });
}

}  // namespace

ExitStatus RunInventory(const InventoryOptions& options) {
    std::vector<WalkItem> items;
    const QString folder = CatalogPathOf(options.folder);
    try {
        items = WalkFolder(folder);
    } catch (const Failure& failure) {
        Complain(failure.description());
        return kCannotRun;
    }
    // Each folder as the walk found it: the readers, forked from here, then
    // list it once each however many files it holds.
    catalog::KeepFolderSnapshotsForTheRun();
    RowsOut out(options.format, items.size(), options.quiet);
    ReadItems(items, out);
    return out.end();
}

}  // namespace tarvik::cli

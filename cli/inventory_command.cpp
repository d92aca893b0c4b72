#include "cli/inventory_command.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "analysis/display_text.h"
#include "analysis/failure.h"
#include "cli/analyze_command.h"
#include "cli/console.h"
#include "cli/headless_session.h"
#include "cli/inventory_output.h"
#include "cli/inventory_walk.h"
#include "cli/worker_processes.h"
#include "import/catalog/folder_snapshot.h"

namespace tarvik::cli {
namespace {

using catalog::EntryKind;

// One dataset, imported as the window imports it.
InventoryRow ReadDataset(const QString& catalogPath) {
    InventoryRow row;
    row.path = DisplayText(catalogPath);
    try {
        const catalog::Details details = catalog::ReadDetails(catalogPath);
        row.kind = details.kind;
        row.features = details.featureCount;
    } catch (const Failure& failure) {
        row.message = OneLine(failure.description());
        return row;
    }
    HeadlessSession session;
    // A container of several systems is listed in its first layer's.
    session.setReprojects(true);
    if (const std::optional<Stop> stop = session.takeDataset(catalogPath, true)) {
        row.message = OneLine(stop->message);
        return row;
    }
    const HeadlessControls& controls = session.controls();
    row.extent = {controls.text(Control::txtMinX), controls.text(Control::txtMinY),
                  controls.text(Control::txtMaxX), controls.text(Control::txtMaxY)};
    if (const std::optional<CoordinateSystem>& system = session.system().system) {
        row.coordinateSystem = system->name;
        row.code = system->authority;
    }
    row.finestAccuracy = FinestAccuracyOfBoxes(session);
    return row;
}

void ReadContainer(const QString& catalogPath, std::vector<InventoryRow>& rows) {
    for (const catalog::Entry& entry : catalog::ListContainer(catalogPath)) {
        if (entry.kind == EntryKind::FeatureDataset) {
            ReadContainer(entry.catalogPath, rows);
        } else if ((entry.kind == EntryKind::Layer && entry.type != catalog::ItemType::Table) ||
                   entry.kind == EntryKind::Raster) {
            rows.push_back(ReadDataset(entry.catalogPath));
        }
    }
}

std::vector<InventoryRow> ReadItem(const WalkItem& item) {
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
        switch (item.kind) {
            case EntryKind::Container:
                ReadContainer(item.catalogPath, rows);
                break;
            case EntryKind::File:
                // What it is shows only when GDAL opens it; not data: no line.
                if (catalog::Identify(item.catalogPath).kind != catalog::PickKind::Dataset) break;
                [[fallthrough]];
            default:
                rows.push_back(ReadDataset(item.catalogPath));
                break;
        }
    } catch (const Failure& failure) {
        failed(failure.description());
    } catch (const std::exception& error) {
        failed(QString::fromLocal8Bit(error.what()));
    }
    return rows;
}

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
            } else if (!row.finestAccuracy && status_ == kFits) {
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
        items.size(), std::max(1u, std::thread::hardware_concurrency()),
        [&](std::size_t index) { return EncodeRows(ReadItem(items[index])); },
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

/*
 * Lists a folder tree depth first into one flat list. WalkFolder makes one Walker, whose walk()
 * calls itself for each subfolder, so that the items and the set of visited folders are shared by
 * the whole tree.
 */
#include "cli/inventory_walk.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "analysis/failure.h"
#include "base/file_name_bytes.h"

namespace tarvik::cli {
namespace {

using catalog::EntryKind;
using FolderIdentity = std::pair<dev_t, ino_t>;

class Walker {
  public:
    std::vector<WalkItem> items;

    void walk(const QString& folder, bool top) {
        struct stat status {};
        // stat follows links, so a link and its target give the same device and inode, and a link
        // back to a parent folder ends here instead of looping. When stat itself fails, the folder
        // still goes on to ListFolder.
        if (::stat(EncodeFileName(folder).constData(), &status) == 0 &&
            !visited_.insert({status.st_dev, status.st_ino}).second) {
            return;
        }
        std::vector<catalog::Entry> entries;
        try {
            entries = catalog::ListFolder(folder);
        } catch (const Failure& failure) {
            if (top) throw;
            items.push_back({folder, EntryKind::Folder, failure.description()});
            return;
        }
        for (const catalog::Entry& entry : entries) {
            switch (entry.kind) {
                case EntryKind::Folder:
                    walk(entry.catalogPath, false);
                    break;
                case EntryKind::LayerFile:
                    // Points at data and holds none: Import refuses it.
                    break;
                default:
                    items.push_back({entry.catalogPath, entry.kind, QString()});
                    break;
            }
        }
    }

  private:
    std::set<FolderIdentity> visited_;
};

}  // namespace

std::vector<WalkItem> WalkFolder(const QString& folder) {
    Walker walker;
    walker.walk(folder, true);
    return std::move(walker.items);
}

}  // namespace tarvik::cli

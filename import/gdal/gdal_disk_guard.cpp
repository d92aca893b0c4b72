/*
 * Puts a wrapper around GDAL's handler of plain disk paths. An open passes the special-file check,
 * then a count by suffix, then goes on to GDAL's own handler; the other overrides forward their
 * arguments unchanged. The counts are thread-local, so they need no lock. None of this takes
 * effect until GuardDiskOpens has installed the wrapper.
 */
#include <cpl_vsi_virtual.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "import/gdal/gdal_guards.h"
#include "import/gdal/special_file.h"

namespace tarvik::catalog {
namespace {

// The files opened on this thread, by the suffix of their names.
thread_local std::map<std::string, std::size_t, std::less<>> opensBySuffix;

void CountOpen(const char* name) {
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    // A dot before the last slash belongs to a folder: /data/v1.2/roads has no suffix and is not
    // counted, while /data/roads.shp.xml counts under .xml alone.
    if (dot == nullptr || (slash != nullptr && dot < slash)) return;
    ++opensBySuffix[std::string(dot)];
}

// GDAL's handler of plain paths, refusing to open what is not a file or a
// folder; all else goes to GDAL's own. Handles are GDAL's own too, so
// reads cost nothing more.
class GuardedDisk final : public VSIFilesystemHandler {
  public:
    // Takes over GDAL's handler, which GDAL's file manager forgets once
    // replaced, and frees it when the manager frees the guard.
    explicit GuardedDisk(VSIFilesystemHandler* disk) : owned_(disk), disk_(*disk) {}

    // The refusal is raised even when setError is false, so a quiet probe still leaves its reason
    // behind.
    VSIVirtualHandle* Open(const char* name, const char* access, bool setError,
                           CSLConstList options) override {
        if (const QString reason = SpecialFileReason(QByteArray(name)); !reason.isEmpty()) {
            CPLError(CE_Failure, kGuardRefusal, "%s", reason.toUtf8().constData());
            // Set after CPLError, whose handlers may change errno.
            errno = EACCES;
            return nullptr;
        }
        // Counted before the disk handler tries, so an open that then fails counts as well; a
        // refused one does not.
        CountOpen(name);
        return disk_.Open(name, access, setError, options);
    }

    // Stat does not open the path, so a FIFO can be looked at without blocking. The operations are
    // forwarded one by one because one left out would get the default of VSIFilesystemHandler, not
    // the disk handler's answer.
    int Stat(const char* name, VSIStatBufL* status, int flags) override {
        return disk_.Stat(name, status, flags);
    }
    int Unlink(const char* name) override { return disk_.Unlink(name); }
    int* UnlinkBatch(CSLConstList names) override { return disk_.UnlinkBatch(names); }
    int Mkdir(const char* name, long mode) override { return disk_.Mkdir(name, mode); }
    int Rmdir(const char* name) override { return disk_.Rmdir(name); }
    int RmdirRecursive(const char* name) override { return disk_.RmdirRecursive(name); }
    char** ReadDir(const char* name) override { return disk_.ReadDir(name); }
    char** ReadDirEx(const char* name, int maxFiles) override {
        return disk_.ReadDirEx(name, maxFiles);
    }
    char** SiblingFiles(const char* name) override { return disk_.SiblingFiles(name); }
    int Rename(const char* from, const char* to) override { return disk_.Rename(from, to); }
    int IsCaseSensitive(const char* name) override { return disk_.IsCaseSensitive(name); }
    GIntBig GetDiskFreeSpace(const char* name) override { return disk_.GetDiskFreeSpace(name); }
    int SupportsSparseFiles(const char* name) override { return disk_.SupportsSparseFiles(name); }
    int HasOptimizedReadMultiRange(const char* name) override {
        return disk_.HasOptimizedReadMultiRange(name);
    }
    const char* GetActualURL(const char* name) override { return disk_.GetActualURL(name); }
    const char* GetOptions() override { return disk_.GetOptions(); }
    char* GetSignedURL(const char* name, CSLConstList options) override {
        return disk_.GetSignedURL(name, options);
    }
    bool Sync(const char* source, const char* target, const char* const* options,
              GDALProgressFunc progress, void* progressData, char*** outputs) override {
        return disk_.Sync(source, target, options, progress, progressData, outputs);
    }
    VSIDIR* OpenDir(const char* name, int depth, const char* const* options) override {
        return disk_.OpenDir(name, depth, options);
    }
    char** GetFileMetadata(const char* name, const char* domain, CSLConstList options) override {
        return disk_.GetFileMetadata(name, domain, options);
    }
    bool SetFileMetadata(const char* name, CSLConstList metadata, const char* domain,
                         CSLConstList options) override {
        return disk_.SetFileMetadata(name, metadata, domain, options);
    }
    bool AbortPendingUploads(const char* name) override { return disk_.AbortPendingUploads(name); }
    std::string GetStreamingFilename(const std::string& name) const override {
        return disk_.GetStreamingFilename(name);
    }
    bool IsLocal(const char* name) override { return disk_.IsLocal(name); }
    bool SupportsSequentialWrite(const char* name, bool localTemp) override {
        return disk_.SupportsSequentialWrite(name, localTemp);
    }
    bool SupportsRandomWrite(const char* name, bool localTemp) override {
        return disk_.SupportsRandomWrite(name, localTemp);
    }
    bool SupportsRead(const char* name) override { return disk_.SupportsRead(name); }

  private:
    // disk_ refers to the object owned_ holds, so it stays valid as long as the guard does. The
    // constructor dereferences the pointer, which must not be null.
    std::unique_ptr<VSIFilesystemHandler> owned_;
    VSIFilesystemHandler& disk_;
};

}  // namespace

// The suffix needs its dot and its exact case: "prj" does not find ".prj". Counts are never reset,
// so one piece of work is measured by the difference before and after it, on the thread that does
// the opens.
std::size_t DiskOpensOnThread(const char* suffix) {
    const auto found = opensBySuffix.find(suffix);
    return found == opensBySuffix.end() ? 0 : found->second;
}

// GetHandler runs before InstallHandler, so the guard wraps the handler in place until then. A
// second call would wrap the guard in another and count each open twice.
void GuardDiskOpens() {
    // A plain path reaches the handler of the empty prefix, GDAL's default.
    VSIFileManager::InstallHandler("", new GuardedDisk(VSIFileManager::GetHandler("/")));
}

}  // namespace tarvik::catalog

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <ogr_srs_api.h>
#include <proj.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/file_name_bytes.h"
#include "import/gdal/gdal_guards.h"
#include "import/gdal/special_file.h"

namespace tarvik::catalog {
namespace {

namespace fs = std::filesystem;

// The folders PROJ finds its grids and init files in, as the user's PROJ
// configuration sets them (PROJ_DATA, the user-writable directory, PROJ's
// own), with links resolved.
const std::vector<fs::path>& GridFolders() {
    static const std::vector<fs::path> folders = [] {
        std::vector<fs::path> found;
        auto add = [&found](const char* folder) {
            std::error_code error;
            if (folder == nullptr || *folder == '\0') return;
            fs::path path = fs::absolute(folder, error);
            if (!error) path = fs::weakly_canonical(path, error);
            // An empty path would hold every file.
            if (error || path.empty()) return;
            if (std::find(found.begin(), found.end(), path) == found.end())
                found.push_back(std::move(path));
        };
        // A PROJ_DATA of several folders is one entry of PROJ's list.
        const CPLStringList paths(OSRGetPROJSearchPaths());
        for (int i = 0; i < paths.size(); ++i) {
            const CPLStringList parts(CSLTokenizeString2(paths[i], ":", 0));
            for (int j = 0; j < parts.size(); ++j) add(parts[j]);
        }
        add(proj_context_get_user_writable_directory(nullptr, false));
        return found;
    }();
    return folders;
}

bool InGridFolder(const char* name) {
    std::error_code error;
    fs::path file = fs::absolute(name, error);
    if (!error) file = fs::weakly_canonical(file, error);
    if (error) return false;
    return std::any_of(GridFolders().begin(), GridFolders().end(), [&file](const fs::path& folder) {
        return std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first ==
               folder.end();
    });
}

QString FolderList() {
    QStringList folders;
    for (const fs::path& folder : GridFolders())
        folders << DecodeFileName(QByteArray::fromStdString(folder.native()));
    return folders.join(QStringLiteral(", "));
}

QString OutsideReason(const char* name) {
    if (InGridFolder(name)) return {};
    return QStringLiteral("%1 is not in PROJ's grid folders (%2)")
        .arg(DecodeFileName(QByteArray(name)), FolderList());
}

// Why PROJ may not open `name`, or empty. A name that names nothing is no
// refusal: PROJ tries every folder of its list, and an optional grid
// (+nadgrids=@x) may be missing.
QString Refusal(const char* name) {
    struct stat status {};
    if (::stat(name, &status) != 0) return {};
    if (QString reason = SpecialFileReason(QByteArray(name)); !reason.isEmpty()) return reason;
    return OutsideReason(name);
}

// GDAL reads a coordinate system under error handlers of its own at times,
// so a refusal is kept for the thread as well as raised.
thread_local unsigned refusalCount = 0;
thread_local QString lastRefusal;

void Refuse(const QString& reason) {
    lastRefusal =
        QStringLiteral("the coordinate system names a file that PROJ may not open: %1").arg(reason);
    ++refusalCount;
    CPLError(CE_Failure, kGuardRefusal, "%s", lastRefusal.toUtf8().constData());
    errno = EACCES;
}

FILE* Stream(PROJ_FILE_HANDLE* handle) { return reinterpret_cast<FILE*>(handle); }

PROJ_FILE_HANDLE* Open(PJ_CONTEXT*, const char* name, PROJ_OPEN_ACCESS access, void*) {
    QString reason = Refusal(name);
    // A file written, even one that is not there yet, is PROJ's own.
    if (reason.isEmpty() && access != PROJ_OPEN_ACCESS_READ_ONLY) reason = OutsideReason(name);
    if (!reason.isEmpty()) {
        Refuse(reason);
        return nullptr;
    }
    int flags = O_RDONLY;
    const char* mode = "rb";
    if (access == PROJ_OPEN_ACCESS_READ_UPDATE) {
        flags = O_RDWR;
        mode = "r+b";
    } else if (access == PROJ_OPEN_ACCESS_CREATE) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
        mode = "w+b";
    }
    // Not blocking, and checked on the descriptor, in case a FIFO took the
    // file's place since the look above.
    const int descriptor = ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        Refuse(QStringLiteral("%1 is not a regular file in PROJ's grid folders")
                   .arg(DecodeFileName(QByteArray(name))));
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    FILE* stream = ::fdopen(descriptor, mode);
    if (stream == nullptr) ::close(descriptor);
    return reinterpret_cast<PROJ_FILE_HANDLE*>(stream);
}

size_t Read(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void* buffer, size_t size, void*) {
    return std::fread(buffer, 1, size, Stream(handle));
}

size_t Write(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, const void* buffer, size_t size, void*) {
    return std::fwrite(buffer, 1, size, Stream(handle));
}

int Seek(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, long long offset, int whence, void*) {
    return ::fseeko(Stream(handle), static_cast<off_t>(offset), whence) == 0;
}

unsigned long long Tell(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void*) {
    return static_cast<unsigned long long>(::ftello(Stream(handle)));
}

void Close(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void*) { std::fclose(Stream(handle)); }

int Exists(PJ_CONTEXT*, const char* name, void*) {
    struct stat status {};
    return ::stat(name, &status) == 0;
}

// PROJ makes, removes and renames files only in its user-writable
// directory, for the cache of a network it never has here.
int MakeFolder(PJ_CONTEXT*, const char* name, void*) {
    if (!InGridFolder(name)) return false;
    return ::mkdir(name, 0755) == 0 || errno == EEXIST;
}

int Remove(PJ_CONTEXT*, const char* name, void*) {
    return InGridFolder(name) && ::unlink(name) == 0;
}

int Rename(PJ_CONTEXT*, const char* from, const char* to, void*) {
    return InGridFolder(from) && InGridFolder(to) && std::rename(from, to) == 0;
}

constexpr PROJ_FILE_API kGuardedFiles = {1,      &Open,   &Read,       &Write,  &Seek,  &Tell,
                                         &Close, &Exists, &MakeFolder, &Remove, &Rename};

}  // namespace

unsigned ProjFileRefusalCount() { return refusalCount; }

QString LastProjFileRefusal() { return lastRefusal; }

void GuardProjContext(PJ_CONTEXT* context) {
    // Known before the context opens a file: GDAL may have PROJ read one
    // while it holds the lock that asking it for the folders takes.
    (void)GridFolders();
    proj_context_set_fileapi(context, &kGuardedFiles, nullptr);
}

void GuardProjFiles() {
    // The default context, which PROJ itself uses when handed none; every
    // other one is guarded as it is made (proj_context_guard.cpp).
    GuardProjContext(nullptr);
}

}  // namespace tarvik::catalog

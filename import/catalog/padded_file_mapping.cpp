/*
 * Maps a file so that a reader may run past its end into zeros. The constructor reserves an
 * anonymous region large enough for file and padding, then lays the file over its start. A reader
 * going forward calls release() to give back the pages behind it, and the destructor unmaps the
 * whole region.
 */
#include "import/catalog/padded_file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvik {

namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

PaddedFileMapping::PaddedFileMapping(const std::string& path, std::size_t padding) {
    // Closed when the constructor ends; the mapping keeps its own hold on the file.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error_ = SystemError("Cannot open the file");
        return;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        error_ = SystemError("Cannot read the file's size");
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        error_ = "Not a regular file";
        return;
    }
    fileSize_ = static_cast<std::size_t>(status.st_size);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Whole pages for the file, then at least `padding` bytes past its end.
    regionSize_ = (fileSize_ + padding + page - 1) / page * page;
    // With 4096-byte pages, a file of 8190 bytes and 64 of padding need 8254 bytes, so three
    // pages, 12288 bytes, are reserved.
    void* region =
        ::mmap(nullptr, regionSize_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) {
        error_ = SystemError("Cannot reserve memory for the file");
        return;
    }
    if (fileSize_ > 0) {
        // The tail of the file's last page reads as zeros, as does the rest
        // of the anonymous region behind it.
        void* mapped = ::mmap(region, fileSize_, PROT_READ, MAP_PRIVATE | MAP_FIXED, file.get(), 0);
        if (mapped == MAP_FAILED) {
            error_ = SystemError("Cannot map the file");
            ::munmap(region, regionSize_);
            return;
        }
        ::madvise(region, fileSize_, MADV_SEQUENTIAL);
    }
    // Set last, so isOpen() is true only once every step has succeeded.
    region_ = region;
}

void PaddedFileMapping::release(std::size_t offset) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounded down to a whole page: offset 10000 with 4096-byte pages releases up to 8192, and the
    // page being read stays.
    const std::size_t end = std::min(offset, fileSize_) / page * page;
    if (region_ == nullptr || end <= released_) return;
    // Unmodified pages of a private file mapping are dropped, not lost.
    ::madvise(static_cast<char*>(region_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

PaddedFileMapping::~PaddedFileMapping() {
    if (region_ != nullptr) ::munmap(region_, regionSize_);
}

}  // namespace tarvik

#pragma once

#include <cstddef>
#include <string>

namespace tarvik {

// A read-only view of a whole file followed by `padding` readable zero bytes,
// without copying it: the file is mapped over the start of an anonymous
// mapping, so memory is the page cache whatever the file's size. A file that
// shrinks while mapped raises SIGBUS on access, as with any mapping.
class PaddedFileMapping {
  public:
    // Empty on failure; error() then says why.
    PaddedFileMapping(const std::string& path, std::size_t padding);
    ~PaddedFileMapping();
    PaddedFileMapping(const PaddedFileMapping&) = delete;
    PaddedFileMapping& operator=(const PaddedFileMapping&) = delete;

    bool isOpen() const { return region_ != nullptr; }
    const char* data() const { return static_cast<const char*>(region_); }
    std::size_t size() const { return fileSize_; }
    const std::string& error() const { return error_; }

    // Lets the pages before `offset` leave this process's resident set; they
    // read the same if touched again (from the page cache or the disk).
    void release(std::size_t offset);

  private:
    void* region_ = nullptr;
    std::size_t released_ = 0;
    std::size_t regionSize_ = 0;
    std::size_t fileSize_ = 0;
    std::string error_;
};

}  // namespace tarvik

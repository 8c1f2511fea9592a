// One file of the boot folder held open while devices fetch it. The image
// keeps the file's descriptor and reads each block with pread: a file cut
// short in place then yields zeros past its new end instead of a fault in a
// mapping, and a file replaced by rename goes on serving the contents it had
// when it was opened.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "boot_request.h"
#include "image_key.h"

class CImageFile {
public:
    CImageFile() = default;
    virtual ~CImageFile();
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;

    // Opens the file the request names in `boot_folder`, read-write (see
    // open_boot_file); true when it is a regular file of 1 byte to 4 GiB - 1.
    // Only on a new image. When something stands at the name but is refused,
    // `refusal` (if given) says why.
    bool Open(const BootRequest& request, const std::string& boot_folder = kBootFolder, const char** refusal = nullptr);
    // Whether this open image is the file the request names.
    bool Matches(const BootRequest& request) const;
    bool Matches(const ImageKey& key) const { return fd_ >= 0 && key == key_; }

    int AddRef();
    // Destroys the image when the count reaches 0; returns the new count.
    int Release();

    // Restarts the idle countdown at 4.
    void Touch();
    // True when the countdown is already 0, else counts it down by one.
    bool Tick();

    // Fills `out` with the file's bytes from `offset` on; bytes at or past
    // the image's size, or past the file's end now, read as zero. False
    // (and `out` all zero) when the file could not be read.
    bool ReadAt(uint32_t offset, std::span<uint8_t> out) const;
    uint32_t GetSize() const { return size_; }
    const std::string& Path() const { return path_; }

private:
    void Close();

    // Set by Open, unchanged afterwards and read without the lock.
    int fd_ = -1;
    uint32_t size_ = 0;
    std::string path_;
    ImageKey key_;

    mutable std::mutex lock_;  // the count and the countdown
    int idle_countdown_ = -1;
    int references_ = 1;
};

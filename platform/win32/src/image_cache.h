// The image class's kept pictures, the same on Linux and on Windows: decoded pictures, and the
// files that were refused, each by the path as given and the version of the file it came from.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "image_picture.h"

namespace w32 {

using Picture = std::shared_ptr<const CImagePicture>;

// What tells one version of a file from another: a rewrite changes the size or a time, a
// replacement the file's number. The change time is kept too, so that a file made unreadable is
// seen. Times are nanoseconds since 1970.
struct FileIdentity {
    uint64_t volume = 0, file = 0, size = 0;
    int64_t mtime_ns = 0, ctime_ns = 0;
    bool operator==(const FileIdentity& o) const {
        return volume == o.volume && file == o.file && size == o.size && mtime_ns == o.mtime_ns &&
               ctime_ns == o.ctime_ns;
    }
};

// The identity of the file at a path in the platform's own spelling (UTF-8 on Linux); false when
// it cannot be read. One system call on Linux.
bool file_identity(const std::string& native_path, FileIdentity& id);

// A file written within the last moments may be written again within the file system's time
// granularity without its size or times changing; such a version is not kept.
bool settled(const FileIdentity& id);

class PictureCache {
public:
    static constexpr size_t kMaxEntries = 64;
    static constexpr int64_t kMaxPixels = int64_t(8) << 20;  // 32 MiB of 32-bit pixels

    struct Found {
        bool hit = false;         // the file is still the version kept
        bool gone = false;        // an entry was there, and its file cannot be read now
        Picture picture;          // on a hit: the picture, or null for a refused file
        HRESULT failure = S_OK;   // on a hit of a refused file: its answer
        std::string native_path;  // the entry's path, so that a miss converts nothing
    };

    // The entry for `ansi_path`, checked against the file with one identity read.
    Found find(const std::string& ansi_path);
    // Keeps a decoded picture, or a refused file's answer (picture null), for that version.
    void keep(const std::string& ansi_path, const std::string& native_path, const FileIdentity& id,
              const Picture& picture, HRESULT failure);
    void erase(const std::string& ansi_path);

private:
    struct Entry {
        std::string ansi_path, native_path;
        FileIdentity id;
        Picture picture;
        HRESULT failure;
    };
    void drop(std::list<Entry>::iterator e);

    std::mutex m_mutex;
    std::list<Entry> m_lru;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    int64_t m_pixels = 0;
};

// The process's one cache, never destroyed: images may outlive statics.
PictureCache& picture_cache();

}  // namespace w32

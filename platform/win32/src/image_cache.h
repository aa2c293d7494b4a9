// The image class's kept pictures, the same on Linux and on Windows: decoded pictures, and the
// files that were refused, each by the path as given and the version of the file it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Notice of changes from the system (inotify on Linux, directory change notifications on
// Windows). Called under the cache's lock.
struct FileWatch {
    int wd;
    // For a folder on the path, the entry that leads on; empty for the file itself (Linux) or, in
    // a notice, for every entry of the folder. Upper case on Windows, whose names are case-blind.
    std::string child;
};
// Watches the file and every folder on its path; false, with nothing watched, where it cannot (a
// relative path or one through a link, a network drive, no watch left).
bool watch_file(const std::string& native_path, std::vector<FileWatch>& watches);
void unwatch_file(const std::vector<FileWatch>& watches);
// The notices since the last call, read at most every 0.1 ms; false when notices may have been
// lost (the queue overflowed, the process forked), so that nothing kept is trusted any more.
bool take_changes(std::vector<FileWatch>& changed);
// Whether the watch still stands (the kernel drops the watch of a removed file).
bool watch_alive(int wd);
// Waits, a second at most, until what the watches let go of is freed (on Windows a folder's
// watch is freed by the thread that serves them, once its last read has come back).
void settle_watches();
#ifdef _WIN32
// The folders watched, each held open once however many kept pictures lie under it.
size_t watched_folders();
// A path in the ANSI code page as Windows' own wide path; false when it does not convert.
bool wide_path(const char* ansi, std::wstring& path);
#endif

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

    // The entry for `ansi_path`, checked against the file: with no system call while the system
    // has sent no notice about it, with one identity read otherwise. On Linux a change made 0.1 ms
    // before a load is always seen; on Windows, one whose notice has reached the watcher's thread
    // (microseconds after the change).
    Found find(std::string_view ansi_path);
    // Keeps a decoded picture, or a refused file's answer (picture null), for that version.
    void keep(const std::string& ansi_path, const std::string& native_path, const FileIdentity& id,
              const Picture& picture, HRESULT failure);
    void erase(std::string_view ansi_path);
    // Lets every entry and its watches go (the component's last port has closed).
    void clear();

    // A load's answer from what `find` found: true, with the kept picture (or null) in `out` and
    // the load's result in `hr`, when the cache decides the load; false when the file is to be
    // decoded.
    static bool answers(Found& found, Picture& out, HRESULT& hr);
    // Keeps what decoding the file answered, by the identity read before it, once the file has
    // settled; else, or when an allocation failed (which says nothing about the file), keeps
    // nothing for it.
    void keep_decoded(const std::string& ansi_path, const std::string& native_path, const FileIdentity& id,
                      bool known, const Picture& picture, HRESULT hr);

private:
    struct Entry {
        std::string ansi_path, native_path;
        FileIdentity id;
        Picture picture;
        HRESULT failure;
        std::vector<FileWatch> watches;
        bool trusted = false;  // watched, and no notice since its identity was last read
    };
    void drop(std::list<Entry>::iterator e);
    void TakeChanges();

    std::mutex m_mutex;
    std::list<Entry> m_lru;
    // Looked up by the caller's own characters: a load that hits copies no path.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::list<Entry>::iterator, PathHash, std::equal_to<>> m_index;
    int64_t m_pixels = 0;
};

// The process's one cache, never destroyed: images may outlive statics.
PictureCache& picture_cache();

}  // namespace w32

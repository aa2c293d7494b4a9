// Notice of changes to kept picture files from the system (directory change notifications), so
// that a kept picture is used without a system call per load. Every folder on the file's path is
// watched, one overlapped directory handle per folder however many pictures lie under it, for
// changes to the entry that leads on: a rewrite, a change of attributes, a rename or removal of
// the file, or a replacement of any folder or of the file by name marks what was kept there for
// a check. One thread serves every watch: it waits on a completion port, queues what changed,
// arms the watch again and raises one flag; a load reads that flag and makes no system call
// while it is down.
//
// The order that makes a notice count: the thread queues a folder's changes and raises the flag
// (release) before it waits again, and the cache takes the queue (acquire) before it trusts an
// entry, so a load that starts after the thread has received a notice sees it. A notice reaches
// the thread some tenths of a millisecond after the change under Wine; one that overflowed a
// folder's notice buffer marks everything under that folder.
//
// A watch holds its folder open (sharing read, write and delete), which on Windows keeps the
// folders above it from being renamed or deleted: the watch of a folder goes with the last kept
// picture under it, and all go when the cache is emptied. The thread holds a reference on its
// module while it runs, so the module is never unloaded under it; it ends, dropping the
// reference, when the last watch has gone.
// Called under the picture cache's lock (settle_watches and watched_folders excepted); the thread
// takes the watcher's own lock alone.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "image_cache.h"

namespace w32 {

namespace {

constexpr DWORD kEvents = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION |
                          FILE_NOTIFY_CHANGE_SECURITY;
constexpr DWORD kBufferBytes = 16 * 1024;
constexpr ULONG_PTR kReadKey = 0, kArmKey = 1;  // a folder's read came back; a folder to arm

struct Folder {
    OVERLAPPED ov{};
    HANDLE dir = INVALID_HANDLE_VALUE;
    std::wstring key;  // the folder's path, upper case
    int wd = 0;
    int refs = 0;
    bool asked = true;                              // the thread is yet to arm it
    bool reading = false;                           // a read is out: its completion will come back
    std::unordered_map<std::string, int> children;  // the entries kept pictures lead through
    bool dead = false;  // could not be armed again: entries under it are never trusted
    alignas(DWORD) BYTE buffer[kBufferBytes];
};

// A name as the cache compares it: upper case (the file system's names are case-blind), UTF-8.
std::string folded(std::wstring name) {
    if (!name.empty()) CharUpperBuffW(name.data(), DWORD(name.size()));
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, name.data(), int(name.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, name.data(), int(name.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// A notice may name an entry by its short (8.3) name, which says nothing about the long name a
// kept path uses: such a name stands for every entry of its folder.
bool may_be_short_name(const std::wstring& name) {
    return name.size() <= 12 && name.find(L'~') != std::wstring::npos;
}

bool arm(Folder& f) {
    return ReadDirectoryChangesW(f.dir, f.buffer, kBufferBytes, FALSE, kEvents, nullptr, &f.ov, nullptr) != 0;
}

DWORD WINAPI serve(void* param);

struct Watcher {
    std::mutex m;
    HANDLE port = nullptr;  // with the thread that serves it; null when neither runs
    std::unordered_map<std::wstring, Folder*> folders;
    std::unordered_map<int, Folder*> by_wd;
    size_t closing = 0;  // folders closed whose last completion has not come back yet
    int next_wd = 1;
    std::atomic<bool> pending{false};
    std::vector<FileWatch> changes;
    bool lost = false;  // more changes than are queued: nothing kept is trusted
    size_t arming = 0;  // folders opened that the thread has not armed yet
    HANDLE arm_done = nullptr;

    // The port and its thread, started with the first watch.
    bool Ready() {
        if (port) return true;
        HMODULE self = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&serve),
                                &self))
            return false;
        HANDLE p = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        HANDLE t = p ? CreateThread(nullptr, 64 * 1024, serve, p, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                     : nullptr;
        if (!t) {
            if (p) CloseHandle(p);
            FreeLibrary(self);
            return false;
        }
        CloseHandle(t);
        port = p;
        return true;
    }

    // A folder's watch, opened here and armed by the thread (asked through the port): a read is
    // answered to the thread that asked for it, and the thread is the one always waiting.
    Folder* Open(const std::wstring& path) {
        std::wstring key = path;
        CharUpperBuffW(key.data(), DWORD(key.size()));
        if (auto it = folders.find(key); it != folders.end()) return it->second->dead ? nullptr : it->second;
        if (!arm_done && !(arm_done = CreateEventW(nullptr, FALSE, FALSE, nullptr))) return nullptr;
        HANDLE dir = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (dir == INVALID_HANDLE_VALUE) return nullptr;
        auto* f = new (std::nothrow) Folder;
        if (!f || !CreateIoCompletionPort(dir, port, kReadKey, 0) ||
            !PostQueuedCompletionStatus(port, 0, kArmKey, &f->ov)) {
            CloseHandle(dir);  // nothing was asked of it
            delete f;
            return nullptr;
        }
        f->dir = dir;
        f->key = std::move(key);
        f->wd = next_wd++;
        folders.emplace(f->key, f);
        by_wd.emplace(f->wd, f);
        ++arming;
        return f;
    }

    // Waits, without the lock, for the thread to have armed every folder asked of it; false when
    // it does not answer in time (the thread cannot run: the process is ending).
    bool Armed(std::unique_lock<std::mutex>& lock) {
        if (arming == 0) return true;
        ResetEvent(arm_done);
        lock.unlock();
        const bool answered = WaitForSingleObject(arm_done, 2000) == WAIT_OBJECT_0;
        lock.lock();
        return answered || arming == 0;
    }

    void Release(const FileWatch& watch) {
        auto it = by_wd.find(watch.wd);
        if (it == by_wd.end()) return;
        Folder* f = it->second;
        if (auto c = f->children.find(watch.child); c != f->children.end() && --c->second == 0)
            f->children.erase(c);
        if (--f->refs > 0) return;
        by_wd.erase(it);
        folders.erase(f->key);
        // The read out ends with the handle; its completion (or, for a folder not armed yet, the
        // thread's turn to arm it) frees the folder.
        if (f->reading) CancelIoEx(f->dir, &f->ov);
        CloseHandle(f->dir);
        f->dir = INVALID_HANDLE_VALUE;
        if (f->reading || f->asked)
            ++closing;
        else
            delete f;
    }
};

Watcher& watcher() {
    static Watcher* const w = new Watcher;  // never destroyed: images may outlive statics
    return *w;
}

// Changes queued for the cache before it looks again; past that, it trusts nothing it keeps.
constexpr size_t kMaxQueued = 4096;

void queue(Watcher& w, int wd, std::string child) {
    if (w.lost) return;
    if (w.changes.size() >= kMaxQueued) {
        w.lost = true;
        w.changes.clear();
        return;
    }
    w.changes.push_back(FileWatch{wd, std::move(child)});
}

// What one completion reports, queued for the cache: each entry a kept picture leads through, or
// the whole folder where the buffer overflowed or the read failed. Other entries' changes (a
// busy folder on the way) are dropped here.
void queue_changes(Watcher& w, Folder& f, bool ok, DWORD bytes) {
    if (!ok || bytes == 0 || bytes > kBufferBytes) {
        queue(w, f.wd, "");
        return;
    }
    for (DWORD at = 0;;) {
        if (bytes - at < offsetof(FILE_NOTIFY_INFORMATION, FileName)) break;
        FILE_NOTIFY_INFORMATION info;
        std::memcpy(&info, f.buffer + at, offsetof(FILE_NOTIFY_INFORMATION, FileName));
        const DWORD name_at = at + DWORD(offsetof(FILE_NOTIFY_INFORMATION, FileName));
        if (info.FileNameLength > bytes - name_at) {
            queue(w, f.wd, "");  // a record cut short: trust nothing here
            break;
        }
        std::wstring name(info.FileNameLength / sizeof(WCHAR), L'\0');
        std::memcpy(name.data(), f.buffer + name_at, name.size() * sizeof(WCHAR));
        if (may_be_short_name(name) || name.empty()) {
            queue(w, f.wd, "");
        } else if (std::string child = folded(name); f.children.count(child)) {
            queue(w, f.wd, std::move(child));
        }
        if (info.NextEntryOffset == 0 || info.NextEntryOffset > bytes - at) break;
        at += info.NextEntryOffset;
    }
}

DWORD WINAPI serve(void* param) {
    HANDLE port = param;
    Watcher& w = watcher();
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&serve), &self);
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* ov = nullptr;
        const bool ok = GetQueuedCompletionStatus(port, &bytes, &key, &ov, INFINITE) != 0;
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (!ov) {
            if (!ok) Sleep(1);  // the port itself failed; it is never closed while this runs
            continue;
        }
        Folder* f = CONTAINING_RECORD(ov, Folder, ov);
        std::lock_guard lock(w.m);
        if (key == kArmKey) {
            if (--w.arming == 0) SetEvent(w.arm_done);
            // A folder let go before it was armed has no read to come back: this is its last.
            f->asked = false;
            if (f->dir != INVALID_HANDLE_VALUE) {
                f->reading = arm(*f);
                f->dead = !f->reading;
                continue;
            }
        }
        f->reading = false;
        if (f->dir == INVALID_HANDLE_VALUE) {
            delete f;
            --w.closing;
            if (w.folders.empty() && w.closing == 0 && w.arming == 0) {
                // The last watch has gone: the next one starts a new port and thread.
                w.port = nullptr;
                break;
            }
            continue;
        }
        queue_changes(w, *f, ok, bytes);
        // A read that failed is not asked again (a folder gone may fail every time), unless it
        // was only cancelled, as a read is when the thread that asked first ends.
        f->reading = (ok || error == ERROR_OPERATION_ABORTED) && arm(*f);
        if (!f->reading) {
            f->dead = true;
            queue(w, f->wd, "");
        }
        w.pending.store(true, std::memory_order_release);
    }
    CloseHandle(port);
    FreeLibraryAndExitThread(self, 0);
    return 0;
}

// An absolute path on a local drive, with no "." or ".." and no doubled separator, whose folder
// the system names the same way once opened (no link, junction or short name on the way).
bool plain_local(const std::wstring& path, size_t& last_sep) {
    if (path.size() < 4 || path[1] != L':' || path[2] != L'\\' || path.back() == L'\\' ||
        path.find(L'/') != std::wstring::npos)
        return false;
    const wchar_t root[4] = {path[0], L':', L'\\', 0};
    const UINT type = GetDriveTypeW(root);
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE && type != DRIVE_RAMDISK) return false;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    if (full != path) return false;
    last_sep = path.rfind(L'\\');
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Whether an open folder is the one its path names, by the path the system gives for it.
bool named_as(HANDLE dir, const std::wstring& path) {
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(dir, final.data(), DWORD(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= final.size()) {
        final.assign(n + 1, L'\0');
        n = GetFinalPathNameByHandleW(dir, final.data(), DWORD(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= final.size()) return false;
    final.resize(n);
    if (final.rfind(L"\\\\?\\", 0) == 0) final.erase(0, 4);
    if (final.size() > 3 && final.back() == L'\\') final.pop_back();
    return CompareStringOrdinal(final.c_str(), int(final.size()), path.c_str(), int(path.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

bool watch_file(const std::string& native_path, std::vector<FileWatch>& watches) {
    watches.clear();
    std::wstring path;
    size_t sep = 0;
    if (!wide_path(native_path.c_str(), path) || !plain_local(path, sep)) return false;
    Watcher& w = watcher();
    std::unique_lock lock(w.m);
    if (!w.Ready()) return false;
    // The file's own folder first, then each one above it, down to the drive's root.
    bool ok = true;
    for (size_t end = sep; ok; end = path.rfind(L'\\', end - 1)) {
        const size_t next = path.find(L'\\', end + 1);
        const std::wstring child = path.substr(end + 1, next == std::wstring::npos ? next : next - end - 1);
        const std::wstring folder = path.substr(0, end == 2 ? 3 : end);
        Folder* f = w.Open(folder);
        ok = f && (end != sep || named_as(f->dir, folder));
        if (f) {
            ++f->refs;
            watches.push_back(FileWatch{f->wd, folded(child)});
            ++f->children[watches.back().child];
        }
        if (end == 2) break;
    }
    ok = w.Armed(lock) && ok;
    for (const FileWatch& watch : watches)
        if (auto it = w.by_wd.find(watch.wd); ok && (it == w.by_wd.end() || !it->second->reading)) ok = false;
    if (!ok) {
        for (const FileWatch& watch : watches) w.Release(watch);
        watches.clear();
    }
    return ok;
}

void unwatch_file(const std::vector<FileWatch>& watches) {
    if (watches.empty()) return;
    Watcher& w = watcher();
    std::lock_guard lock(w.m);
    for (const FileWatch& watch : watches) w.Release(watch);
}

bool take_changes(std::vector<FileWatch>& changed) {
    changed.clear();
    Watcher& w = watcher();
    if (!w.pending.load(std::memory_order_acquire)) return true;
    std::lock_guard lock(w.m);
    w.pending.store(false, std::memory_order_relaxed);
    changed.swap(w.changes);
    const bool complete = !w.lost;
    w.lost = false;
    return complete;
}

bool watch_alive(int wd) {
    Watcher& w = watcher();
    std::lock_guard lock(w.m);
    auto it = w.by_wd.find(wd);
    return it != w.by_wd.end() && !it->second->dead;
}

void settle_watches() {
    Watcher& w = watcher();
    for (int waited = 0; waited < 1000; ++waited) {
        {
            std::lock_guard lock(w.m);
            if (w.closing == 0) return;
        }
        Sleep(1);
    }
}

size_t watched_folders() {
    Watcher& w = watcher();
    std::lock_guard lock(w.m);
    return w.folders.size();
}

}  // namespace w32

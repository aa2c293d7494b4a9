// Notice of changes to kept picture files from the kernel (inotify), so that a kept picture is
// used without a system call per load. The file is watched, and so is every folder on its path
// for the entry leading to it: a rewrite, a change of attributes, a move or removal of the file,
// or a replacement of any folder or of the file by name marks what was kept there for a check.
// Called under the picture cache's lock only.
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <unordered_map>

#include "image_cache.h"

namespace w32 {

namespace {

constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t kFolderEvents =
    IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF;
// A change completed this long before a load is seen by it: the queue is read at most this often.
constexpr int64_t kDrainNs = 100 * 1000;

std::atomic<bool> g_forked{false};

struct Watcher {
    int fd = -1;
    bool failed = false;
    std::unordered_map<int, int> refs;  // watch descriptor -> entries holding it
    int64_t last_drain_ns = 0;

    bool Ready() {
        if (g_forked.exchange(false)) {
            // A child shares the parent's queue: it starts a queue of its own, and forgets what
            // it was told, since the parent may have read its notices.
            if (fd >= 0) ::close(fd);
            fd = -1;
            failed = false;
            refs.clear();
        }
        if (fd < 0 && !failed) {
            fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            failed = fd < 0;
        }
        return fd >= 0;
    }
};

Watcher& watcher() {
    static Watcher* const w = [] {
        pthread_atfork(nullptr, nullptr, [] { g_forked = true; });
        return new Watcher;  // never destroyed: images may outlive statics
    }();
    return *w;
}

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// An absolute path with no link, no "." or ".." and no doubled separator names the same file
// whatever the working folder, and the folders watched are the ones the path goes through.
bool plain_absolute(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    char* real = ::realpath(path.c_str(), nullptr);
    const bool same = real && path == real;
    std::free(real);
    return same;
}

}  // namespace

bool watch_file(const std::string& native_path, std::vector<FileWatch>& watches) {
    watches.clear();
    Watcher& w = watcher();
    if (!w.Ready() || !plain_absolute(native_path)) return false;
    auto add = [&](const std::string& path, uint32_t mask, std::string child) {
        const int wd = inotify_add_watch(w.fd, path.c_str(), mask | IN_MASK_ADD);
        if (wd < 0) return false;
        ++w.refs[wd];
        watches.push_back(FileWatch{wd, std::move(child)});
        return true;
    };
    bool ok = add(native_path, kFileEvents, "");
    for (size_t end = native_path.rfind('/'); ok; end = native_path.rfind('/', end - 1)) {
        const size_t next = native_path.find('/', end + 1);
        const std::string child =
            native_path.substr(end + 1, next == std::string::npos ? next : next - end - 1);
        ok = add(end == 0 ? "/" : native_path.substr(0, end), kFolderEvents, child);
        if (end == 0) break;
    }
    if (!ok) {
        unwatch_file(watches);
        watches.clear();
    }
    return ok;
}

void unwatch_file(const std::vector<FileWatch>& watches) {
    Watcher& w = watcher();
    for (const FileWatch& watch : watches) {
        auto it = w.refs.find(watch.wd);
        if (it == w.refs.end() || --it->second > 0) continue;
        w.refs.erase(it);
        if (w.fd >= 0) inotify_rm_watch(w.fd, watch.wd);
    }
}

bool take_changes(std::vector<FileWatch>& changed) {
    changed.clear();
    Watcher& w = watcher();
    if (g_forked.load()) {
        w.Ready();
        return false;
    }
    if (w.fd < 0) return false;
    const int64_t now = now_ns();
    if (now - w.last_drain_ns < kDrainNs) return true;
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = ::read(w.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & IN_Q_OVERFLOW) return false;
            if (e->mask & IN_IGNORED) w.refs.erase(e->wd);  // the kernel let the watch go
            changed.push_back(FileWatch{e->wd, e->len ? std::string(e->name) : std::string()});
            at += ssize_t(sizeof(inotify_event)) + e->len;
        }
    }
    w.last_drain_ns = now;
    return true;
}

bool watch_alive(int wd) {
    return watcher().refs.count(wd) != 0;
}

// The kernel lets a watch go as it is removed.
void settle_watches() {}

}  // namespace w32

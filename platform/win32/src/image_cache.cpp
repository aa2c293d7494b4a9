#include "image_cache.h"

#include <chrono>

namespace w32 {

namespace {

int64_t pixels_of(const Picture& p) {
    return p ? int64_t(p->width) * p->height : 0;
}

}  // namespace

bool settled(const FileIdentity& id) {
    const int64_t now_s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const int64_t mtime_s =
        id.mtime_ns >= 0 ? id.mtime_ns / 1000000000 : -1 - (-1 - id.mtime_ns) / 1000000000;
    return mtime_s < now_s - 1;
}

// Whatever the kernel has told since the last look loses its trust, and is read again.
void PictureCache::TakeChanges() {
    std::vector<FileWatch> changed;
    if (!take_changes(changed)) {
        for (Entry& e : m_lru) e.trusted = false;
        return;
    }
    for (const FileWatch& c : changed)
        for (Entry& e : m_lru)
            for (const FileWatch& w : e.watches)
                if (e.trusted && w.wd == c.wd && (c.child.empty() || w.child.empty() || w.child == c.child))
                    e.trusted = false;
}

PictureCache::Found PictureCache::find(std::string_view ansi_path) {
    Found found;
    FileIdentity cached_id;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(ansi_path);
        if (it == m_index.end()) return found;
        if (it->second->trusted) TakeChanges();
        if (it->second->trusted) {
            m_lru.splice(m_lru.begin(), m_lru, it->second);
            found.hit = true;
            found.picture = it->second->picture;
            found.failure = it->second->failure;
            return found;
        }
        found.native_path = it->second->native_path;
        cached_id = it->second->id;
    }
    // The one system call of a load that hits: outside the lock, so loads of other files go on.
    FileIdentity now;
    if (!file_identity(found.native_path, now)) {
        found.gone = true;
        erase(ansi_path);
        return found;
    }
    if (!(now == cached_id)) return found;
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(ansi_path);
    if (it == m_index.end() || !(it->second->id == cached_id)) return found;
    // Read after the notice that took its trust: later changes send notices of their own.
    Entry& e = *it->second;
    e.trusted = !e.watches.empty();
    for (const FileWatch& w : e.watches) e.trusted = e.trusted && watch_alive(w.wd);
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    found.hit = true;
    found.picture = it->second->picture;
    found.failure = it->second->failure;
    return found;
}

void PictureCache::keep(const std::string& ansi_path, const std::string& native_path, const FileIdentity& id,
                        const Picture& picture, HRESULT failure) {
    std::lock_guard lock(m_mutex);
    // Watched before the entry it replaces lets go, so that watches they share stay as they are.
    std::vector<FileWatch> watches;
    const bool watched = watch_file(native_path, watches);
    if (auto it = m_index.find(ansi_path); it != m_index.end()) drop(it->second);
    m_lru.push_front(Entry{ansi_path, native_path, id, picture, failure, std::move(watches), false});
    m_index[ansi_path] = m_lru.begin();
    // Watched first, then read again: a change after the decode and before the watch is seen by
    // that read, any later one by a notice.
    Entry& e = m_lru.front();
    FileIdentity now;
    if (watched) e.trusted = file_identity(native_path, now) && now == id;
    m_pixels += pixels_of(picture);
    // Every picture the image class accepts is within the budget, so the newest always stays.
    while (m_lru.size() > kMaxEntries || (m_pixels > kMaxPixels && m_lru.size() > 1))
        drop(std::prev(m_lru.end()));
}

bool PictureCache::answers(Found& found, Picture& out, HRESULT& hr) {
    if (found.hit) {
        out = std::move(found.picture);
        hr = out ? S_OK : found.failure;
        return true;
    }
    if (found.gone) {
        hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return true;
    }
    return false;
}

void PictureCache::keep_decoded(const std::string& ansi_path, const std::string& native_path,
                                const FileIdentity& id, bool known, const Picture& picture, HRESULT hr) {
    if (known && settled(id) && hr != E_OUTOFMEMORY)
        keep(ansi_path, native_path, id, SUCCEEDED(hr) ? picture : nullptr, hr);
    else
        erase(ansi_path);
}

void PictureCache::erase(std::string_view ansi_path) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_index.find(ansi_path); it != m_index.end()) drop(it->second);
}

void PictureCache::clear() {
    {
        std::lock_guard lock(m_mutex);
        while (!m_lru.empty()) drop(m_lru.begin());
    }
    settle_watches();
}

void PictureCache::drop(std::list<Entry>::iterator e) {
    unwatch_file(e->watches);
    m_pixels -= pixels_of(e->picture);
    m_index.erase(e->ansi_path);
    m_lru.erase(e);
}

PictureCache& picture_cache() {
    static PictureCache* cache = new PictureCache;
    return *cache;
}

}  // namespace w32

void HostReleaseKeptPictures() {
    w32::picture_cache().clear();
}

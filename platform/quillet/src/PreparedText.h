// Engine texts kept as coverage: a text that comes round again frame after frame (rule names,
// receipts, crowd labels, object ids) is drawn once in white on a scratch surface, and its
// coverage and its outline's coverage are kept by the port and blended straight onto the frame's
// pixels from then on, without a font, a layout or a glyph.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win32/drawlog.h"
#include "win32/types.h"

namespace quillet {

// A text's coverage, one pixel wider on every side than its ink for the outline.
struct PreparedText {
    int left = 0, top = 0;  // the planes' top-left, from the point the text was drawn at
    int width = 0, height = 0;
    // Groups of eight pixels along a row, from the first pixel of a run of ink, by how many
    // outline layers they hold. Drawing the outline blends four one-pixel offset copies one after
    // another, rounding after each; where partial copies meet no single coverage gives the pixel
    // that leaves, so a pixel keeps the copies that reach it, in drawing order (left, right,
    // above, below), one per layer, and a layer with no copy is 0. A full copy makes the halo
    // whatever the others do: that is one layer of 255. A group has as many layers as its pixel
    // with the most copies; its coverage is its layers, then its text, 8 bytes each. Only the ink
    // is kept, so that a port's kept texts take little memory and are read in row order.
    struct Spot {
        uint16_t x, y;  // the group's first pixel on the planes
    };
    struct Groups {
        std::vector<Spot> at;
        std::vector<uint8_t> cover;
    };
    Groups groups[5];  // by layers
    // The text calls its drawing made, places from the point it was drawn at, for a DC whose
    // draw log is on: blending it leaves the entries drawing it afresh leaves for the text.
    std::vector<DrawLogEntry> calls;
    size_t Bytes() const {
        size_t n = 0;
        for (const Groups& g : groups) n += g.at.size() * sizeof(Spot) + g.cover.size();
        for (const DrawLogEntry& e : calls)
            n += sizeof(e) + e.args.size() * sizeof(long long) + e.text.size() + e.wtext.size() * 2;
        return n;
    }
};

// A surface made for drawing one text on, top-down and cleared, with the text's font selected by
// the caller; Coverage() reads what was drawn in white.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    HDC dc() const { return m_dc; }
    // Selects a cleared surface of w x h; false when it cannot be made. For a text (bText), the
    // text calls drawn on it and the glyphs' ink are watched.
    bool Allocate(int w, int h, bool bText = true);
    // The coverage drawn at (ox, oy), kept: null when nothing was drawn, ink reached the
    // surface's edge (the surface was too small to hold it all) or two glyphs inked one pixel.
    std::shared_ptr<const PreparedText> Prepare(int ox, int oy) const;
    // The surface's first pixel.
    uint32_t Pixel() const;

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
    int m_w = 0, m_h = 0;
};

// The pixels of the bitmap a DC draws on, when the engine may blend into them itself: a 32-bit
// section of this platform's own GDI (on Windows, none: the system's text is its own). Rows are top to bottom
// (stride in pixels, negative for a bottom-up one).
struct TargetPixels {
    uint32_t* origin = nullptr;
    ptrdiff_t stride = 0;
    int width = 0, height = 0;
    explicit operator bool() const { return origin != nullptr; }
};
TargetPixels target_pixels(HDC hdc);

// Whether the DC's draw log is on (never on Windows, where the system draws every text).
bool draw_log_on(HDC hdc);
// Logs the text calls of a prepared text blended at (x, y) in color on a DC whose log is on.
void log_prepared(HDC hdc, const PreparedText& p, int x, int y, COLORREF color);

// Blends a prepared text drawn at (x, y): its outline in halo (when bOutline), then the text in color,
// the bytes text output gives. The widest path the processor runs is taken; a path it does not
// run, or one that cannot take the halo, falls back to a narrower one with the same bytes.
enum class BlendPath { Portable, Sse2, Avx2, Avx512 };
bool blend_path_runs(BlendPath path);
void blend_prepared(const TargetPixels& to, const PreparedText& p, int x, int y, COLORREF color,
                    COLORREF halo, bool bOutline);
void blend_prepared(const TargetPixels& to, const PreparedText& p, int x, int y, COLORREF color,
                    COLORREF halo, bool bOutline, BlendPath path);

// A port's prepared texts by what they are (their key says font, place where it matters, and
// bytes), the least recently drawn going first beyond the bounds. Safe from several threads.
class TextCache {
public:
    struct Found {
        std::shared_ptr<const PreparedText> prepared;  // null when not prepared (yet)
        int lineHeight = 0;
        int box[2] = {};       // the width and height its place is worked out with
        int seen = 0;          // times it has been asked for, this one included
        bool refused = false;  // it could not be prepared: drawn directly from now on
    };
    // The entry for key, made when new, counted as asked for once more.
    Found Find(std::string_view key);
    // Keeps what was prepared for key; a null one marks a text that is not prepared again.
    void Keep(std::string_view key, std::shared_ptr<const PreparedText> prepared, int lineHeight,
              int boxWidth, int boxHeight);

    static constexpr size_t kMaxEntries = 1024;
    static constexpr size_t kMaxBytes = 4u << 20;

private:
    struct Entry {
        std::shared_ptr<const PreparedText> prepared;
        int lineHeight = 0;
        int box[2] = {};
        int seen = 0;
        bool refused = false;
        uint64_t used = 0;  // when it was last asked for
        size_t bytes = 0;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Lets the least recently asked-for entries go until a quarter of each bound is free.
    void Trim();

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> m_entries;
    uint64_t m_clock = 0;
    // Texts asked for once, by a hash of their key in a slot of their own (a later text may take
    // the slot): an entry is made only when a text is asked for again, so that texts seen once,
    // such as a count that changes every frame, cost no memory.
    std::vector<uint64_t> m_seen;
    size_t m_bytes = 0;
};

}  // namespace quillet

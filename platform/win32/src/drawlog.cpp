// The per-DC draw log.
#include "win32/drawlog.h"

#include <new>

#include "gdi_internal.h"

namespace w32 {

void log_entry(DeviceContext& dc, DrawLogEntry e) {
    if (!dc.log_enabled || dc.log.size() >= kDrawLogLimit) return;
    e.penStyle = dc.pen().style;
    e.penWidth = dc.pen().width;
    e.penColor = dc.pen().dc_pen ? dc.dc_pen_color : dc.pen().color;
    e.nullBrush = dc.brush().null_brush;
    e.fontHeight = dc.font().lf.lfHeight;
    e.fontWidth = dc.font().lf.lfWidth;
    e.textColor = dc.text_color;
    e.bkMode = dc.bk_mode;
    try {
        dc.log.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        // A log that cannot grow loses the entry; the drawing itself goes on.
    }
}

void log_call(DeviceContext& dc, const char* call, std::initializer_list<long long> args, long long result) {
    if (!dc.log_enabled) return;
    try {
        DrawLogEntry e;
        e.call = call;
        e.args = args;
        e.result = result;
        log_entry(dc, std::move(e));
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace w32

using namespace w32;

void HostEnableDrawLog(HDC hdc, bool bEnable) {
    DcLock dc(hdc);
    if (!dc) return;
    dc->log_enabled = bEnable;
    // Enabling restarts the log even if it was already on; disabling keeps the entries readable.
    if (bEnable) dc->log.clear();
}

std::vector<DrawLogEntry> HostGetDrawLog(HDC hdc) {
    DcLock dc(hdc);
    if (!dc) return {};
    try {
        // The copy is made while the DC lock is still held.
        return dc->log;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void HostClearDrawLog(HDC hdc) {
    DcLock dc(hdc);
    // Logging stays on or off as it was.
    if (dc) dc->log.clear();
}

bool HostDrawLogEnabled(HDC hdc) {
    DcLock dc(hdc);
    return dc && dc->log_enabled;
}

void HostAppendDrawLog(HDC hdc, const DrawLogEntry& entry) {
    DcLock dc(hdc);
    if (!dc || !dc->log_enabled || dc->log.size() >= kDrawLogLimit) return;
    try {
        DrawLogEntry e = entry;
        e.kept = true;
        e.penStyle = dc->pen().style;
        e.penWidth = dc->pen().width;
        e.penColor = dc->pen().dc_pen ? dc->dc_pen_color : dc->pen().color;
        e.nullBrush = dc->brush().null_brush;
        dc->log.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
    }
}

void HostWatchTextInk(HDC hdc, bool bWatch) {
    DcLock dc(hdc);
    if (!dc) return;
    dc->ink_watch.reset();
    if (bWatch) dc->ink_watch.reset(new (std::nothrow) InkWatch);
}

bool HostTextInkShared(HDC hdc) {
    DcLock dc(hdc);
    if (!dc || !dc->ink_watch || dc->ink_watch->lost) return true;
    // Full ink leaves the text's colour whatever came before, and blending that colour over itself
    // keeps it: only a pixel that two glyphs inked partly, and none fully, is blended in a way
    // one coverage does not give.
    for (const uint8_t ink : dc->ink_watch->ink)
        if (ink == 2) return true;
    return false;
}

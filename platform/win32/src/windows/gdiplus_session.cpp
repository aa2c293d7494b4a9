/*
 * Starts GDI+ on the first call and answers each later call with that first outcome, failure
 * included.
 */
#include "gdiplus_session.h"

#include <mutex>

namespace w32 {

bool gdiplus_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        ready = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    });
    return ready;
}

}  // namespace w32

// One last-error value per thread, as on Windows.
#include "win32/error.h"

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

extern "C" {

DWORD GetLastError(void) {
    return t_last_error;
}
void SetLastError(DWORD dwErrCode) {
    t_last_error = dwErrCode;
}
}

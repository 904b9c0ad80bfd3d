#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "ui/app/console.h"

namespace z9::qt {

namespace {

bool Leads(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void UseParentConsole() {
    const bool out = Leads(STD_OUTPUT_HANDLE);
    const bool err = Leads(STD_ERROR_HANDLE);
    if ((!out || !err) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A window program's C streams start unconnected; the attached console takes the
        // ones that had nowhere to go.
        if (!out) {
            (void)std::freopen("CONOUT$", "w", stdout);
        }
        if (!err) {
            (void)std::freopen("CONOUT$", "w", stderr);
        }
    } else if (!out && !err) {
        return;  // started from the desktop: there is no one to print to
    }
    // The command-line parser would show --help in a message box otherwise.
    // (Qt reads the C runtime's wide environment.)
    (void)_wputenv(L"QT_COMMAND_LINE_PARSER_NO_GUI_MESSAGE_BOXES=1");
}

}  // namespace z9::qt

#include "windows/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

namespace pelorin::win {
namespace {

// A handle leads somewhere when it is a file, a pipe or a console the parent gave us.
bool leadsSomewhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    return GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void pointAtConsole(FILE *stream, DWORD which) {
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0 || _fileno(stream) < 0) {
#if defined(__MINGW32__) && !defined(_UCRT)
        // The older C runtime (msvcrt, MinGW's default) reopens only a stream that already had a
        // descriptor, which a windows program's standard streams never had: give it one.
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) return;
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
        if (descriptor < 0) {
            CloseHandle(console);
            return;
        }
        stream->_file = descriptor;
#else
        return;
#endif
    }
    setvbuf(stream, nullptr, _IONBF, 0);
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

}  // namespace

ConsoleOrigin attachOrCreateConsole() {
    // Remember what the parent handed over before attaching changes the picture.
    const bool outGiven = leadsSomewhere(STD_OUTPUT_HANDLE);
    const bool errGiven = leadsSomewhere(STD_ERROR_HANDLE);

    ConsoleOrigin origin = ConsoleOrigin::none;
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        origin = ConsoleOrigin::parent;
    else if (IsDebuggerPresent() && AllocConsole())
        origin = ConsoleOrigin::created;
    if (origin == ConsoleOrigin::none) return origin;

    if (!outGiven) pointAtConsole(stdout, STD_OUTPUT_HANDLE);
    if (!errGiven) pointAtConsole(stderr, STD_ERROR_HANDLE);
    // The C++ streams were bound to the old descriptors at start; let them pick up the new ones.
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::wcout.clear();
    std::wcerr.clear();
    return origin;
}

}  // namespace pelorin::win

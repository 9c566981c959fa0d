// Ctrl+C, Ctrl+Break and closing the console end a run through a console
// handler, which the system calls on a thread of its own. It takes the
// registry, so that no file is made after, closes the run's temporary files
// (an open file keeps its name on Windows, and a folder that holds one
// stays), removes what is registered, and ends the process as Ctrl+C does.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/removal_registry.hpp"

namespace pairsift::cli {
namespace {

// The handles of the temporary files open now, under the registry's lock.
std::vector<HANDLE>& openFiles() {
    static std::vector<HANDLE> handles;
    return handles;
}

void closeOpenFiles() noexcept {
    for (const HANDLE handle : openFiles()) {
        CloseHandle(handle);
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    return handleConsoleEvent(event) ? TRUE : FALSE;
}

}  // namespace

bool handleConsoleEvent(unsigned long event) noexcept {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return false;
    }
    removeAllForGood(closeOpenFiles);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return true;
}

void watchSignals() {
    static std::once_flag started;
    std::call_once(started, [] {
        // The registry made first goes last.
        withSignalsHeld([] {});
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    });
}

void removeEntry(const PendingRemoval& removal) noexcept {
    if (!removal.isFolder) {
        DeleteFileW(removal.name.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    const HANDLE listing = FindFirstFileW((removal.name / L"*").c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                DeleteFileW((removal.name / found.cFileName).c_str());
            }
        } while (FindNextFileW(listing, &found) != 0);
        FindClose(listing);
    }
    RemoveDirectoryW(removal.name.c_str());
}

PendingRemoval* reserveRemoval(const std::filesystem::path& path) {
    return registerRemoval({path, -1, -1, false, false});
}

PendingRemoval* reserveFolderRemoval(const std::filesystem::path& folder) {
    return registerRemoval({folder, -1, -1, true, false});
}

std::FILE* openTemporaryFile(const std::filesystem::path& path, bool create, const char* mode) {
    const HANDLE handle = CreateFileW(path.c_str(), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
    std::FILE* const stream = descriptor >= 0 ? _fdopen(descriptor, mode) : nullptr;
    if (stream == nullptr) {
        const DWORD error = descriptor >= 0 ? ERROR_NOT_ENOUGH_MEMORY : ERROR_TOO_MANY_OPEN_FILES;
        if (descriptor >= 0) {
            _close(descriptor);
        } else {
            CloseHandle(handle);
        }
        SetLastError(error);
        return nullptr;
    }
    openFiles().push_back(handle);
    return stream;
}

int closeStream(std::FILE* stream) noexcept {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));  // NOLINT(performance-no-int-to-ptr)
    withSignalsHeld([&] {
        std::vector<HANDLE>& handles = openFiles();
        const auto found = std::find(handles.begin(), handles.end(), handle);
        if (found != handles.end()) {
            handles.erase(found);
        }
    });
    return std::fclose(stream);
}

void endOnBrokenPipe() noexcept {}

}  // namespace pairsift::cli

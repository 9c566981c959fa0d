// Ctrl+C or Ctrl+Break for a run of the Windows tool, once its temporary
// files exist:
//   console_interrupt [--break] WATCHED COMMAND-LINE
// starts COMMAND-LINE in this console, waits (20 s at most) until the folder
// WATCHED holds an entry named pairsift-* or ~pairsift-*, sends the event to
// the console's processes (this one ignores it) and prints the run's exit
// status in hexadecimal. Exits 0 when the run ended as Ctrl+C ends a
// console program.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool holdsRunFiles(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool seen = false;
    do {
        const std::wstring name = found.cFileName;
        seen = seen || name.rfind(L"pairsift-", 0) == 0 || name.rfind(L"~pairsift-", 0) == 0;
    } while (!seen && FindNextFileW(listing, &found) != 0);
    FindClose(listing);
    return seen;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int at = 1;
    const bool useBreak = argc > at && std::wstring(argv[at]) == L"--break";
    at += useBreak ? 1 : 0;
    if (argc != at + 2) {
        std::fputs("usage: console_interrupt [--break] WATCHED COMMAND-LINE\n", stderr);
        return 2;
    }
    const std::wstring watched = argv[at];
    std::wstring command = argv[at + 1];
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
        std::fprintf(stderr, "cannot start the run: %lu\n", GetLastError());
        return 2;
    }
    for (int wait = 0; wait < 2000 && !holdsRunFiles(watched); ++wait) {
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            break;
        }
    }
    SetConsoleCtrlHandler(nullptr, TRUE);
    if (GenerateConsoleCtrlEvent(useBreak ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0) == 0) {
        std::fprintf(stderr, "cannot send the event: %lu\n", GetLastError());
        TerminateProcess(process.hProcess, 1);
        return 2;
    }
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
    }
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("%lx\n", status);
    return status == static_cast<DWORD>(STATUS_CONTROL_C_EXIT) ? 0 : 1;
}

// Showing a failed run's message, owned by the editor's main window.
#include <windows.h>

#include "editor_view.hpp"
#include "failure_message.hpp"
#include "host_seam.hpp"

namespace pairsift::plugin {

// Puts the outcome's text into a buffer on the stack and has one box show it, the host's exported
// one if found, else the system's.
void showFailure(const RunOutcome& outcome) noexcept {
    wchar_t text[256];
    // The capacity counts wide characters, 256 here, not bytes.
    failureText(outcome, text, sizeof text / sizeof text[0]);
    const HWND owner = nppData._nppHandle;
    const UINT style = MB_OK | MB_ICONWARNING;
    using HostMessageBox = int(__cdecl*)(HWND, LPCWSTR, LPCWSTR, UINT);
    if (const auto host = hostSeam<HostMessageBox>("PairsiftMessageBox")) {
        static_cast<void>(host(owner, text, L"Pairsift", style));
        return;
    }
    static_cast<void>(MessageBoxW(owner, text, L"Pairsift", style));
}

}  // namespace pairsift::plugin

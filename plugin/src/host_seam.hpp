// A stand-in that a test host may export for one of the plugin's calls to
// the system (the message box, a trial block of memory): looked up among the
// program's own exports, so that the editor, which exports none of them,
// always gets the real call. The stand-ins are cdecl, so that their names
// carry no decoration on 32-bit Windows either.
#pragma once

#include <windows.h>

namespace pairsift::plugin {

// The program's export `name` as a `Function` pointer, or null.
template <typename Function>
[[nodiscard]] Function hostSeam(const char* name) noexcept {
    const FARPROC found = GetProcAddress(GetModuleHandleW(nullptr), name);
    return found == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace pairsift::plugin

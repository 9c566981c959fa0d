// The library's entry point and the six functions Notepad++ calls.
#include <new>

#include "editor_view.hpp"
#include "host_interface.hpp"
#include "pairsift_command.hpp"

namespace {

constexpr wchar_t pluginName[] = L"NppPairsift";
constexpr wchar_t commandName[] = L"Pairsift";
constexpr UCHAR keyL = 'L';  // a virtual-key code: capital letters are their own

FuncItem funcItems[1] = {};

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

BOOL isUnicode() {
    return TRUE;
}

void setInfo(NppData notepadPlusData) {
    pairsift::plugin::nppData = notepadPlusData;
    FuncItem& item = funcItems[0];
    // Without memory there is no shortcut, but the command still works.
    item._pShKey = new (std::nothrow) ShortcutKey{false, true, false, keyL};
    lstrcpyW(item._itemName, commandName);
    item._init2Check = false;
    item._pFunc = pairsift::plugin::pairsiftCommand;
}

const wchar_t* getName() {
    return pluginName;
}

FuncItem* getFuncsArray(int* nbF) {
    if (nbF != nullptr) {
        *nbF = 1;
    }
    return funcItems;
}

void beNotified(SCNotification* notifyCode) {
    if (notifyCode != nullptr && notifyCode->nmhdr.code == NPPN_SHUTDOWN) {
        // Reset so that a second shutdown releases nothing.
        delete funcItems[0]._pShKey;
        funcItems[0]._pShKey = nullptr;
    }
}

LRESULT messageProc(UINT, WPARAM, LPARAM) {
    return TRUE;
}

}  // extern "C"

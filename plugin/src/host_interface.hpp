// The editor's plugin records and the message numbers this plugin uses,
// written from the editor's published plugin interface.
#pragma once

#include <windows.h>

#include <cstdint>

// Notepad++ window handles handed to the plugin by setInfo.
struct NppData {
    HWND _nppHandle;
    HWND _scintillaMainHandle;
    HWND _scintillaSecondHandle;
};

static_assert(sizeof(NppData) == 3 * sizeof(void*));

using PFUNCPLUGINCMD = void (*)();

struct ShortcutKey {
    bool _isCtrl;
    bool _isAlt;
    bool _isShift;
    UCHAR _key;
};

constexpr int nbChar = 64;

struct FuncItem {
    wchar_t _itemName[nbChar];
    PFUNCPLUGINCMD _pFunc;
    int _cmdID;
    bool _init2Check;
    ShortcutKey* _pShKey;
};

// The sizes the editor's own builds have, 64-bit and 32-bit.
static_assert(sizeof(ShortcutKey) == 4);
static_assert(sizeof(FuncItem) == (sizeof(void*) == 8 ? 152 : 144));

using Sci_Position = std::intptr_t;
using uptr_t = std::uintptr_t;
using sptr_t = std::intptr_t;

struct Sci_NotifyHeader {
    void* hwndFrom;
    uptr_t idFrom;
    unsigned int code;
};

struct SCNotification {
    Sci_NotifyHeader nmhdr;
    Sci_Position position;
    int ch;
    int modifiers;
    int modificationType;
    const char* text;
    Sci_Position length;
    Sci_Position linesAdded;
    int message;
    uptr_t wParam;
    sptr_t lParam;
    Sci_Position line;
    int foldLevelNow;
    int foldLevelPrev;
    int margin;
    int listType;
    int x;
    int y;
    int token;
    Sci_Position annotationLinesAdded;
    int updated;
    int listCompletionMethod;
    int characterSource;
};

// Scintilla's direct function: the view's message handler called in place,
// without a trip through the window system. Always the C convention, which
// only 32-bit Windows tells apart.
using SciFnDirect = sptr_t(__cdecl*)(sptr_t directPointer, unsigned int message, uptr_t wParam, sptr_t lParam);

constexpr unsigned int NPPN_SHUTDOWN = 1009;
constexpr UINT NPPM_GETCURRENTSCINTILLA = 2028;

constexpr UINT SCI_GETLINE = 2153;
constexpr UINT SCI_GETDIRECTFUNCTION = 2184;
constexpr UINT SCI_GETDIRECTPOINTER = 2185;
constexpr UINT SCI_GETLINECOUNT = 2154;
constexpr UINT SCI_SETSEL = 2160;
constexpr UINT SCI_APPENDTEXT = 2282;
constexpr UINT SCI_LINELENGTH = 2350;
constexpr UINT SCI_GETLENGTH = 2006;
constexpr UINT SCI_BEGINUNDOACTION = 2078;
constexpr UINT SCI_ENDUNDOACTION = 2079;
constexpr UINT SCI_SETSTATUS = 2382;
constexpr UINT SCI_GETSTATUS = 2383;
constexpr UINT SCI_GETREADONLY = 2140;
// Room for a document of wParam bytes; a failure shows in the status.
constexpr UINT SCI_ALLOCATE = 2446;
// SCI_GETSTATUS after the component failed to allocate.
constexpr sptr_t SC_STATUS_BADALLOC = 2;

// Binds the Windows identification logic to the real Win32 calls.
#pragma once

#include "osver_logic.h"

namespace vormelind
{

// Forwards the templates' platform calls to Windows; without the leading ::, a same-named member
// would call itself.
struct Win32Os {
    BOOL GetVersionExA(OSVERSIONINFOEXA *pInfo)
    {
        // The extended record starts with the short one's fields, and dwOSVersionInfoSize tells
        // Windows which was passed.
        return ::GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(pInfo));
    }
    HMODULE GetModuleHandleA(LPCSTR pszName) { return ::GetModuleHandleA(pszName); }
    FARPROC GetProcAddress(HMODULE hModule, LPCSTR pszName)
    {
        return ::GetProcAddress(hModule, pszName);
    }
    // pfn must not be null; GetOSVer falls back to GetSystemInfo when the lookup fails.
    void CallGetNativeSystemInfo(FARPROC pfn, SYSTEM_INFO *pInfo)
    {
        typedef void(WINAPI * PFN_GETNATIVESYSTEMINFO)(SYSTEM_INFO *);
        reinterpret_cast<PFN_GETNATIVESYSTEMINFO>(reinterpret_cast<void *>(pfn))(pInfo);
    }
    void GetSystemInfo(SYSTEM_INFO *pInfo) { ::GetSystemInfo(pInfo); }
    int GetSystemMetrics(int nIndex) { return ::GetSystemMetrics(nIndex); }
};

} // namespace vormelind

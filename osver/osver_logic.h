// Windows identification: turns the version record, the native processor
// architecture and two system metrics into one OS version code.
//
// The decisions are written once against a platform type TOs that offers:
//   BOOL    GetVersionExA(OSVERSIONINFOEXA *pInfo);
//   HMODULE GetModuleHandleA(LPCSTR pszName);
//   FARPROC GetProcAddress(HMODULE hModule, LPCSTR pszName);
//   void    CallGetNativeSystemInfo(FARPROC pfn, SYSTEM_INFO *pInfo);
//   void    GetSystemInfo(SYSTEM_INFO *pInfo);
//   int     GetSystemMetrics(int nIndex);
// The DLL binds it to Win32 (osver_win32.h); the tests bind it to a recording fake.
#pragma once

#include <string.h>
#include <windows.h>

#include "vormelind.h"

namespace vormelind
{

// NT 5.1: the Windows XP editions. Asks SM_MEDIACENTER only once every cheaper
// condition has held.
template <class TOs>
DWORD GetXPEdition(TOs &os, const OSVERSIONINFOEXA &osvi, bool fExtended, bool fWorkstation,
                   bool fX64)
{
    if (!fExtended || !fWorkstation || fX64)
        return VORMELIND_OS_UNKNOWN;
    if (os.GetSystemMetrics(SM_MEDIACENTER) == 1)
        return VORMELIND_OS_XP_MCE;
    if (osvi.wSuiteMask & VER_SUITE_PERSONAL)
        return VORMELIND_OS_XP_HOME;
    return VORMELIND_OS_XP_PRO;
}

// The code table, tested from the top.
template <class TOs>
DWORD SelectOSCode(TOs &os, const OSVERSIONINFOEXA &osvi, bool fExtended, bool fX64)
{
    const bool fWorkstation = osvi.wProductType == VER_NT_WORKSTATION;
    const DWORD dwMajor = osvi.dwMajorVersion;
    const DWORD dwMinor = osvi.dwMinorVersion;

    if (dwMajor == 6) {
        if (dwMinor == 0) {
            if (!fWorkstation)
                return VORMELIND_OS_2008;
            return fX64 ? VORMELIND_OS_VISTA_X64 : VORMELIND_OS_VISTA;
        }
        if (dwMinor == 1 && fWorkstation)
            return fX64 ? VORMELIND_OS_7_X64 : VORMELIND_OS_7;
        if (dwMinor == 2 && fWorkstation)
            return fX64 ? VORMELIND_OS_8_X64 : VORMELIND_OS_8;
        return VORMELIND_OS_UNKNOWN;
    }
    if (dwMajor == 5) {
        if (dwMinor == 2) {
            if (os.GetSystemMetrics(SM_SERVERR2) != 0)
                return VORMELIND_OS_2003_R2;
            if (fWorkstation && fX64)
                return VORMELIND_OS_XP_X64;
            return VORMELIND_OS_2003;
        }
        if (dwMinor == 1)
            return GetXPEdition(os, osvi, fExtended, fWorkstation, fX64);
        if (dwMinor == 0)
            return VORMELIND_OS_2000;
        return VORMELIND_OS_UNKNOWN;
    }
    if (dwMajor <= 4)
        return VORMELIND_OS_NT4;
    return VORMELIND_OS_UNKNOWN;
}

template <class TOs> DWORD GetOSVer(TOs &os)
{
    SYSTEM_INFO si;
    OSVERSIONINFOEXA osvi;
    memset(&si, 0, sizeof(si));
    memset(&osvi, 0, sizeof(osvi));

    osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    const bool fExtended = os.GetVersionExA(&osvi) != FALSE;
    if (!fExtended) {
        // Systems before NT 4.0 SP6 refuse the extended record; the short one
        // still tells release and platform.
        osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!os.GetVersionExA(&osvi))
            return VORMELIND_OS_UNKNOWN;
    }

    // The system information is read before non-NT platforms are refused, not
    // after: the platform calls are part of the observable contract, and
    // callers and tests rely on the same sequence on every system, refused or
    // not. Moving the refusal up would save three calls and change it.
    //
    // Looked up at run time so that the module loads where it does not exist.
    HMODULE hKernel = os.GetModuleHandleA("kernel32.dll");
    FARPROC pfnNative = os.GetProcAddress(hKernel, "GetNativeSystemInfo");
    if (pfnNative)
        os.CallGetNativeSystemInfo(pfnNative, &si);
    else
        os.GetSystemInfo(&si);

    if (osvi.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return VORMELIND_OS_UNKNOWN;

    const bool fX64 = si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    return SelectOSCode(os, osvi, fExtended, fX64);
}

template <class TOs> WORD GetSPVer(TOs &os)
{
    OSVERSIONINFOEXA osvi;
    memset(&osvi, 0, sizeof(osvi));
    osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    // A failed request leaves the cleared field, so the answer is then 0.
    os.GetVersionExA(&osvi);
    return osvi.wServicePackMajor;
}

} // namespace vormelind

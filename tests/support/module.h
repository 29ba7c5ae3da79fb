// The built Vormelind.dll as a host without an import library reaches it:
// loaded by its path, each export looked up by name and cast with the
// header's VORMELIND_PROC. Needs no test framework, so plain hosts use it too.
#pragma once

#include <windows.h>

#include <string>

#include "vormelind.h"
#include "wine_path.h"

namespace vormelind_test
{

class Module
{
public:
    Module() = default;
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    ~Module() { Unload(); }

    // Loads the module and finds all four exports; false when either fails.
    // A Unix path is taken as a program under Wine names it.
    bool Load(const std::string &strPath)
    {
        if (!Open(strPath, 0))
            return false;
        pfnAdd = VORMELIND_PROC(VORMELIND_PFN_ADD, GetProcAddress(m_hModule, "Add"));
        pfnGetDXVer = VORMELIND_PROC(VORMELIND_PFN_GETDXVER, GetProcAddress(m_hModule, "GetDXVer"));
        pfnGetOSVer = VORMELIND_PROC(VORMELIND_PFN_GETOSVER, GetProcAddress(m_hModule, "GetOSVer"));
        pfnGetSPVer = VORMELIND_PROC(VORMELIND_PFN_GETSPVER, GetProcAddress(m_hModule, "GetSPVer"));
        if (pfnAdd && pfnGetDXVer && pfnGetOSVer && pfnGetSPVer)
            return true;
        m_dwError = GetLastError();
        return false;
    }

    // Maps the file for its resources alone: none of its code runs, and no
    // export is looked up.
    bool LoadAsData(const std::string &strPath) { return Open(strPath, LOAD_LIBRARY_AS_DATAFILE); }

    // Gives the reference back. False only when FreeLibrary fails.
    bool Unload()
    {
        const bool fFreed = !m_hModule || FreeLibrary(m_hModule);
        m_hModule = NULL;
        pfnAdd = NULL;
        pfnGetDXVer = NULL;
        pfnGetOSVer = NULL;
        pfnGetSPVer = NULL;
        return fFreed;
    }

    HMODULE Get() const { return m_hModule; }
    // The last error of the load or the lookup that failed, else 0.
    DWORD GetLoadError() const { return m_dwError; }

    VORMELIND_PFN_ADD pfnAdd = NULL;
    VORMELIND_PFN_GETDXVER pfnGetDXVer = NULL;
    VORMELIND_PFN_GETOSVER pfnGetOSVer = NULL;
    VORMELIND_PFN_GETSPVER pfnGetSPVer = NULL;

private:
    bool Open(const std::string &strPath, DWORD dwFlags)
    {
        Unload();
        m_hModule = LoadLibraryExA(ToWinePath(strPath).c_str(), NULL, dwFlags);
        m_dwError = m_hModule ? 0 : GetLastError();
        return m_hModule != NULL;
    }

    HMODULE m_hModule = NULL;
    DWORD m_dwError = 0;
};

} // namespace vormelind_test

// Binds the DirectX detection logic to the real Win32 and COM calls.
#pragma once

#include <stdlib.h>

#include "diag.h"
#include "dxver_logic.h"
#include "filever.h"
#include "ladder.h"
#include "verapi.h"

namespace vormelind
{

// ReadFileVer's platform, through the version functions that verapi.h found.
// An api whose load failed has none: the size is then 0, so every file reads
// as unreadable, as a missing one does, and the other two are never reached.
struct Win32File {
    explicit Win32File(const VersionApi &api) : m_api(api) {}

    DWORD GetFileVersionInfoSizeA(LPCSTR pszPath, DWORD *pdwHandle)
    {
        if (!m_api.pfnGetFileVersionInfoSizeA)
            return 0;
        return m_api.pfnGetFileVersionInfoSizeA(pszPath, pdwHandle);
    }
    void *Alloc(DWORD cb) { return malloc(cb); }
    BOOL GetFileVersionInfoA(LPCSTR pszPath, DWORD dwHandle, DWORD cb, void *pBlock)
    {
        return m_api.pfnGetFileVersionInfoA(pszPath, dwHandle, cb, pBlock);
    }
    BOOL VerQueryValueA(const void *pBlock, LPCSTR pszSubBlock, void **ppValue, UINT *pcbValue)
    {
        return m_api.pfnVerQueryValueA(pBlock, pszSubBlock, ppValue, pcbValue);
    }
    void Free(void *pBlock) { free(pBlock); }

private:
    const VersionApi &m_api;
};

struct LadderWiring {
    explicit LadderWiring(const VersionApi &api) : m_api(api) {}

    UINT GetSystemDirectoryA(LPSTR pszBuffer, UINT cchBuffer)
    {
        return ::GetSystemDirectoryA(pszBuffer, cchBuffer);
    }
    HRESULT ReadFileVer(LPCSTR pszPath, ULONGLONG *pFileVer)
    {
        Win32File file(m_api);
        return vormelind::ReadFileVer(file, pszPath, pFileVer);
    }
    int CompareVer64(ULONGLONG ullVer1, ULONGLONG ullVer2)
    {
        return vormelind::CompareVer64(ullVer1, ullVer2);
    }

private:
    const VersionApi &m_api;
};

struct Win32Loader {
    UINT GetSystemDirectoryA(LPSTR pszBuffer, UINT cchBuffer)
    {
        return ::GetSystemDirectoryA(pszBuffer, cchBuffer);
    }
    HMODULE LoadLibraryExA(LPCSTR pszPath, HANDLE hFile, DWORD dwFlags)
    {
        return ::LoadLibraryExA(pszPath, hFile, dwFlags);
    }
    FARPROC GetProcAddress(HMODULE hModule, LPCSTR pszName)
    {
        return ::GetProcAddress(hModule, pszName);
    }
    BOOL FreeLibrary(HMODULE hModule) { return ::FreeLibrary(hModule); }
};

// The file ladder with version.dll loaded for this one call: once for all its
// reads, freed before the call returns.
template <class TLoader>
HRESULT GetDXVerFromLoadedFiles(TLoader &loader, int *pMajor, int *pMinor, char *pLetter)
{
    return WithVersionApi(loader, [=](const VersionApi &api) {
        LadderWiring ladder(api);
        return vormelind::GetDXVerFromFiles(ladder, pMajor, pMinor, pLetter);
    });
}

struct Win32Com {
    HRESULT CoInitialize(LPVOID pReserved) { return ::CoInitialize(pReserved); }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pOuter, DWORD dwContext, REFIID riid,
                             LPVOID *ppv)
    {
        return ::CoCreateInstance(rclsid, pOuter, dwContext, riid, ppv);
    }
    void CoUninitialize() { ::CoUninitialize(); }
    void VariantInit(VARIANT *pVar) { ::VariantInit(pVar); }
    HRESULT VariantClear(VARIANT *pVar) { return ::VariantClear(pVar); }
    UINT SysStringLen(BSTR bstr) { return ::SysStringLen(bstr); }
    int WideCharToMultiByte(UINT uCodePage, DWORD dwFlags, LPCWCH pszWide, int cchWide,
                            LPSTR pszMulti, int cbMulti, LPCCH pszDefault, LPBOOL pfUsedDefault)
    {
        return ::WideCharToMultiByte(uCodePage, dwFlags, pszWide, cchWide, pszMulti, cbMulti,
                                     pszDefault, pfUsedDefault);
    }
};

struct DXVerWiring {
    HRESULT GetDXVerFromDiag(int *pMajor, int *pMinor, char *pLetter)
    {
        Win32Com com;
        return vormelind::GetDXVerFromDiag(com, pMajor, pMinor, pLetter);
    }
    HRESULT GetDXVerFromFiles(int *pMajor, int *pMinor, char *pLetter)
    {
        Win32Loader loader;
        return GetDXVerFromLoadedFiles(loader, pMajor, pMinor, pLetter);
    }
};

} // namespace vormelind

// Binds the DirectX detection logic to the real Win32 and COM calls.
#pragma once

#include <stdlib.h>

#include "diag.h"
#include "dxver_logic.h"
#include "filever.h"
#include "ladder.h"

namespace vormelind
{

struct Win32File {
    DWORD GetFileVersionInfoSizeA(LPCSTR pszPath, DWORD *pdwHandle)
    {
        return ::GetFileVersionInfoSizeA(pszPath, pdwHandle);
    }
    void *Alloc(DWORD cb) { return malloc(cb); }
    BOOL GetFileVersionInfoA(LPCSTR pszPath, DWORD dwHandle, DWORD cb, void *pBlock)
    {
        return ::GetFileVersionInfoA(pszPath, dwHandle, cb, pBlock);
    }
    BOOL VerQueryValueA(const void *pBlock, LPCSTR pszSubBlock, void **ppValue, UINT *pcbValue)
    {
        return ::VerQueryValueA(pBlock, pszSubBlock, ppValue, pcbValue);
    }
    void Free(void *pBlock) { free(pBlock); }
};

struct LadderWiring {
    UINT GetSystemDirectoryA(LPSTR pszBuffer, UINT cchBuffer)
    {
        return ::GetSystemDirectoryA(pszBuffer, cchBuffer);
    }
    HRESULT ReadFileVer(LPCSTR pszPath, ULONGLONG *pFileVer)
    {
        Win32File file;
        return vormelind::ReadFileVer(file, pszPath, pFileVer);
    }
    int CompareVer64(ULONGLONG ullVer1, ULONGLONG ullVer2)
    {
        return vormelind::CompareVer64(ullVer1, ullVer2);
    }
};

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
        LadderWiring ladder;
        return vormelind::GetDXVerFromFiles(ladder, pMajor, pMinor, pLetter);
    }
};

} // namespace vormelind

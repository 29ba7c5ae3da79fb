// Finds the three version-resource functions at run time, in the version.dll
// of the system directory, named by its full path. The module imports no
// VERSION: that name is not one of the KnownDLLs, so Windows would take a
// version.dll from the host's folder first and run it inside the host.
//
// Written against a platform type TLoader that offers:
//   UINT    GetSystemDirectoryA(LPSTR pszBuffer, UINT cchBuffer);
//   HMODULE LoadLibraryExA(LPCSTR pszPath, HANDLE hFile, DWORD dwFlags);
//   FARPROC GetProcAddress(HMODULE hModule, LPCSTR pszName);
//   BOOL    FreeLibrary(HMODULE hModule);
#pragma once

#include <string.h>

#include "dxversion.h"
#include "vormelind.h"

namespace vormelind
{

typedef DWORD(WINAPI *PFN_GETFILEVERSIONINFOSIZEA)(LPCSTR pszPath, LPDWORD pdwHandle);
typedef BOOL(WINAPI *PFN_GETFILEVERSIONINFOA)(LPCSTR pszPath, DWORD dwHandle, DWORD cb,
                                              LPVOID pBlock);
typedef BOOL(WINAPI *PFN_VERQUERYVALUEA)(LPCVOID pBlock, LPCSTR pszSubBlock, LPVOID *ppValue,
                                         PUINT pcbValue);

// The loaded module and its three functions: either all of them are set, or
// none is and nothing is loaded.
struct VersionApi {
    HMODULE hModule;
    PFN_GETFILEVERSIONINFOSIZEA pfnGetFileVersionInfoSizeA;
    PFN_GETFILEVERSIONINFOA pfnGetFileVersionInfoA;
    PFN_VERQUERYVALUEA pfnVerQueryValueA;
};

// Appended to the system directory as it stands, like the ladder's names.
const char VERSION_DLL_NAME[] = "\\version.dll";
const UINT VERSION_DIR_OFFERED = MAX_PATH;
// The path names the file, so the search order does not pick it. The flag
// makes the search for version.dll's own imports start in its folder, the
// system directory, instead of the host's. LOAD_LIBRARY_SEARCH_SYSTEM32 would
// be narrower still, but XP and earlier refuse it, as do Vista and 7 without
// update KB2533623: the very systems the ladder is for.
const DWORD VERSION_LOAD_FLAGS = LOAD_WITH_ALTERED_SEARCH_PATH;

// Loads version.dll from the system directory and looks up its three
// functions. On any failure nothing stays loaded and *pApi is all null: every
// file then reads as unreadable, as a missing one does. Otherwise the caller
// hands *pApi to FreeVersionApi when its last read is done.
template <class TLoader> bool LoadVersionApi(TLoader &loader, VersionApi *pApi)
{
    pApi->hModule = NULL;
    pApi->pfnGetFileVersionInfoSizeA = NULL;
    pApi->pfnGetFileVersionInfoA = NULL;
    pApi->pfnVerQueryValueA = NULL;

    char szPath[VERSION_DIR_OFFERED + sizeof(VERSION_DLL_NAME)];
    const UINT cchDir = loader.GetSystemDirectoryA(szPath, VERSION_DIR_OFFERED);
    // A result of MAX_PATH or more is the size the directory would need: the
    // buffer then holds no usable path, so it counts as no directory.
    if (cchDir == 0 || cchDir >= VERSION_DIR_OFFERED)
        return false;
    memcpy(szPath + cchDir, VERSION_DLL_NAME, sizeof(VERSION_DLL_NAME));

    const HMODULE hModule = loader.LoadLibraryExA(szPath, NULL, VERSION_LOAD_FLAGS);
    if (!hModule)
        return false;
    // The header's cast from what GetProcAddress returns to the known type.
    const PFN_GETFILEVERSIONINFOSIZEA pfnSize = VORMELIND_PROC(
        PFN_GETFILEVERSIONINFOSIZEA, loader.GetProcAddress(hModule, "GetFileVersionInfoSizeA"));
    const PFN_GETFILEVERSIONINFOA pfnInfo = VORMELIND_PROC(
        PFN_GETFILEVERSIONINFOA, loader.GetProcAddress(hModule, "GetFileVersionInfoA"));
    const PFN_VERQUERYVALUEA pfnQuery =
        VORMELIND_PROC(PFN_VERQUERYVALUEA, loader.GetProcAddress(hModule, "VerQueryValueA"));
    if (!pfnSize || !pfnInfo || !pfnQuery) {
        loader.FreeLibrary(hModule);
        return false;
    }

    pApi->hModule = hModule;
    pApi->pfnGetFileVersionInfoSizeA = pfnSize;
    pApi->pfnGetFileVersionInfoA = pfnInfo;
    pApi->pfnVerQueryValueA = pfnQuery;
    return true;
}

// Frees what LoadVersionApi loaded, if anything, and leaves *pApi all null.
template <class TLoader> void FreeVersionApi(TLoader &loader, VersionApi *pApi)
{
    if (pApi->hModule)
        loader.FreeLibrary(pApi->hModule);
    pApi->hModule = NULL;
    pApi->pfnGetFileVersionInfoSizeA = NULL;
    pApi->pfnGetFileVersionInfoA = NULL;
    pApi->pfnVerQueryValueA = NULL;
}

// Runs use(api) with the version functions loaded once for all its reads,
// and frees them before returning: nothing is kept for the next call.
template <class TLoader, class TUse> HRESULT WithVersionApi(TLoader &loader, const TUse &use)
{
    VersionApi api;
    LoadVersionApi(loader, &api);
    const HRESULT hr = use(api);
    FreeVersionApi(loader, &api);
    return hr;
}

} // namespace vormelind

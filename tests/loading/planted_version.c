/* An attacker's version.dll. Its entry point leaves a marker file beside it,
 * <its own path>.ran, so that any process that loads it shows; its exports
 * add their names to the marker and answer as if no file had a version
 * resource, so that a host that called them would get another answer. It
 * exports what Wine's own modules and the probe import from VERSION too, so
 * that nothing fails to load for want of a name: only the marker tells. */
#include <windows.h>

static void WriteMarker(HMODULE hSelf, const char *pszLine)
{
    char szPath[MAX_PATH + 8];
    const DWORD cchPath = GetModuleFileNameA(hSelf, szPath, MAX_PATH);
    HANDLE hFile;
    DWORD cbWritten = 0;
    if (cchPath == 0 || cchPath >= MAX_PATH)
        return;
    lstrcpyA(szPath + cchPath, ".ran");
    hFile = CreateFileA(szPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    WriteFile(hFile, pszLine, (DWORD)lstrlenA(pszLine), &cbWritten, NULL);
    WriteFile(hFile, "\r\n", 2, &cbWritten, NULL);
    CloseHandle(hFile);
}

static HMODULE GetModuleAt(const void *pAddress)
{
    HMODULE hModule = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCSTR)pAddress, &hModule);
    return hModule;
}

/* "<export> <- <the calling module's file name>": who called tells whether
 * the module and the hosts stayed clear of the plant, or only the platform's
 * own modules, which may import VERSION by name themselves, came to it. */
static void WriteCall(const char *pszExport, const void *pReturn)
{
    char szLine[MAX_PATH + 64];
    char szCaller[MAX_PATH];
    const char *pszCaller = "unknown";
    const HMODULE hCaller = GetModuleAt(pReturn);
    const DWORD cchCaller = hCaller ? GetModuleFileNameA(hCaller, szCaller, MAX_PATH) : 0;
    int i;
    if (cchCaller != 0 && cchCaller < MAX_PATH) {
        pszCaller = szCaller;
        for (i = 0; szCaller[i]; ++i) {
            if (szCaller[i] == '\\' || szCaller[i] == '/')
                pszCaller = szCaller + i + 1;
        }
    }
    lstrcpyA(szLine, pszExport);
    lstrcatA(szLine, " <- ");
    lstrcatA(szLine, pszCaller);
    WriteMarker(GetModuleAt((const void *)WriteCall), szLine);
}

BOOL WINAPI PlantedMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved)
{
    (void)pReserved;
    if (dwReason == DLL_PROCESS_ATTACH)
        WriteMarker(hInstance, "DllMain");
    return TRUE;
}

/* Each export has an A and a W form, which answer alike: as for a file
 * without a version resource. The caller's return address is taken in the
 * export itself. */
static DWORD AnswerNoSize(const char *pszExport, LPDWORD pdwHandle, const void *pReturn)
{
    WriteCall(pszExport, pReturn);
    if (pdwHandle)
        *pdwHandle = 0;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

static BOOL AnswerNone(const char *pszExport, const void *pReturn)
{
    WriteCall(pszExport, pReturn);
    return FALSE;
}

DWORD WINAPI PlantedSizeA(LPCSTR pszPath, LPDWORD pdwHandle)
{
    (void)pszPath;
    return AnswerNoSize("GetFileVersionInfoSizeA", pdwHandle, __builtin_return_address(0));
}

DWORD WINAPI PlantedSizeW(LPCWSTR pszPath, LPDWORD pdwHandle)
{
    (void)pszPath;
    return AnswerNoSize("GetFileVersionInfoSizeW", pdwHandle, __builtin_return_address(0));
}

BOOL WINAPI PlantedInfoA(LPCSTR pszPath, DWORD dwHandle, DWORD cb, LPVOID pBlock)
{
    (void)pszPath;
    (void)dwHandle;
    (void)cb;
    (void)pBlock;
    return AnswerNone("GetFileVersionInfoA", __builtin_return_address(0));
}

BOOL WINAPI PlantedInfoW(LPCWSTR pszPath, DWORD dwHandle, DWORD cb, LPVOID pBlock)
{
    (void)pszPath;
    (void)dwHandle;
    (void)cb;
    (void)pBlock;
    return AnswerNone("GetFileVersionInfoW", __builtin_return_address(0));
}

BOOL WINAPI PlantedQueryA(LPCVOID pBlock, LPCSTR pszSubBlock, LPVOID *ppValue, PUINT pcbValue)
{
    (void)pBlock;
    (void)pszSubBlock;
    (void)ppValue;
    (void)pcbValue;
    return AnswerNone("VerQueryValueA", __builtin_return_address(0));
}

BOOL WINAPI PlantedQueryW(LPCVOID pBlock, LPCWSTR pszSubBlock, LPVOID *ppValue, PUINT pcbValue)
{
    (void)pBlock;
    (void)pszSubBlock;
    (void)ppValue;
    (void)pcbValue;
    return AnswerNone("VerQueryValueW", __builtin_return_address(0));
}

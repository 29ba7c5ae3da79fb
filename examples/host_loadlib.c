/*
 * host_loadlib.c - a host that loads Vormelind.dll itself.
 *
 * It needs only vormelind.h: the module is loaded at run time from the host's
 * own folder (a full path, so that no other Vormelind.dll on the search path
 * is taken), and each export is looked up by name and called through the
 * header's cdecl pointer types. Where the module cannot be loaded or lacks an
 * export, it says why on stderr and exits with 1.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "vormelind.h"

/*
 * The kit of the machine this host is compiled for: the compiler's own
 * architecture macros (MSVC's, then GCC's and clang's), since the pointer
 * size cannot tell x86-64 from ARM64.
 */
#if defined(_M_ARM64) || defined(__aarch64__)
#define HOST_KIT "arm64"
#define HOST_MACHINE "an ARM64"
#elif defined(_M_X64) || defined(__x86_64__)
#define HOST_KIT "win64"
#define HOST_MACHINE "a 64-bit x86-64"
#elif defined(_M_IX86) || defined(__i386__)
#define HOST_KIT "win32"
#define HOST_MACHINE "a 32-bit x86"
#else
#error "host_loadlib.c: no Vormelind kit for this architecture (x86, x86-64 and ARM64 only)"
#endif

/* Vormelind.dll in the folder of the running host. */
static int FindModulePath(char *pszPath, DWORD cchPath)
{
    DWORD cch = GetModuleFileNameA(NULL, pszPath, cchPath);
    char *pszSlash;
    if (cch == 0 || cch >= cchPath)
        return 0;
    pszSlash = strrchr(pszPath, '\\');
    if (!pszSlash || (size_t)(pszSlash + 1 - pszPath) + sizeof("Vormelind.dll") > cchPath)
        return 0;
    strcpy(pszSlash + 1, "Vormelind.dll");
    return 1;
}

/* Says in words why the module at pszPath could not be loaded. */
static void ReportLoadFailure(const char *pszPath, DWORD dwError)
{
    char szReason[256];
    DWORD cch;

    if (GetFileAttributesA(pszPath) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr,
                "host-loadlib: there is no %s: put the kit's bin/Vormelind.dll beside the host\n",
                pszPath);
        return;
    }
    if (dwError == ERROR_BAD_EXE_FORMAT) {
        fprintf(
            stderr,
            "host-loadlib: %s is no DLL this host can load: a DLL of another architecture, or no "
            "DLL at all. This host is %s one: it takes bin/Vormelind.dll from the " HOST_KIT
            " kit\n",
            pszPath, HOST_MACHINE);
        return;
    }
    cch = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, dwError,
                         0, szReason, sizeof(szReason), NULL);
    while (cch > 0 &&
           (szReason[cch - 1] == '\r' || szReason[cch - 1] == '\n' || szReason[cch - 1] == ' '))
        szReason[--cch] = '\0';
    fprintf(stderr, "host-loadlib: cannot load %s: %s (error %lu)\n", pszPath,
            cch > 0 ? szReason : "the system gives no reason", (unsigned long)dwError);
}

int main(void)
{
    char szPath[MAX_PATH];
    char szText[VORMELIND_DX_TEXT_MAX];
    unsigned long dwPacked = 0;
    HMODULE hModule;
    VORMELIND_PFN_ADD pfnAdd;
    VORMELIND_PFN_GETDXVER pfnGetDXVer;
    VORMELIND_PFN_GETOSVER pfnGetOSVer;
    VORMELIND_PFN_GETSPVER pfnGetSPVer;
    long hr;

    if (!FindModulePath(szPath, sizeof(szPath))) {
        fprintf(stderr,
                "host-loadlib: cannot work out the path of Vormelind.dll beside the host\n");
        return 1;
    }
    hModule = LoadLibraryA(szPath);
    if (!hModule) {
        ReportLoadFailure(szPath, GetLastError());
        return 1;
    }
    pfnAdd = VORMELIND_PROC(VORMELIND_PFN_ADD, GetProcAddress(hModule, "Add"));
    pfnGetDXVer = VORMELIND_PROC(VORMELIND_PFN_GETDXVER, GetProcAddress(hModule, "GetDXVer"));
    pfnGetOSVer = VORMELIND_PROC(VORMELIND_PFN_GETOSVER, GetProcAddress(hModule, "GetOSVer"));
    pfnGetSPVer = VORMELIND_PROC(VORMELIND_PFN_GETSPVER, GetProcAddress(hModule, "GetSPVer"));
    if (!pfnAdd || !pfnGetDXVer || !pfnGetOSVer || !pfnGetSPVer) {
        fprintf(stderr,
                "host-loadlib: %s lacks one of Add, GetDXVer, GetOSVer, GetSPVer: "
                "not the module this host was built for\n",
                szPath);
        FreeLibrary(hModule);
        return 1;
    }

    printf("Add(2, 3) = %d\n", pfnAdd(2, 3));
    printf("GetOSVer() = 0x%08lX\n", pfnGetOSVer());
    printf("GetSPVer() = %u\n", (unsigned)pfnGetSPVer());
    hr = pfnGetDXVer(&dwPacked, szText, (int)sizeof(szText));
    if (hr < 0)
        printf("GetDXVer() failed: 0x%08lX\n", (unsigned long)hr);
    else
        printf("GetDXVer() = %s, packed 0x%08lX\n", szText, dwPacked);
    FreeLibrary(hModule);
    return hr < 0 ? 1 : 0;
}

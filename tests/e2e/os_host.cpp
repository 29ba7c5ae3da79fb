// The OS matrix host: prints what Windows reports to a 32-bit program and
// what Vormelind.dll answers, as key=value pairs on two lines, so that the
// driver can tell a changed platform from a fault of ours.
// Usage: e2e_os_host PATH_OF_DLL
//
// The same source is built twice: e2e_os_host without a compatibility
// manifest, the host the code table is written for (Windows 8.1 and later
// read 6.2 without one), and e2e_os_host_manifest with a manifest that
// declares Windows 8.1 and 10 (os_host_manifest.rc), to which they report
// their own versions.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "module.h"

namespace
{

typedef void(WINAPI *PFN_GETNATIVESYSTEMINFO)(SYSTEM_INFO *);

// What the identification reads, asked the same way but by our own calls.
void PrintPlatform()
{
    OSVERSIONINFOEXA osvi;
    memset(&osvi, 0, sizeof(osvi));
    osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    BOOL fExtended = GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&osvi));
    if (!fExtended) {
        osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&osvi)))
            printf("platform: error=GetVersionExA\n");
    }

    // Looked up, not imported: the host must load on every persona.
    SYSTEM_INFO si;
    memset(&si, 0, sizeof(si));
    FARPROC pfn = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo");
    if (pfn)
        reinterpret_cast<PFN_GETNATIVESYSTEMINFO>(reinterpret_cast<void *>(pfn))(&si);
    else
        GetSystemInfo(&si);

    printf("platform: extended=%d major=%lu minor=%lu build=%lu platformid=%lu producttype=%u "
           "suitemask=0x%04x spmajor=%u nativeinfo=%d arch=%u mediacenter=%d serverr2=%d\n",
           fExtended ? 1 : 0, osvi.dwMajorVersion, osvi.dwMinorVersion, osvi.dwBuildNumber,
           osvi.dwPlatformId, osvi.wProductType, osvi.wSuiteMask, osvi.wServicePackMajor,
           pfn ? 1 : 0, si.wProcessorArchitecture, GetSystemMetrics(SM_MEDIACENTER),
           GetSystemMetrics(SM_SERVERR2));
}

int PrintModuleAnswers(const char *pszPath)
{
    vormelind_test::Module module;
    if (module.Load(pszPath)) {
        printf("vormelind: osver=0x%08lx spver=%u\n", module.pfnGetOSVer(), module.pfnGetSPVer());
        return 0;
    }
    if (module.Get())
        printf("vormelind: error=GetProcAddress\n");
    else
        printf("vormelind: error=LoadLibrary lasterror=%lu\n", module.GetLoadError());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: e2e_os_host PATH_OF_DLL\n");
        return 2;
    }
    PrintPlatform();
    const int nExit = PrintModuleAnswers(argv[1]);
    fflush(stdout);
    return nExit;
}

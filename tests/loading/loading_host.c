/* A host as an attacker would set it up beside a planted version.dll: it
 * imports only KERNEL32 and msvcrt, both KnownDLLs, so whatever else comes
 * into the process comes with Vormelind.dll. It loads the module by the full
 * path it is given, calls the four exports and prints their answers, one to a
 * line, for the driver to compare with those of a clean folder.
 *
 * Usage: loading_host MODULE_PATH
 *        loading_host --load NAME...   load each NAME by its bare name, as an
 *                                      importer of it would, then free them
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "vormelind.h"

static int LoadByName(int cNames, char **ppszNames)
{
    HMODULE ahModules[16];
    int i;
    if (cNames > 16)
        cNames = 16;
    for (i = 0; i < cNames; ++i) {
        ahModules[i] = LoadLibraryA(ppszNames[i]);
        if (!ahModules[i]) {
            printf("LoadLibrary(%s) failed: %lu\n", ppszNames[i], GetLastError());
            return 1;
        }
    }
    for (i = cNames; i-- > 0;)
        FreeLibrary(ahModules[i]);
    printf("loaded %d by name\n", cNames);
    return 0;
}

int main(int argc, char **argv)
{
    HMODULE hModule;
    VORMELIND_PFN_ADD pfnAdd;
    VORMELIND_PFN_GETDXVER pfnGetDXVer;
    VORMELIND_PFN_GETOSVER pfnGetOSVer;
    VORMELIND_PFN_GETSPVER pfnGetSPVer;
    char szText[VORMELIND_DX_TEXT_MAX];
    unsigned long ulPacked = 0;
    long lResult;

    if (argc >= 2 && strcmp(argv[1], "--load") == 0)
        return LoadByName(argc - 2, argv + 2);
    if (argc != 2) {
        fprintf(stderr, "usage: loading_host MODULE_PATH | --load NAME...\n");
        return 2;
    }

    hModule = LoadLibraryA(argv[1]);
    if (!hModule) {
        printf("LoadLibrary(%s) failed: %lu\n", argv[1], GetLastError());
        return 1;
    }
    pfnAdd = VORMELIND_PROC(VORMELIND_PFN_ADD, GetProcAddress(hModule, "Add"));
    pfnGetDXVer = VORMELIND_PROC(VORMELIND_PFN_GETDXVER, GetProcAddress(hModule, "GetDXVer"));
    pfnGetOSVer = VORMELIND_PROC(VORMELIND_PFN_GETOSVER, GetProcAddress(hModule, "GetOSVer"));
    pfnGetSPVer = VORMELIND_PROC(VORMELIND_PFN_GETSPVER, GetProcAddress(hModule, "GetSPVer"));
    if (!pfnAdd || !pfnGetDXVer || !pfnGetOSVer || !pfnGetSPVer) {
        printf("an export is missing\n");
        return 1;
    }

    printf("Add(2, 3) = %d\n", pfnAdd(2, 3));
    printf("GetOSVer() = 0x%08lX\n", pfnGetOSVer());
    printf("GetSPVer() = %u\n", (unsigned)pfnGetSPVer());
    memset(szText, 0, sizeof(szText));
    lResult = pfnGetDXVer(&ulPacked, szText, (int)sizeof(szText));
    printf("GetDXVer() = %ld, 0x%08lX, \"%s\"\n", lResult, ulPacked, szText);

    FreeLibrary(hModule);
    return 0;
}

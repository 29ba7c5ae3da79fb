/* A module with the toolchain's start-up and shut-down code and an entry
 * point like the library's, and nothing else: it shows what of the load cost
 * belongs to the runtime rather than to the library. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved)
{
    (void)pReserved;
    if (dwReason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(hInstance);
    return TRUE;
}

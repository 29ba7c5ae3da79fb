/* host_manifest.c - a host whose manifest declares Windows 8.1 and 10
 * (host-manifest.manifest, linked in through host-manifest.rc).
 *
 * Windows tells a program without such a manifest that Windows 8.1, 10 and
 * 11 are 6.2; this one is told what they are. It prints the version it is
 * given and what the module makes of it: the module's table of codes stops
 * at 6.2, so on 8.1 and later GetOSVer answers 0 (not identified) here,
 * while a host without the manifest, like the probe, gets Windows 8's code.
 * The version is this host's to show, as the probe's "the system itself
 * reports" line does.
 */
#include <stdio.h>
#include <windows.h>

#include "vormelind.h"

int main(void)
{
    OSVERSIONINFOA osvi;
    unsigned long dwCode = GetOSVer();

    ZeroMemory(&osvi, sizeof(osvi));
    osvi.dwOSVersionInfoSize = sizeof(osvi);
    if (!GetVersionExA(&osvi)) {
        fprintf(stderr, "host-manifest: GetVersionExA failed (error %lu)\n", GetLastError());
        return 1;
    }
    printf("Windows %lu.%lu.%lu\n", osvi.dwMajorVersion, osvi.dwMinorVersion, osvi.dwBuildNumber);
    if (dwCode == VORMELIND_OS_UNKNOWN)
        printf("GetOSVer() = 0x%08lX: not identified (newer than Windows 8, or not in the "
               "module's table)\n",
               dwCode);
    else
        printf("GetOSVer() = 0x%08lX\n", dwCode);
    return 0;
}

/*
 * host_implib.c - a host that links Vormelind.dll through its import library.
 *
 * The loader maps the module when the host starts, and the calls go straight
 * in through the prototypes of vormelind.h.
 */
#include <stdio.h>

#include "vormelind.h"

int main(void)
{
    unsigned long dwPacked = 0;
    char szText[VORMELIND_DX_TEXT_MAX];
    unsigned long dwOSVer = GetOSVer();
    unsigned short wSPVer = GetSPVer();
    long hr = GetDXVer(&dwPacked, szText, (int)sizeof(szText));

    printf("Add(2, 3) = %d\n", Add(2, 3));
    printf("GetOSVer() = 0x%08lX (family 0x%04lX, variant 0x%04lX)\n", dwOSVer,
           VORMELIND_OS_FAMILY(dwOSVer), VORMELIND_OS_VARIANT(dwOSVer));
    printf("GetSPVer() = %u\n", (unsigned)wSPVer);
    if (hr < 0) {
        printf("GetDXVer() failed: 0x%08lX\n", (unsigned long)hr);
        return 1;
    }
    printf("GetDXVer() = %s, packed 0x%08lX (major %lu, minor %lu, letter '%c')\n", szText,
           dwPacked, VORMELIND_DX_MAJOR(dwPacked), VORMELIND_DX_MINOR(dwPacked),
           VORMELIND_DX_LETTER(dwPacked));
    return 0;
}

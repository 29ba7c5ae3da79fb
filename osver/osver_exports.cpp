// Exports GetOSVer and GetSPVer.
#include "osver_win32.h"

// Win32Os holds no state, so each export builds its own and asks Windows afresh.
extern "C" unsigned long __cdecl GetOSVer(void)
{
    vormelind::Win32Os os;
    return vormelind::GetOSVer(os);
}

extern "C" unsigned short __cdecl GetSPVer(void)
{
    vormelind::Win32Os os;
    return vormelind::GetSPVer(os);
}

// Exports GetDXVer.
#include "dxver_win32.h"
#include "vormelind.h"

// Binds the query to Win32 and returns its HRESULT as long.
extern "C" long __cdecl GetDXVer(unsigned long *pVersion, char *pszVersion, int cchVersion)
{
    // Holds no state, so nothing carries over between calls.
    vormelind::DXVerWiring dx;
    return vormelind::GetDXVer(dx, pVersion, pszVersion, cchVersion);
}

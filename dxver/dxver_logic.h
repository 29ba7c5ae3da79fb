// GetDXVer: the DirectX version from the diagnostic provider or, when that
// fails, from the file ladder, as a packed number and as text.
//
// Written against a platform type TDx that offers:
//   HRESULT GetDXVerFromDiag(int *pMajor, int *pMinor, char *pLetter);
//   HRESULT GetDXVerFromFiles(int *pMajor, int *pMinor, char *pLetter);
#pragma once

#include <ctype.h>
#include <stdio.h>

#include "dxversion.h"

namespace vormelind
{

// 1 for a ... 26 for z; 0 for a blank and every other byte.
inline DWORD GetDXLetterIndex(char chLetter)
{
    const unsigned char uch = static_cast<unsigned char>(chLetter);
    return uch >= 'a' && uch <= 'z' ? uch - ('a' - 1u) : 0u;
}

// major << 16 | minor << 8 | letter index, in wrapping unsigned arithmetic:
// out-of-range parts carry into their neighbours rather than being clamped.
inline DWORD PackDXVer(int nMajor, int nMinor, char chLetter)
{
    return static_cast<DWORD>(nMajor) * 65536u + static_cast<DWORD>(nMinor) * 256u +
           GetDXLetterIndex(chLetter);
}

// tolower follows msvcrt's locale. The library never sets one, so the "C"
// locale holds and only A to Z change; every other byte stays as it is.
inline char LowerDXLetter(char chLetter)
{
    return static_cast<char>(tolower(static_cast<unsigned char>(chLetter)) & 0xFF);
}

// Writes at most cchVersion bytes and always ends the buffer in a zero byte;
// bytes between the text's end and the last byte are left as they were.
inline void FormatDXVer(char *pszVersion, int cchVersion, int nMajor, int nMinor, char chLetter)
{
    const size_t cbMax = static_cast<size_t>(cchVersion);
    if (chLetter == DXVER_LETTER_BLANK)
        _snprintf(pszVersion, cbMax, "%d.%d", nMajor, nMinor);
    else
        _snprintf(pszVersion, cbMax, "%d.%d%c", nMajor, nMinor,
                  static_cast<unsigned char>(chLetter));
    // The formatter leaves no terminator on a cut or exact fit.
    pszVersion[cchVersion - 1] = '\0';
}

template <class TDx>
HRESULT GetDXVer(TDx &dx, unsigned long *pVersion, char *pszVersion, int cchVersion)
{
    if (pVersion)
        *pVersion = 0;
    if (pszVersion && cchVersion > 0)
        pszVersion[0] = '\0';

    int nMajor = 0;
    int nMinor = 0;
    char chLetter = DXVER_LETTER_BLANK;
    if (FAILED(dx.GetDXVerFromDiag(&nMajor, &nMinor, &chLetter)) &&
        FAILED(dx.GetDXVerFromFiles(&nMajor, &nMinor, &chLetter)))
        return E_FAIL;

    const char chLower = LowerDXLetter(chLetter);
    if (pVersion)
        *pVersion = PackDXVer(nMajor, nMinor, chLower);
    if (pszVersion && cchVersion > 0)
        FormatDXVer(pszVersion, cchVersion, nMajor, nMinor, chLower);
    return S_OK;
}

} // namespace vormelind

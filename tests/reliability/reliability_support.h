// What the reliability tests share: the path of the built module, as the
// test's environment names it, and the rules for reading its answers.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>

#include "module.h"
#include "vormelind.h"
#include "wine_path.h"

namespace vormelind_test
{

// A path from the environment as Wine sees it: a Unix path lives on Z:.
inline std::string GetEnvWinPath(const char *pszName)
{
    const char *pszValue = getenv(pszName);
    return ToWinePath(pszValue ? pszValue : "");
}

inline std::string GetModulePath()
{
    return GetEnvWinPath("VORMELIND_DLL");
}

// One GetDXVer answer: result, packed version and text.
struct DXAnswer {
    long hr = 0;
    unsigned long ulPacked = 0;
    std::string strText;

    bool operator==(const DXAnswer &other) const
    {
        return hr == other.hr && ulPacked == other.ulPacked && strText == other.strText;
    }
};

inline DXAnswer AskDXVer(const Module &module)
{
    char szText[VORMELIND_DX_TEXT_MAX + 7];
    memset(szText, '#', sizeof(szText));
    DXAnswer answer;
    answer.ulPacked = 0xDEADBEEF;
    answer.hr = module.pfnGetDXVer(&answer.ulPacked, szText, static_cast<int>(sizeof(szText)));
    szText[sizeof(szText) - 1] = '\0';
    answer.strText = szText;
    return answer;
}

// The text that belongs to a packed version whose parts are in range:
// "major.minor" and the letter when there is one.
inline std::string FormatPackedDXVer(unsigned long ulPacked)
{
    char szText[32];
    const int nMajor = static_cast<int>(VORMELIND_DX_MAJOR(ulPacked));
    const int nMinor = static_cast<int>(VORMELIND_DX_MINOR(ulPacked));
    const unsigned long ulIndex = VORMELIND_DX_LETTER_INDEX(ulPacked);
    if (ulIndex == 0)
        _snprintf(szText, sizeof(szText), "%d.%d", nMajor, nMinor);
    else
        _snprintf(szText, sizeof(szText), "%d.%d%c", nMajor, nMinor,
                  static_cast<char>('a' - 1 + static_cast<int>(ulIndex)));
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

} // namespace vormelind_test

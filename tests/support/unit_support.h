// What the unit tests share: one log of the calls made into the fakes of the
// platform, the formatting that makes a logged call readable in a failure
// message, and the names of the rows of their case tables.
#pragma once

#include <stdio.h>
#include <windows.h>

#include "case_name.h"

#include <string>
#include <vector>

namespace vormelind_test
{

typedef std::vector<std::string> CallLog;

// A four-part file version a.b.c.d, built the way the fixed file information
// holds it: a and b in the most significant word, c and d in the least.
constexpr ULONGLONG FileVer(WORD wA, WORD wB, WORD wC, WORD wD)
{
    return (static_cast<ULONGLONG>((static_cast<DWORD>(wA) << 16) | wB) << 32) |
           ((static_cast<DWORD>(wC) << 16) | wD);
}

static_assert(FileVer(5, 1, 2258, 400) == 0x0005000108D20190ULL, "a.b.c.d layout");
static_assert(FileVer(4, 6, 3, 518) == 0x0004000600030206ULL, "a.b.c.d layout");

inline std::string FormatFileVer(ULONGLONG ullVer)
{
    char szText[32];
    _snprintf(szText, sizeof(szText), "%u.%u.%u.%u", static_cast<unsigned>(ullVer >> 48),
              static_cast<unsigned>((ullVer >> 32) & 0xFFFF),
              static_cast<unsigned>((ullVer >> 16) & 0xFFFF),
              static_cast<unsigned>(ullVer & 0xFFFF));
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

inline std::string FormatHex(unsigned long ulValue)
{
    char szText[16];
    _snprintf(szText, sizeof(szText), "0x%08lX", ulValue);
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

inline std::string FormatInt(long lValue)
{
    char szText[16];
    _snprintf(szText, sizeof(szText), "%ld", lValue);
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

// Names of wide-character arguments, narrowed for the log (they are ASCII).
inline std::string NarrowName(LPCWSTR pwszName)
{
    if (!pwszName)
        return "null";
    std::string strName;
    for (; *pwszName; ++pwszName)
        strName += *pwszName < 0x80 ? static_cast<char>(*pwszName) : '?';
    return strName;
}

} // namespace vormelind_test

// The DirectX version triple and the four-part file version.
#pragma once

#include <windows.h>

namespace vormelind
{

// A triple's letter when the release has none.
const char DXVER_LETTER_BLANK = ' ';

// A four-part file version a.b.c.d as one unsigned 64-bit value: the most
// significant word holds a and b, the least significant word c and d, so
// versions order as plain unsigned numbers.
inline ULONGLONG MakeFileVer(WORD wA, WORD wB, WORD wC, WORD wD)
{
    return (static_cast<ULONGLONG>(wA) << 48) | (static_cast<ULONGLONG>(wB) << 32) |
           (static_cast<ULONGLONG>(wC) << 16) | static_cast<ULONGLONG>(wD);
}

inline ULONGLONG MakeFileVer64(DWORD dwMS, DWORD dwLS)
{
    return (static_cast<ULONGLONG>(dwMS) << 32) | dwLS;
}

inline DWORD GetFileVerMS(ULONGLONG ullVer)
{
    return static_cast<DWORD>(ullVer >> 32);
}

inline DWORD GetFileVerLS(ULONGLONG ullVer)
{
    return static_cast<DWORD>(ullVer);
}

// The first part, a, of a.b.c.d.
inline WORD GetFileVerMajor(ULONGLONG ullVer)
{
    return static_cast<WORD>(ullVer >> 48);
}

// 1 when ullVer1 is the higher version, -1 when it is the lower, 0 when equal.
inline int CompareVer64(ULONGLONG ullVer1, ULONGLONG ullVer2)
{
    const DWORD dwMS1 = GetFileVerMS(ullVer1);
    const DWORD dwMS2 = GetFileVerMS(ullVer2);
    if (dwMS1 != dwMS2)
        return dwMS1 > dwMS2 ? 1 : -1;
    const DWORD dwLS1 = GetFileVerLS(ullVer1);
    const DWORD dwLS2 = GetFileVerLS(ullVer2);
    if (dwLS1 != dwLS2)
        return dwLS1 > dwLS2 ? 1 : -1;
    return 0;
}

} // namespace vormelind

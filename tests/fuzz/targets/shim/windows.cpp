/*
 * Implements a printf-style formatter and two string converters with deterministic results. Both
 * converters take their input length from one helper and count the output as they go; with an
 * output size of 0 they write nothing and return the size needed. The two mappings are not
 * inverses, so text does not survive a round trip.
 */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

int _snprintf(char *pszBuffer, size_t cchBuffer, const char *pszFormat, ...)
{
    char szText[4096];
    va_list args;
    va_start(args, pszFormat);
    const int cchText = vsnprintf(szText, sizeof(szText), pszFormat, args);
    va_end(args);
    if (cchText < 0)
        return -1;
    const size_t cchFull = static_cast<size_t>(cchText);
    if (cchFull < cchBuffer) {
        memcpy(pszBuffer, szText, cchFull + 1);
        return cchText;
    }
    memcpy(pszBuffer, szText, cchBuffer);
    return -1;
}

namespace
{

// The length to convert: through the terminator for -1.
int GetInputLength(int cchIn, size_t cchText)
{
    // The terminator is then converted and counted too: "ab" with -1 gives 3.
    return cchIn < 0 ? static_cast<int>(cchText) + 1 : cchIn;
}

} // namespace

int MultiByteToWideChar(UINT, DWORD, LPCSTR pszMulti, int cbMulti, LPWSTR pszWide, int cchWide)
{
    const int cbIn = GetInputLength(cbMulti, cbMulti < 0 ? strlen(pszMulti) : 0);
    int cchOut = 0;
    for (int ib = 0; ib < cbIn; ++ib) {
        unsigned int ch = static_cast<unsigned char>(pszMulti[ib]);
        // A lead byte that is last, or stands before the terminator, is converted alone, so a pair
        // never swallows the terminator. Bytes 0x81 0x40 become 0x4F40.
        if (ch >= 0x80 && ib + 1 < cbIn && pszMulti[ib + 1] != '\0')
            ch = 0x4E00 + ((ch & 0x7F) << 8) + static_cast<unsigned char>(pszMulti[++ib]);
        if (cchWide > 0) {
            if (cchOut >= cchWide)
                return 0;
            pszWide[cchOut] = static_cast<WCHAR>(ch);
        }
        ++cchOut;
    }
    return cchOut;
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR pszWide, int cchWide, LPSTR pszMulti, int cbMulti,
                        LPCCH, LPBOOL)
{
    const int cchIn = GetInputLength(cchWide, cchWide < 0 ? wcslen(pszWide) : 0);
    int cbOut = 0;
    for (int ich = 0; ich < cchIn; ++ich) {
        const unsigned int ch = static_cast<unsigned int>(pszWide[ich]) & 0xFFFF;
        const char rgb[2] = {static_cast<char>(ch < 0x80 ? ch : 0x80 | (ch >> 9)),
                             static_cast<char>(0x40 + (ch & 0x3F))};
        const int cb = ch < 0x80 ? 1 : 2;
        if (cbMulti > 0) {
            // Checked for the whole character, so a pair is never split at the buffer's end.
            if (cbOut + cb > cbMulti)
                return 0;
            memcpy(pszMulti + cbOut, rgb, static_cast<size_t>(cb));
        }
        cbOut += cb;
    }
    return cbOut;
}

// What the unit tests share: one log of the calls made into the fakes of the
// platform, the formatting that makes a logged call readable in a failure
// message, the names of the rows of their case tables, and a scripted system
// directory with the file versions in it.
#pragma once

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "case_name.h"
#include "ladder_table.h"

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

// The entry of the file that a path names by its last part, or NULL.
inline const FileEntry *FindFileEntry(const std::vector<FileEntry> &files, const char *pszPath)
{
    const char *pszFile = strrchr(pszPath, '\\');
    pszFile = pszFile ? pszFile + 1 : pszPath;
    for (const FileEntry &entry : files) {
        if (strcmp(entry.pszFile, pszFile) == 0)
            return &entry;
    }
    return NULL;
}

const char kSystemDir[] = "C:\\windows\\system32";
// As a scripted result: GetSystemDirectoryA returns the length of the text.
const UINT DIR_LENGTH = 0xFFFFFFFF;

inline UINT GetScriptedDirResult(const char *pszDir, UINT uDirResult)
{
    return uDirResult == DIR_LENGTH ? static_cast<UINT>(strlen(pszDir)) : uDirResult;
}

// A scripted GetSystemDirectoryA that logs its call. The text goes in even
// when the result says failure, so code that misread the result would go on
// to use the directory.
inline UINT ScriptGetSystemDirectoryA(CallLog &log, const char *pszDir, UINT uDirResult,
                                      LPSTR pszBuffer, UINT cchBuffer)
{
    log.push_back("GetSystemDirectoryA(" + FormatInt(static_cast<long>(cchBuffer)) + ")");
    const size_t cchDir = strlen(pszDir);
    const size_t cchCopy = cchDir < cchBuffer ? cchDir : cchBuffer;
    memcpy(pszBuffer, pszDir, cchCopy);
    if (cchCopy < cchBuffer)
        pszBuffer[cchCopy] = '\0';
    return GetScriptedDirResult(pszDir, uDirResult);
}

// A directory of cch characters, for lengths around what fits a buffer.
inline std::string GetLongDir(size_t cch)
{
    std::string strDir = "C:\\";
    while (strDir.size() < cch)
        strDir += 'x';
    return strDir;
}

// Whether the code under test may go on with the directory: a result of 0 is
// a failure, and one of MAX_PATH or more did not fit the buffer.
inline bool IsScriptedDirUsable(const char *pszDir, UINT uDirResult)
{
    const UINT uResult = GetScriptedDirResult(pszDir, uDirResult);
    return uResult != 0 && uResult < MAX_PATH;
}

} // namespace vormelind_test

// The system directory of a Wine prefix that is this process's own: a copy
// of a template, made for this run and thrown away after it
// (cmake/wine-prefix.sh --own), so tests change its files freely and put
// nothing back. Most files in it are hard links to the template's, which
// every other prefix shares: writing into one would change them all. So a
// file is never written in place here: it is removed, and a new file made
// under its name, which leaves the template's copy as it was.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "ladder_table.h"
#include "wine_path.h"

namespace vormelind_test
{

// What cmake/wine-prefix.sh --own leaves in a prefix of a test's own: the
// template's path.
const char OWN_PREFIX_MARKER[] = ".vormelind-own";

inline std::string JoinPath(const std::string &strDir, const char *pszName)
{
    return strDir + "\\" + pszName;
}

// The parts of the text between the separators, empty ones included.
inline std::vector<std::string> SplitText(const std::string &strText, char chSeparator)
{
    std::vector<std::string> parts;
    size_t iPart = 0;
    for (;;) {
        const size_t iEnd = strText.find(chSeparator, iPart);
        parts.push_back(strText.substr(iPart, iEnd == std::string::npos ? iEnd : iEnd - iPart));
        if (iEnd == std::string::npos)
            return parts;
        iPart = iEnd + 1;
    }
}

inline bool IsPresent(const std::string &strPath)
{
    return GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes a file (read-only or not) or an empty directory; true when it is
// gone, also when it was never there. Only the name goes: a file's other
// links keep their bytes.
inline bool RemoveEntry(const std::string &strPath)
{
    const DWORD dwAttributes = GetFileAttributesA(strPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryA(strPath.c_str()) != FALSE;
    SetFileAttributesA(strPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(strPath.c_str()) != FALSE;
}

// The bytes of a file; false when it cannot be read.
inline bool ReadFileBytes(const std::string &strPath, std::vector<BYTE> &bytes)
{
    bytes.clear();
    FILE *pFile = fopen(strPath.c_str(), "rb");
    if (!pFile)
        return false;
    BYTE rgb[4096];
    size_t cb;
    while ((cb = fread(rgb, 1, sizeof(rgb), pFile)) > 0)
        bytes.insert(bytes.end(), rgb, rgb + cb);
    fclose(pFile);
    return true;
}

// A new file under the name, which must be free: never an existing file
// opened for writing.
inline bool WriteNewFile(const std::string &strPath, const std::vector<BYTE> &bytes)
{
    const HANDLE hFile = CreateFileA(strPath.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD cbWritten = 0;
    const DWORD cb = static_cast<DWORD>(bytes.size());
    const BOOL fWritten = cb == 0 || WriteFile(hFile, bytes.data(), cb, &cbWritten, NULL);
    CloseHandle(hFile);
    return fWritten && cbWritten == cb;
}

class OwnSystemDir
{
public:
    // Finds the system directory, and makes sure the prefix is this
    // process's own (VORMELIND_PREFIX names one that cmake/wine-prefix.sh
    // --own made); GetError() says why not.
    bool Open()
    {
        const char *pszPrefix = getenv("VORMELIND_PREFIX");
        const std::string strMarker =
            pszPrefix ? JoinPath(ToWinePath(pszPrefix), OWN_PREFIX_MARKER) : std::string();
        if (!pszPrefix || !IsPresent(strMarker))
            return Fail(std::string("the prefix (") + (pszPrefix ? pszPrefix : "unnamed") +
                        ") is not this test's own, and its files are not changed: declare the "
                        "test with vormelind_wine_test(... OWN)");
        char szDir[MAX_PATH];
        const UINT cchDir = GetSystemDirectoryA(szDir, MAX_PATH);
        if (cchDir == 0 || cchDir >= MAX_PATH)
            return Fail("cannot find the system directory");
        m_strDir.assign(szDir, cchDir);
        m_strPrefix = ToWinePath(pszPrefix);
        return true;
    }

    std::string GetPath(const char *pszName) const { return JoinPath(m_strDir, pszName); }

    // The prefix as this process names it (Z:...).
    const std::string &GetPrefix() const { return m_strPrefix; }

    bool Remove(const char *pszName) { return !m_strDir.empty() && RemoveEntry(GetPath(pszName)); }

    bool RemoveAll()
    {
        bool fRemoved = true;
        for (const std::string &strName : GetLadderFiles())
            fRemoved = Remove(strName.c_str()) && fRemoved;
        return fRemoved;
    }

    // A new copy of the file strFrom under the name pszName.
    bool Put(const char *pszName, const std::string &strFrom)
    {
        return Remove(pszName) && CopyFileA(strFrom.c_str(), GetPath(pszName).c_str(), TRUE);
    }

    // A new file of these bytes under the name pszName.
    bool Write(const char *pszName, const std::vector<BYTE> &bytes)
    {
        return Remove(pszName) && WriteNewFile(GetPath(pszName), bytes);
    }

    // An empty directory under the name pszName.
    bool MakeDir(const char *pszName)
    {
        return Remove(pszName) && CreateDirectoryA(GetPath(pszName).c_str(), NULL);
    }

    const std::string &GetError() const { return m_strError; }

private:
    std::string m_strDir;
    std::string m_strPrefix;
    std::string m_strError;

    bool Fail(const std::string &strError)
    {
        m_strError = strError;
        return false;
    }
};

} // namespace vormelind_test

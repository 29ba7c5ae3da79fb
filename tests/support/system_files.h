// The file ladder's files in a test prefix's system directory, for suites
// that replace them. The prefix's own files are backed up once, beside the
// Windows folder, before anything is changed; the backup is marked complete
// only when whole, and a run that finds it complete restores from it first,
// which mends whatever a run that died half-way left behind.
#pragma once

#include <windows.h>

#include <string>

#include "ladder_table.h"

namespace vormelind_test
{

inline std::string JoinPath(const std::string &strDir, const char *pszName)
{
    return strDir + "\\" + pszName;
}

inline bool IsPresent(const std::string &strPath)
{
    return GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes a file (read-only or not) or an empty directory; true when it is
// gone, also when it was never there.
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

class SystemFiles
{
public:
    // pszBackupName: the backup's folder in the root of the system drive,
    // one for each suite, as each suite has a prefix of its own.
    explicit SystemFiles(const char *pszBackupName) : m_pszBackupName(pszBackupName) {}

    // Finds the system directory, then restores from a complete backup or
    // takes one. Nothing else may be called before it succeeds.
    bool Open()
    {
        char szDir[MAX_PATH];
        const UINT cchDir = GetSystemDirectoryA(szDir, MAX_PATH);
        if (cchDir == 0 || cchDir >= MAX_PATH)
            return false;
        m_strSystemDir.assign(szDir, cchDir);
        m_strBackupDir = m_strSystemDir.substr(0, 3) + m_pszBackupName;
        if (IsPresent(GetMarkerPath()))
            return Restore();
        return TakeBackup();
    }

    // Every ladder file as the prefix had it; one missing from the backup
    // was missing from the prefix.
    bool Restore() const
    {
        bool fRestored = true;
        for (const std::string &strName : GetLadderFiles()) {
            const std::string strBackup = JoinPath(m_strBackupDir, strName.c_str());
            const std::string strSystem = GetPath(strName.c_str());
            fRestored = RemoveEntry(strSystem) && fRestored;
            if (IsPresent(strBackup))
                fRestored = CopyFileA(strBackup.c_str(), strSystem.c_str(), FALSE) && fRestored;
        }
        return fRestored;
    }

    bool RemoveAll() const
    {
        bool fRemoved = true;
        for (const std::string &strName : GetLadderFiles())
            fRemoved = Remove(strName.c_str()) && fRemoved;
        return fRemoved;
    }

    bool Remove(const char *pszName) const { return RemoveEntry(GetPath(pszName)); }

    // A copy of the file strFrom under the ladder's name pszName.
    bool Put(const char *pszName, const std::string &strFrom) const
    {
        return RemoveEntry(GetPath(pszName)) &&
               CopyFileA(strFrom.c_str(), GetPath(pszName).c_str(), FALSE) != FALSE;
    }

    std::string GetPath(const char *pszName) const { return JoinPath(m_strSystemDir, pszName); }

private:
    std::string GetMarkerPath() const { return JoinPath(m_strBackupDir, "backup-complete"); }

    bool TakeBackup() const
    {
        if (!CreateDirectoryA(m_strBackupDir.c_str(), NULL) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        for (const std::string &strName : GetLadderFiles()) {
            const std::string strBackup = JoinPath(m_strBackupDir, strName.c_str());
            const std::string strSystem = GetPath(strName.c_str());
            if (!RemoveEntry(strBackup))
                return false;
            const DWORD dwAttributes = GetFileAttributesA(strSystem.c_str());
            if (dwAttributes != INVALID_FILE_ATTRIBUTES &&
                !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !CopyFileA(strSystem.c_str(), strBackup.c_str(), FALSE))
                return false;
        }
        const HANDLE hMarker = CreateFileA(GetMarkerPath().c_str(), GENERIC_WRITE, 0, NULL,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (hMarker == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(hMarker);
        return true;
    }

    const char *m_pszBackupName;
    std::string m_strSystemDir;
    std::string m_strBackupDir;
};

} // namespace vormelind_test

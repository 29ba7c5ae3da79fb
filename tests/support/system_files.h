// The file ladder's files in a test prefix's system directory, for suites
// that replace them. Before anything is changed, the prefix's own files are
// backed up in a folder beside the Windows folder, with a manifest that says
// for each name whether the prefix had the file (and the backup holds its
// copy) or had none. Every run restores from it first, which mends whatever a
// run that died half-way left behind, then backs up any ladder name the
// manifest lacks (the ladder table grew). A name the manifest does not list
// is never touched, so nothing is deleted that the tests did not put there.
// A backup folder that is not as this code leaves it is refused, not guessed
// at; one of the layout before manifests is taken over only where it matches
// the prefix exactly.
//
// LadderBackup is the decision logic, written against a platform type TFs
// that offers:
//   std::string GetSystemDir();              empty when it cannot tell
//   DWORD GetAttributes(const std::string &strPath);  INVALID_FILE_ATTRIBUTES when absent
//   bool CopyOver(const std::string &strFrom, const std::string &strTo);  replaces strTo
//   bool RemoveFile(const std::string &strPath);      read-only ones too
//   bool RemoveEmptyDir(const std::string &strPath);
//   bool MakeDir(const std::string &strPath);
//   bool IsEmptyDir(const std::string &strPath);
//   bool ReadText(const std::string &strPath, std::string &strText);  the bytes as they are
//   bool WriteText(const std::string &strPath, const std::string &strText);  replaces at once
// Win32Fs binds it to the platform; the unit tests bind it to a fake.
#pragma once

#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "ladder_table.h"

namespace vormelind_test
{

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

// The first line of every manifest; a later layout would change it.
const char BACKUP_MANIFEST_HEADER[] = "vormelind ladder backup 1";
const char BACKUP_MANIFEST_NAME[] = "manifest.txt";
// What the layout before manifests left once its backup was whole.
const char OLD_BACKUP_MARKER[] = "backup-complete";

template <class TFs> class LadderBackup
{
public:
    // pszBackupName: the backup's folder in the root of the system drive,
    // one for each suite, as each suite has a prefix of its own.
    LadderBackup(TFs &fs, const char *pszBackupName) : m_fs(fs), m_pszBackupName(pszBackupName) {}

    // Finds the system directory and the backup, restores from the backup,
    // and backs up every ladder name it lacks. Nothing else may be called
    // before it succeeds; GetError() says why it did not.
    bool Open()
    {
        m_strSystemDir = m_fs.GetSystemDir();
        if (m_strSystemDir.size() < 3)
            return Fail("cannot find the system directory");
        m_strBackupDir = m_strSystemDir.substr(0, 3) + m_pszBackupName;
        m_entries.clear();
        if (!LoadOrCreate() || !CheckCopies() || !Restore())
            return false;
        for (const std::string &strName : GetLadderFiles()) {
            if (!Holds(strName) && !TakeBackup(strName))
                return false;
        }
        return true;
    }

    // Every name of the manifest as the prefix had it: the copy put back over
    // whatever is there, or whatever the tests put there removed.
    bool Restore()
    {
        bool fRestored = true;
        for (const Entry &entry : m_entries) {
            const std::string strSystem = GetPath(entry.strName);
            if (!(entry.fPresent ? PutBack(entry.strName) : RemoveEntry(strSystem)))
                fRestored = Fail("cannot restore " + strSystem);
        }
        return fRestored;
    }

    // Whether the backup records the name, so the tests may change it.
    bool Holds(const std::string &strName) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.strName == strName)
                return true;
        }
        return false;
    }

    // Removes a file or an empty directory that a test put under a name the
    // backup holds.
    bool RemoveEntry(const std::string &strPath)
    {
        const DWORD dwAttributes = m_fs.GetAttributes(strPath);
        if (dwAttributes == INVALID_FILE_ATTRIBUTES)
            return true;
        if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return m_fs.RemoveEmptyDir(strPath);
        return m_fs.RemoveFile(strPath);
    }

    std::string GetPath(const std::string &strName) const
    {
        return JoinPath(m_strSystemDir, strName.c_str());
    }

    const std::string &GetError() const { return m_strError; }

private:
    struct Entry {
        std::string strName;
        bool fPresent; // the prefix had the file, and the backup holds its copy
    };

    TFs &m_fs;
    const char *m_pszBackupName;
    std::string m_strSystemDir;
    std::string m_strBackupDir;
    std::vector<Entry> m_entries;
    std::string m_strError;

    bool Fail(const std::string &strError)
    {
        m_strError = strError;
        return false;
    }

    // A backup this code did not make: say so, and what to do about it.
    bool Refuse(const std::string &strWhat)
    {
        return Fail(m_strBackupDir + " " + strWhat +
                    ": not a backup these tests made (an older layout's, or another program's), "
                    "so nothing is restored from it. If the prefix's own files are intact, "
                    "remove that folder; else remove the prefix to have it made afresh");
    }

    // A directory (or a read-only file) that a test put there goes first.
    bool PutBack(const std::string &strName)
    {
        const std::string strSystem = GetPath(strName);
        const std::string strBackup = GetBackupPath(strName);
        const DWORD dwAttributes = m_fs.GetAttributes(strSystem);
        if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !m_fs.RemoveEmptyDir(strSystem))
            return false;
        if (m_fs.CopyOver(strBackup, strSystem))
            return true;
        return RemoveEntry(strSystem) && m_fs.CopyOver(strBackup, strSystem);
    }

    std::string GetBackupPath(const std::string &strName) const
    {
        return JoinPath(m_strBackupDir, strName.c_str());
    }

    std::string GetManifestPath() const { return GetBackupPath(BACKUP_MANIFEST_NAME); }

    bool LoadOrCreate()
    {
        const DWORD dwAttributes = m_fs.GetAttributes(m_strBackupDir);
        if (dwAttributes == INVALID_FILE_ATTRIBUTES) {
            if (!m_fs.MakeDir(m_strBackupDir))
                return Fail("cannot create " + m_strBackupDir);
            return SaveManifest();
        }
        if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return Refuse("is a file");
        if (m_fs.GetAttributes(GetManifestPath()) != INVALID_FILE_ATTRIBUTES)
            return LoadManifest();
        // A run that died before its first manifest leaves the folder empty.
        if (m_fs.IsEmptyDir(m_strBackupDir))
            return SaveManifest();
        if (m_fs.GetAttributes(GetBackupPath(OLD_BACKUP_MARKER)) != INVALID_FILE_ATTRIBUTES)
            return AdoptOldLayout();
        return Refuse("holds files but no " + std::string(BACKUP_MANIFEST_NAME));
    }

    // The layout before manifests: a marker and a copy of each file the
    // prefix had, with no record of which names were looked at. It is taken
    // over only where it cannot be wrong: every ladder name present in both
    // with the same bytes, or absent from both. Anything else (a test's file
    // left in place, a name backed up under another list) is refused.
    bool AdoptOldLayout()
    {
        for (const std::string &strName : GetLadderFiles()) {
            const bool fCopy = IsFile(GetBackupPath(strName));
            const bool fSystem = m_fs.GetAttributes(GetPath(strName)) != INVALID_FILE_ATTRIBUTES;
            if (fCopy != fSystem ||
                (fCopy && !IsSameFile(GetBackupPath(strName), GetPath(strName))))
                return Refuse("holds a backup of the layout before manifests that does not "
                              "match the prefix at " +
                              strName);
            m_entries.push_back({strName, fCopy});
        }
        return SaveManifest();
    }

    bool IsFile(const std::string &strPath)
    {
        const DWORD dwAttributes = m_fs.GetAttributes(strPath);
        return dwAttributes != INVALID_FILE_ATTRIBUTES &&
               !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool IsSameFile(const std::string &strPath1, const std::string &strPath2)
    {
        std::string strBytes1;
        std::string strBytes2;
        return IsFile(strPath1) && IsFile(strPath2) && m_fs.ReadText(strPath1, strBytes1) &&
               m_fs.ReadText(strPath2, strBytes2) && strBytes1 == strBytes2;
    }

    bool LoadManifest()
    {
        std::string strText;
        if (!m_fs.ReadText(GetManifestPath(), strText))
            return Fail("cannot read " + GetManifestPath());
        const std::vector<std::string> lines = SplitText(strText, '\n');
        if (lines.empty() || lines[0] != BACKUP_MANIFEST_HEADER)
            return Refuse("has a manifest that does not start with \"" +
                          std::string(BACKUP_MANIFEST_HEADER) + "\"");
        for (size_t i = 1; i < lines.size(); ++i) {
            if (!ParseEntry(lines[i]))
                return Refuse("has a manifest line not understood: \"" + lines[i] + "\"");
        }
        return true;
    }

    // "present <name>" or "absent <name>", each name once, no path in it.
    bool ParseEntry(const std::string &strLine)
    {
        const size_t iSpace = strLine.find(' ');
        if (iSpace == std::string::npos)
            return false;
        const std::string strState = strLine.substr(0, iSpace);
        const std::string strName = strLine.substr(iSpace + 1);
        if ((strState != "present" && strState != "absent") || strName.empty() ||
            strName.find_first_of("\\/: ") != std::string::npos || Holds(strName) ||
            strName == BACKUP_MANIFEST_NAME)
            return false;
        m_entries.push_back({strName, strState == "present"});
        return true;
    }

    bool CheckCopies()
    {
        for (const Entry &entry : m_entries) {
            if (entry.fPresent && !IsFile(GetBackupPath(entry.strName)))
                return Refuse("lists " + entry.strName + " as held but holds no copy");
        }
        return true;
    }

    bool SaveManifest()
    {
        std::string strText = BACKUP_MANIFEST_HEADER;
        for (const Entry &entry : m_entries)
            strText +=
                std::string("\n") + (entry.fPresent ? "present " : "absent ") + entry.strName;
        if (!m_fs.WriteText(GetManifestPath(), strText))
            return Fail("cannot write " + GetManifestPath());
        return true;
    }

    // The copy first, then the manifest that names it: a run that dies in
    // between leaves a copy no manifest names, which the next run replaces.
    bool TakeBackup(const std::string &strName)
    {
        const std::string strSystem = GetPath(strName);
        const DWORD dwAttributes = m_fs.GetAttributes(strSystem);
        const bool fPresent = dwAttributes != INVALID_FILE_ATTRIBUTES;
        if (fPresent && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return Fail(strSystem + " is a directory in a prefix not yet backed up; not guessing");
        if (fPresent && !m_fs.CopyOver(strSystem, GetBackupPath(strName)))
            return Fail("cannot back up " + strSystem);
        m_entries.push_back({strName, fPresent});
        return SaveManifest();
    }
};

// The platform's files.
class Win32Fs
{
public:
    std::string GetSystemDir()
    {
        char szDir[MAX_PATH];
        const UINT cchDir = GetSystemDirectoryA(szDir, MAX_PATH);
        return cchDir == 0 || cchDir >= MAX_PATH ? std::string() : std::string(szDir, cchDir);
    }

    DWORD GetAttributes(const std::string &strPath) { return GetFileAttributesA(strPath.c_str()); }

    bool CopyOver(const std::string &strFrom, const std::string &strTo)
    {
        return CopyFileA(strFrom.c_str(), strTo.c_str(), FALSE) != FALSE;
    }

    bool RemoveFile(const std::string &strPath)
    {
        SetFileAttributesA(strPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileA(strPath.c_str()) != FALSE;
    }

    bool RemoveEmptyDir(const std::string &strPath)
    {
        return RemoveDirectoryA(strPath.c_str()) != FALSE;
    }

    bool MakeDir(const std::string &strPath)
    {
        return CreateDirectoryA(strPath.c_str(), NULL) != FALSE;
    }

    bool IsEmptyDir(const std::string &strPath)
    {
        WIN32_FIND_DATAA data;
        const HANDLE hFind = FindFirstFileA(JoinPath(strPath, "*").c_str(), &data);
        if (hFind == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_FILE_NOT_FOUND;
        bool fEmpty = true;
        do {
            const std::string strName = data.cFileName;
            fEmpty = fEmpty && (strName == "." || strName == "..");
        } while (fEmpty && FindNextFileA(hFind, &data));
        FindClose(hFind);
        return fEmpty;
    }

    bool ReadText(const std::string &strPath, std::string &strText)
    {
        const HANDLE hFile = CreateFileA(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile == INVALID_HANDLE_VALUE)
            return false;
        strText.clear();
        char rgch[4096];
        for (;;) {
            DWORD cbRead = 0;
            if (!ReadFile(hFile, rgch, sizeof(rgch), &cbRead, NULL)) {
                CloseHandle(hFile);
                return false;
            }
            if (cbRead == 0)
                break;
            strText.append(rgch, cbRead);
        }
        CloseHandle(hFile);
        return true;
    }

    // Written beside the file and moved over it, so a reader finds the old
    // text or the new, never half of one.
    bool WriteText(const std::string &strPath, const std::string &strText)
    {
        const std::string strNew = strPath + ".new";
        const HANDLE hFile = CreateFileA(strNew.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile == INVALID_HANDLE_VALUE)
            return false;
        DWORD cbWritten = 0;
        const DWORD cb = static_cast<DWORD>(strText.size());
        const bool fWritten = WriteFile(hFile, strText.data(), cb, &cbWritten, NULL) != FALSE &&
                              cbWritten == cb && FlushFileBuffers(hFile) != FALSE;
        CloseHandle(hFile);
        return fWritten && MoveFileExA(strNew.c_str(), strPath.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }
};

// The ladder's files in this process's prefix, backed up as above.
class SystemFiles
{
public:
    explicit SystemFiles(const char *pszBackupName) : m_backup(m_fs, pszBackupName) {}
    SystemFiles(const SystemFiles &) = delete;
    SystemFiles &operator=(const SystemFiles &) = delete;

    bool Open()
    {
        m_fOpened = m_backup.Open();
        m_strError = m_backup.GetError();
        // The prefix as the build machine names it, for the advice above.
        const char *pszPrefix = getenv("VORMELIND_PREFIX");
        if (!m_fOpened && pszPrefix)
            m_strError += std::string(" (the prefix: ") + pszPrefix + ")";
        return m_fOpened;
    }

    bool Restore()
    {
        const bool fRestored = m_backup.Restore();
        m_strError = m_backup.GetError();
        return fRestored;
    }

    bool RemoveAll()
    {
        bool fRemoved = true;
        for (const std::string &strName : GetLadderFiles())
            fRemoved = Remove(strName.c_str()) && fRemoved;
        return fRemoved;
    }

    // Only names the backup holds are changed.
    bool Remove(const char *pszName)
    {
        return m_fOpened && m_backup.Holds(pszName) && m_backup.RemoveEntry(GetPath(pszName));
    }

    // A copy of the file strFrom under the ladder's name pszName.
    bool Put(const char *pszName, const std::string &strFrom)
    {
        return Remove(pszName) && m_fs.CopyOver(strFrom, GetPath(pszName));
    }

    std::string GetPath(const char *pszName) const { return m_backup.GetPath(pszName); }

    const std::string &GetError() const { return m_strError; }

private:
    Win32Fs m_fs;
    LadderBackup<Win32Fs> m_backup;
    bool m_fOpened = false;
    std::string m_strError;
};

} // namespace vormelind_test

// The backup of the ladder's files in a test prefix (tests/support/
// system_files.h) against a fake file system: what the manifest records,
// what a restore puts back, what a later run adds, and every state of a
// backup folder that it must refuse rather than guess at. Each case also
// proves that nothing was deleted but what the tests themselves put there.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "system_files.h"

namespace
{

using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_test::BACKUP_MANIFEST_HEADER;
using vormelind_test::GetLadderFiles;

const char kSystemDir[] = "C:\\windows\\system32";
const char kBackupName[] = "backup-test";
const char kBackupDir[] = "C:\\backup-test";
const char kManifest[] = "C:\\backup-test\\manifest.txt";

struct Node {
    bool fDir;
    std::string strContent;
};

class FakeFs
{
public:
    std::map<std::string, Node> nodes;
    std::set<std::string> failCopyTo; // CopyFile onto these paths fails
    std::vector<std::string> removed; // every file deleted or directory removed

    std::string GetSystemDir() { return kSystemDir; }

    DWORD GetAttributes(const std::string &strPath)
    {
        const auto it = nodes.find(strPath);
        if (it == nodes.end())
            return INVALID_FILE_ATTRIBUTES;
        return it->second.fDir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    }

    bool CopyOver(const std::string &strFrom, const std::string &strTo)
    {
        const auto it = nodes.find(strFrom);
        if (it == nodes.end() || it->second.fDir || IsDir(strTo) || !HasParent(strTo) ||
            failCopyTo.count(strTo))
            return false;
        nodes[strTo] = it->second;
        return true;
    }

    bool RemoveFile(const std::string &strPath)
    {
        if (!IsFile(strPath))
            return false;
        nodes.erase(strPath);
        removed.push_back(strPath);
        return true;
    }

    bool RemoveEmptyDir(const std::string &strPath)
    {
        if (!IsDir(strPath) || !IsEmptyDir(strPath))
            return false;
        nodes.erase(strPath);
        removed.push_back(strPath);
        return true;
    }

    bool MakeDir(const std::string &strPath)
    {
        if (nodes.count(strPath) || !HasParent(strPath))
            return false;
        nodes[strPath] = {true, ""};
        return true;
    }

    bool IsEmptyDir(const std::string &strPath)
    {
        for (const auto &node : nodes) {
            if (node.first.compare(0, strPath.size() + 1, strPath + "\\") == 0)
                return false;
        }
        return true;
    }

    bool ReadText(const std::string &strPath, std::string &strText)
    {
        if (!IsFile(strPath))
            return false;
        strText = nodes[strPath].strContent;
        return true;
    }

    bool WriteText(const std::string &strPath, const std::string &strText)
    {
        if (IsDir(strPath) || !HasParent(strPath))
            return false;
        nodes[strPath] = {false, strText};
        return true;
    }

    void PutFile(const std::string &strPath, const std::string &strContent)
    {
        nodes[strPath] = {false, strContent};
    }

    // Everything inside a directory, by path.
    std::map<std::string, Node> GetTree(const std::string &strDir) const
    {
        std::map<std::string, Node> tree;
        for (const auto &node : nodes) {
            if (node.first.compare(0, strDir.size() + 1, strDir + "\\") == 0)
                tree.insert(node);
        }
        return tree;
    }

private:
    bool IsDir(const std::string &strPath) const
    {
        const auto it = nodes.find(strPath);
        return it != nodes.end() && it->second.fDir;
    }

    bool IsFile(const std::string &strPath) const
    {
        const auto it = nodes.find(strPath);
        return it != nodes.end() && !it->second.fDir;
    }

    // The root of the drive is always there.
    bool HasParent(const std::string &strPath) const
    {
        const std::string strParent = strPath.substr(0, strPath.rfind('\\'));
        return strParent == "C:" || IsDir(strParent);
    }
};

bool operator==(const Node &a, const Node &b)
{
    return a.fDir == b.fDir && a.strContent == b.strContent;
}

std::ostream &operator<<(std::ostream &os, const Node &node)
{
    return os << (node.fDir ? "<dir>" : node.strContent);
}

typedef vormelind_test::LadderBackup<FakeFs> Backup;

std::string SystemPath(const std::string &strName)
{
    return std::string(kSystemDir) + "\\" + strName;
}

std::string BackupPath(const std::string &strName)
{
    return std::string(kBackupDir) + "\\" + strName;
}

bool IsWineFile(const std::string &strName)
{
    const std::vector<vormelind_test::FileEntry> wine = vormelind_test::GetWineLadderFiles();
    return vormelind_test::FindFileByName(wine, strName.c_str()) != NULL;
}

// A prefix as Wine makes it: its own files under the ladder's names it ships,
// and files of its own that the ladder does not read.
FakeFs MakeWinePrefix()
{
    FakeFs fs;
    fs.nodes["C:\\windows"] = {true, ""};
    fs.nodes[kSystemDir] = {true, ""};
    for (const std::string &strName : GetLadderFiles()) {
        if (IsWineFile(strName))
            fs.PutFile(SystemPath(strName), "wine's " + strName);
    }
    fs.PutFile(SystemPath("dsound.dll"), "wine's dsound.dll");
    fs.PutFile(SystemPath("kernel32.dll"), "wine's kernel32.dll");
    return fs;
}

// The manifest that records the Wine prefix, names in the ladder's order.
std::string GetWineManifest()
{
    std::string strText = BACKUP_MANIFEST_HEADER;
    for (const std::string &strName : GetLadderFiles())
        strText += (IsWineFile(strName) ? "\npresent " : "\nabsent ") + strName;
    return strText;
}

// What a case puts in place: a fixture under every ladder name, a directory
// under the first the prefix lacks, and no file under the first it has.
void ChangeLikeATest(FakeFs &fs)
{
    for (const std::string &strName : GetLadderFiles())
        fs.PutFile(SystemPath(strName), "fixture");
    for (const std::string &strName : GetLadderFiles()) {
        if (!IsWineFile(strName)) {
            fs.nodes[SystemPath(strName)] = {true, ""};
            break;
        }
    }
    for (const std::string &strName : GetLadderFiles()) {
        if (IsWineFile(strName)) {
            fs.nodes.erase(SystemPath(strName));
            break;
        }
    }
}

// Deleted or removed only under the ladder's names, where the tests write.
void ExpectRemovedOnlyLadderNames(const FakeFs &fs)
{
    for (const std::string &strPath : fs.removed) {
        bool fLadder = false;
        for (const std::string &strName : GetLadderFiles())
            fLadder = fLadder || strPath == SystemPath(strName);
        EXPECT_TRUE(fLadder) << strPath << " was removed";
    }
}

// The prefix's files as they were, none removed, and a manifest of them all.
void ExpectPrefixAsItWasAndWholeBackup(FakeFs &fs, const std::map<std::string, Node> &before)
{
    EXPECT_EQ(before, fs.GetTree(kSystemDir));
    EXPECT_EQ(GetWineManifest(), fs.nodes[kManifest].strContent);
    EXPECT_EQ(std::vector<std::string>(), fs.removed);
}

TEST(LadderBackup, FirstOpenRecordsEveryNameAndChangesNothing)
{
    FakeFs fs = MakeWinePrefix();
    const auto before = fs.GetTree(kSystemDir);
    Backup backup(fs, kBackupName);

    ASSERT_TRUE(backup.Open()) << backup.GetError();

    ExpectPrefixAsItWasAndWholeBackup(fs, before);
    for (const std::string &strName : GetLadderFiles()) {
        EXPECT_EQ(IsWineFile(strName), fs.nodes.count(BackupPath(strName)) == 1) << strName;
        EXPECT_TRUE(backup.Holds(strName)) << strName;
    }
}

TEST(LadderBackup, RestorePutsBackExactlyWhatWasThere)
{
    FakeFs fs = MakeWinePrefix();
    const auto before = fs.GetTree(kSystemDir);
    Backup backup(fs, kBackupName);
    ASSERT_TRUE(backup.Open()) << backup.GetError();
    ChangeLikeATest(fs);

    ASSERT_TRUE(backup.Restore()) << backup.GetError();

    EXPECT_EQ(before, fs.GetTree(kSystemDir));
    ExpectRemovedOnlyLadderNames(fs);
}

// A run that died with its fixtures in place: the next one mends it first.
TEST(LadderBackup, NextRunRestoresWhatADeadRunLeft)
{
    FakeFs fs = MakeWinePrefix();
    const auto before = fs.GetTree(kSystemDir);
    {
        Backup dead(fs, kBackupName);
        ASSERT_TRUE(dead.Open()) << dead.GetError();
        ChangeLikeATest(fs);
    }
    Backup next(fs, kBackupName);

    ASSERT_TRUE(next.Open()) << next.GetError();

    EXPECT_EQ(before, fs.GetTree(kSystemDir));
    EXPECT_EQ(GetWineManifest(), fs.nodes[kManifest].strContent);
    ExpectRemovedOnlyLadderNames(fs);
}

// A backup taken when the ladder read fewer files: the names it lacks are
// backed up as they stand, Wine's own files kept; a name the ladder no
// longer reads is still put back as it was.
TEST(LadderBackup, LaterRunBacksUpNamesItLacks)
{
    FakeFs fs = MakeWinePrefix();
    const auto before = fs.GetTree(kSystemDir);
    const std::string strFirst = GetLadderFiles().front();
    fs.nodes[kBackupDir] = {true, ""};
    fs.PutFile(kManifest,
               std::string(BACKUP_MANIFEST_HEADER) + "\npresent dsound.dll\npresent " + strFirst);
    fs.PutFile(BackupPath("dsound.dll"), "wine's dsound.dll");
    fs.PutFile(BackupPath(strFirst), fs.nodes[SystemPath(strFirst)].strContent);
    // What a test of that time left in place.
    fs.PutFile(SystemPath("dsound.dll"), "fixture");
    fs.PutFile(SystemPath(strFirst), "fixture");
    Backup backup(fs, kBackupName);

    ASSERT_TRUE(backup.Open()) << backup.GetError();

    EXPECT_EQ(before, fs.GetTree(kSystemDir));
    std::string strExpected =
        std::string(BACKUP_MANIFEST_HEADER) + "\npresent dsound.dll\npresent " + strFirst;
    for (const std::string &strName : GetLadderFiles()) {
        if (strName != strFirst)
            strExpected += (IsWineFile(strName) ? "\npresent " : "\nabsent ") + strName;
    }
    EXPECT_EQ(strExpected, fs.nodes[kManifest].strContent);
    for (const std::string &strName : GetLadderFiles()) {
        if (IsWineFile(strName)) {
            EXPECT_EQ("wine's " + strName, fs.nodes[BackupPath(strName)].strContent);
        }
    }
    EXPECT_EQ(std::vector<std::string>(), fs.removed);
}

// A copy that fails half-way through the first backup: the manifest names
// only what is held, and the next run finishes the backup.
TEST(LadderBackup, BackupThatDiesHalfWayIsFinishedNextRun)
{
    FakeFs fs = MakeWinePrefix();
    const auto before = fs.GetTree(kSystemDir);
    std::string strFailing;
    for (const std::string &strName : GetLadderFiles()) {
        if (IsWineFile(strName))
            strFailing = strName;
    }
    fs.failCopyTo.insert(BackupPath(strFailing));
    {
        Backup dying(fs, kBackupName);
        EXPECT_FALSE(dying.Open());
        EXPECT_NE(std::string::npos, dying.GetError().find("cannot back up")) << dying.GetError();
        EXPECT_EQ(std::string::npos, fs.nodes[kManifest].strContent.find(strFailing));
    }
    fs.failCopyTo.clear();
    Backup next(fs, kBackupName);

    ASSERT_TRUE(next.Open()) << next.GetError();

    ExpectPrefixAsItWasAndWholeBackup(fs, before);
}

// A run that died before its first manifest leaves an empty folder.
TEST(LadderBackup, EmptyFolderStartsAfresh)
{
    FakeFs fs = MakeWinePrefix();
    fs.nodes[kBackupDir] = {true, ""};
    Backup backup(fs, kBackupName);

    ASSERT_TRUE(backup.Open()) << backup.GetError();

    EXPECT_EQ(GetWineManifest(), fs.nodes[kManifest].strContent);
}

// The layout before manifests, where every copy matches the prefix and
// every name it lacks the prefix lacks too: taken over as it stands.
FakeFs MakeOldLayout()
{
    FakeFs fs = MakeWinePrefix();
    fs.nodes[kBackupDir] = {true, ""};
    fs.PutFile(BackupPath("backup-complete"), "");
    for (const std::string &strName : GetLadderFiles()) {
        if (IsWineFile(strName))
            fs.PutFile(BackupPath(strName), fs.nodes[SystemPath(strName)].strContent);
    }
    return fs;
}

TEST(LadderBackup, OldLayoutThatMatchesIsTakenOver)
{
    FakeFs fs = MakeOldLayout();
    const auto before = fs.GetTree(kSystemDir);
    Backup backup(fs, kBackupName);

    ASSERT_TRUE(backup.Open()) << backup.GetError();

    ExpectPrefixAsItWasAndWholeBackup(fs, before);
}

// The loss this layout once caused: a file of Wine's that its list did not
// name has no copy, and restoring would have deleted it.
TEST(LadderBackup, OldLayoutLackingACopyIsRefused)
{
    FakeFs fs = MakeOldLayout();
    const std::string strLacking = vormelind_test::WINE_LADDER_FILES[0].pszFile;
    fs.nodes.erase(BackupPath(strLacking));
    const auto before = fs.nodes;
    Backup backup(fs, kBackupName);

    EXPECT_FALSE(backup.Open());

    EXPECT_NE(std::string::npos,
              backup.GetError().find("does not match the prefix at " + strLacking))
        << backup.GetError();
    EXPECT_EQ(before, fs.nodes);
}

// ---- States no run of this code leaves: refused, nothing touched ------------

struct RefusedCase {
    const char *pszName;
    std::vector<std::pair<std::string, std::string>> backupFiles; // name, content
    const char *pszError;                                         // a part of the message
};

std::string Manifest(const std::string &strLines)
{
    return std::string(BACKUP_MANIFEST_HEADER) + strLines;
}

// clang-format off
const std::vector<RefusedCase> kRefusedCases = {
    // The layout before manifests, with a test's file still in place.
    {"OldLayoutFixtureLeft", {{"backup-complete", ""}, {"ddraw.dll", "wine's ddraw.dll"}}, "does not match the prefix at ddraw.dll"},
    {"FilesWithoutManifest", {{"ddraw.dll", "wine's ddraw.dll"}},                        "holds files but no manifest.txt"},
    {"ManifestOfAnotherLayout", {{"manifest.txt", "vormelind ladder backup 0\npresent ddraw.dll"}}, "does not start with"},
    {"ManifestEmpty",        {{"manifest.txt", ""}},                                      "does not start with"},
    {"UnknownState",         {{"manifest.txt", Manifest("\nkept ddraw.dll")}},            "not understood"},
    {"NoName",               {{"manifest.txt", Manifest("\nabsent ")}},                   "not understood"},
    {"NameWithPath",         {{"manifest.txt", Manifest("\nabsent ..\\ddraw.dll")}},      "not understood"},
    {"NameTwice",            {{"manifest.txt", Manifest("\nabsent ddraw.dll\nabsent ddraw.dll")}}, "not understood"},
    {"ManifestNamesItself",  {{"manifest.txt", Manifest("\nabsent manifest.txt")}},       "not understood"},
    {"WindowsLineEnds",      {{"manifest.txt", Manifest("\r\nabsent ddraw.dll")}},        "does not start with"},
    {"CopyMissing",          {{"manifest.txt", Manifest("\npresent ddraw.dll")}},         "ddraw.dll as held but holds no copy"},
};
// clang-format on

class RefusedBackup : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedBackup, RefusesAndTouchesNothing)
{
    const RefusedCase &tc = GetParam();
    FakeFs fs = MakeWinePrefix();
    // What a run left in place, which a restore from a guess would change.
    fs.PutFile(SystemPath("ddraw.dll"), "fixture");
    fs.nodes[kBackupDir] = {true, ""};
    for (const auto &file : tc.backupFiles)
        fs.PutFile(BackupPath(file.first), file.second);
    const auto before = fs.nodes;
    Backup backup(fs, kBackupName);

    EXPECT_FALSE(backup.Open());

    EXPECT_NE(std::string::npos, backup.GetError().find(tc.pszError)) << backup.GetError();
    EXPECT_NE(std::string::npos, backup.GetError().find(kBackupDir)) << backup.GetError();
    EXPECT_EQ(before, fs.nodes);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedBackup, testing::ValuesIn(kRefusedCases), CaseName());

TEST(LadderBackup, RefusesAFileInPlaceOfItsFolder)
{
    FakeFs fs = MakeWinePrefix();
    fs.PutFile(kBackupDir, "not a folder");
    const auto before = fs.nodes;
    Backup backup(fs, kBackupName);

    EXPECT_FALSE(backup.Open());

    EXPECT_NE(std::string::npos, backup.GetError().find("is a file")) << backup.GetError();
    EXPECT_EQ(before, fs.nodes);
}

// A directory under a ladder name before any backup: not the tests', and
// not a file to copy.
TEST(LadderBackup, RefusesToBackUpADirectory)
{
    FakeFs fs = MakeWinePrefix();
    const std::string strName = GetLadderFiles().back();
    fs.nodes.erase(SystemPath(strName));
    fs.nodes[SystemPath(strName)] = {true, ""};
    const auto before = fs.GetTree(kSystemDir);
    Backup backup(fs, kBackupName);

    EXPECT_FALSE(backup.Open());

    EXPECT_NE(std::string::npos, backup.GetError().find("is a directory")) << backup.GetError();
    EXPECT_EQ(before, fs.GetTree(kSystemDir));
    EXPECT_EQ(std::string::npos, fs.nodes[kManifest].strContent.find(strName));
}

} // namespace

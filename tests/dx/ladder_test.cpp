// GetDXVer through the built module with the diagnostic provider switched
// off, so the file ladder answers from the files really in the system
// directory. Runs in a 32-bit prefix of its own (see provider-off.sh); each
// case puts fixtures in place of the ladder's files, and the prefix's own
// files are put back afterwards and again at the start of the next run.
#include <gtest/gtest.h>

#include "dx_host.h"

namespace
{

// Every file the ladder reads, as named in the system directory.
const char *const LADDER_FILES[] = {"ddraw.dll", "d3drg8x.dll", "dplayx.dll", "dinput.dll",
                                    "d3d8.dll",  "mpg2splt.ax", "dpnet.dll",  "d3d9.dll"};

const char BACKUP_DIR_NAME[] = "vormelind-dx-backup";
const char BACKUP_DONE_NAME[] = "backup-complete";

std::string JoinPath(const std::string &strDir, const char *pszName)
{
    return strDir + "\\" + pszName;
}

bool ExistsFile(const std::string &strPath)
{
    return GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DeleteFileIfPresent(const std::string &strPath)
{
    return DeleteFileA(strPath.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool CopyFileOver(const std::string &strFrom, const std::string &strTo)
{
    return CopyFileA(strFrom.c_str(), strTo.c_str(), FALSE) != FALSE;
}

// The ladder's files in the prefix's system directory, with a backup of the
// prefix's own beside the Windows folder. The backup is taken once, before
// anything is changed, and marked complete only when whole; a run that died
// half-way is mended by the restore at the start of the next.
class SystemFiles
{
public:
    bool Open()
    {
        char szDir[MAX_PATH];
        const UINT cchDir = GetSystemDirectoryA(szDir, MAX_PATH);
        if (cchDir == 0 || cchDir >= MAX_PATH)
            return false;
        m_strSystemDir.assign(szDir, cchDir);
        m_strBackupDir = m_strSystemDir.substr(0, 3) + BACKUP_DIR_NAME;
        if (ExistsFile(JoinPath(m_strBackupDir, BACKUP_DONE_NAME)))
            return Restore();
        return TakeBackup();
    }

    bool Restore() const
    {
        bool fOk = true;
        for (const char *pszName : LADDER_FILES) {
            const std::string strBackup = JoinPath(m_strBackupDir, pszName);
            const std::string strSystem = JoinPath(m_strSystemDir, pszName);
            // A file missing from the backup was missing from the prefix.
            if (ExistsFile(strBackup))
                fOk = CopyFileOver(strBackup, strSystem) && fOk;
            else
                fOk = DeleteFileIfPresent(strSystem) && fOk;
        }
        return fOk;
    }

    bool Remove(const char *pszName) const
    {
        return DeleteFileIfPresent(JoinPath(m_strSystemDir, pszName));
    }

    bool Put(const char *pszName, const char *pszFixture) const
    {
        const std::string strFixture =
            JoinPath(vormelind_test::ToWinePath(VORMELIND_DX_FIXTURE_DIR), pszFixture);
        return CopyFileOver(strFixture, JoinPath(m_strSystemDir, pszName));
    }

private:
    bool TakeBackup() const
    {
        if (!CreateDirectoryA(m_strBackupDir.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        for (const char *pszName : LADDER_FILES) {
            const std::string strBackup = JoinPath(m_strBackupDir, pszName);
            const std::string strSystem = JoinPath(m_strSystemDir, pszName);
            if (!DeleteFileIfPresent(strBackup))
                return false;
            if (ExistsFile(strSystem) && !CopyFileOver(strSystem, strBackup))
                return false;
        }
        const HANDLE hDone =
            CreateFileA(JoinPath(m_strBackupDir, BACKUP_DONE_NAME).c_str(), GENERIC_WRITE, 0,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hDone == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(hDone);
        return true;
    }

    std::string m_strSystemDir;
    std::string m_strBackupDir;
};

// One file of a case: put the fixture in place under the ladder's name, or
// remove the file when pszFixture is null.
struct LadderFile {
    const char *pszName;
    const char *pszFixture;
};

struct LadderCase {
    const char *pszCase;
    bool fWineFiles; // start from the prefix's own files; else from none
    LadderFile rgFiles[3];
    unsigned long ulPacked;
    const char *pszText;
};

// Expected answers follow the ladder's thresholds; the last passing test
// wins and a readable d3d9.dll makes it 9.0. Fixtures just below a
// threshold carry the threshold as product version, which must not count.
// Wine's own files: ddraw, dplayx, d3d8, d3d9 5.3.1.904, dinput 5.1.2600.881,
// dpnet 5.3.0.900, no d3drg8x or mpg2splt: dpnet passes 8.2, then d3d9 9.0.
const LadderCase LADDER_CASES[] = {
    {"WineFiles", true, {}, 0x00090000, "9.0"},
    {"WineFilesWithoutD3d9", true, {{"d3d9.dll", nullptr}}, 0x00080200, "8.2"},
    {"NoFiles", false, {}, 0x00000000, "0.0"},
    {"Ddraw_4_2_0_95", false, {{"ddraw.dll", "v4_2_0_95.dll"}}, 0x00010000, "1.0"},
    {"Ddraw_4_2_0_94", false, {{"ddraw.dll", "v4_2_0_94.dll"}}, 0x00000000, "0.0"},
    {"Ddraw_4_6_0_436", false, {{"ddraw.dll", "v4_6_0_436.dll"}}, 0x00060100, "6.1"},
    {"Ddraw_4_6_0_435", false, {{"ddraw.dll", "v4_6_0_435.dll"}}, 0x00060000, "6.0"},
    {"Ddraw_4_8_0_400", false, {{"ddraw.dll", "v4_8_0_400.dll"}}, 0x00080000, "8.0"},
    {"Ddraw_5_1_2258_400", false, {{"ddraw.dll", "v5_1_2258_400.dll"}}, 0x00080000, "8.0"},
    {"Ddraw_5_1_2258_399", false, {{"ddraw.dll", "v5_1_2258_399.dll"}}, 0x00070000, "7.0"},
    // First part 6 passes every ungated ddraw test and fails the 8.0 gate.
    {"DdrawFirstPart6", false, {{"ddraw.dll", "v6_3_1_885.dll"}}, 0x00070000, "7.0"},
    {"D3drg8x_4_4_0_70", false, {{"d3drg8x.dll", "v4_4_0_70.dll"}}, 0x00030001, "3.0a"},
    {"Dplayx_4_6_3_518", false, {{"dplayx.dll", "v4_6_3_518.dll"}}, 0x00060101, "6.1a"},
    {"Dinput_4_7_0_716", false, {{"dinput.dll", "v4_7_0_716.dll"}}, 0x00070001, "7.0a"},
    {"D3d8_5_1_2600_901", false, {{"d3d8.dll", "v5_1_2600_901.dll"}}, 0x00080101, "8.1a"},
    {"D3d8_5_1_2600_900", false, {{"d3d8.dll", "v5_1_2600_900.dll"}}, 0x00080100, "8.1"},
    {"Mpg2splt_6_3_1_885", false, {{"mpg2splt.ax", "v6_3_1_885.dll"}}, 0x00080102, "8.1b"},
    {"Mpg2splt_6_3_1_884", false, {{"mpg2splt.ax", "v6_3_1_884.dll"}}, 0x00000000, "0.0"},
    {"DpnetWithD3d8",
     false,
     {{"d3d8.dll", "v5_1_2600_901.dll"}, {"dpnet.dll", "v5_2_3677_134.dll"}},
     0x00080200,
     "8.2"},
    {"DpnetBelowWithMpg2splt",
     false,
     {{"mpg2splt.ax", "v6_3_1_885.dll"}, {"dpnet.dll", "v5_2_3677_133.dll"}},
     0x00080102,
     "8.1b"},
    {"D3d9Tiny", false, {{"d3d9.dll", "v0_0_0_1.dll"}}, 0x00090000, "9.0"},
    // Unreadable files count as missing, and the ladder goes on past them.
    {"D3d9PlainText",
     false,
     {{"ddraw.dll", "v5_1_2258_400.dll"}, {"d3d9.dll", "plain.txt"}},
     0x00080000,
     "8.0"},
    {"D3d9NoVersionResource",
     false,
     {{"ddraw.dll", "v5_1_2258_400.dll"}, {"d3d9.dll", "noversion.dll"}},
     0x00080000,
     "8.0"},
    {"DdrawUnreadableBeforeD3d8",
     false,
     {{"ddraw.dll", "noversion.dll"},
      {"dinput.dll", "plain.txt"},
      {"d3d8.dll", "v5_1_2600_900.dll"}},
     0x00080100,
     "8.1"},
};

class LadderTest : public testing::TestWithParam<LadderCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_files.Open()) << "cannot back up or restore the system directory";
        m_fOpened = true;
        ASSERT_TRUE(m_module.Load()) << "cannot load " << VORMELIND_DX_DLL;
    }

    void TearDown() override
    {
        if (m_fOpened) {
            EXPECT_TRUE(m_files.Restore()) << "the system directory was not restored";
        }
    }

    bool PlaceFiles(const LadderCase &lc) const
    {
        if (!lc.fWineFiles) {
            for (const char *pszName : LADDER_FILES) {
                if (!m_files.Remove(pszName))
                    return false;
            }
        }
        for (const LadderFile &lf : lc.rgFiles) {
            if (!lf.pszName)
                break;
            if (!(lf.pszFixture ? m_files.Put(lf.pszName, lf.pszFixture)
                                : m_files.Remove(lf.pszName)))
                return false;
        }
        return true;
    }

    SystemFiles m_files;
    bool m_fOpened = false;
    dxhost::DXModule m_module;
};

TEST_P(LadderTest, AnswersFromFilesInPlace)
{
    const LadderCase &lc = GetParam();
    ASSERT_TRUE(PlaceFiles(lc)) << "cannot set up the system directory";

    unsigned long ulVersion = 0xDEADBEEF;
    char szVersion[VORMELIND_DX_TEXT_MAX];
    EXPECT_EQ(VORMELIND_S_OK, m_module.GetDXVer(&ulVersion, szVersion, sizeof(szVersion)));
    EXPECT_EQ(lc.ulPacked, ulVersion);
    EXPECT_STREQ(lc.pszText, szVersion);
}

INSTANTIATE_TEST_SUITE_P(Cases, LadderTest, testing::ValuesIn(LADDER_CASES),
                         [](const testing::TestParamInfo<LadderCase> &info) {
                             return std::string(info.param.pszCase);
                         });

} // namespace

// GetDXVer through the built module with the diagnostic provider switched
// off, so the file ladder answers from the files really in the system
// directory. Runs in a 32-bit prefix of its own (see tests/dx/CMakeLists.txt); each
// case puts fixtures in place of the ladder's files, and the prefix's own
// files are put back afterwards and again at the start of the next run.
#include <gtest/gtest.h>

#include "case_name.h"
#include "module.h"
#include "system_files.h"
#include "wine_path.h"

namespace
{

using vormelind_test::CaseName;
using vormelind_test::operator<<;

std::string GetFixturePath(const char *pszFixture)
{
    return vormelind_test::JoinPath(vormelind_test::ToWinePath(VORMELIND_DX_FIXTURE_DIR),
                                    pszFixture);
}

// One file of a case: put the fixture in place under the ladder's name, or
// remove the file when pszFixture is null.
struct LadderFile {
    const char *pszName;
    const char *pszFixture;
};

struct LadderCase {
    const char *pszName;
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
    // 0.0.0.0 is a version like any other: the file is readable.
    {"D3d9AllZero", false, {{"d3d9.dll", "v0_0_0_0.dll"}}, 0x00090000, "9.0"},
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
        ASSERT_TRUE(m_module.Load(VORMELIND_DX_DLL))
            << "cannot load " << VORMELIND_DX_DLL << ", error " << m_module.GetLoadError();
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
            if (!m_files.RemoveAll())
                return false;
        }
        for (const LadderFile &lf : lc.rgFiles) {
            if (!lf.pszName)
                break;
            if (!(lf.pszFixture ? m_files.Put(lf.pszName, GetFixturePath(lf.pszFixture))
                                : m_files.Remove(lf.pszName)))
                return false;
        }
        return true;
    }

    vormelind_test::SystemFiles m_files{"vormelind-dx-backup"};
    bool m_fOpened = false;
    vormelind_test::Module m_module;
};

TEST_P(LadderTest, AnswersFromFilesInPlace)
{
    const LadderCase &lc = GetParam();
    ASSERT_TRUE(PlaceFiles(lc)) << "cannot set up the system directory";

    unsigned long ulVersion = 0xDEADBEEF;
    char szVersion[VORMELIND_DX_TEXT_MAX];
    EXPECT_EQ(VORMELIND_S_OK, m_module.pfnGetDXVer(&ulVersion, szVersion, sizeof(szVersion)));
    EXPECT_EQ(lc.ulPacked, ulVersion);
    EXPECT_STREQ(lc.pszText, szVersion);
}

INSTANTIATE_TEST_SUITE_P(Cases, LadderTest, testing::ValuesIn(LADDER_CASES), CaseName());

} // namespace

// The probe's names for the OS codes, held against every code the public
// header defines: the list of its constants is made from include/os_codes.json
// when the build is configured (os_codes_table.h), so a code added there
// without a name here fails.
#include "os_codes_table.h"
#include "os_names.h"
#include "probe_support.h"

#include <set>
#include <string>

namespace
{

using vormelind_test::FormatHex;
using vormelind_test::OS_CODES;
using vormelind_test::OS_FAMILIES;
using vormelind_test::OsConstant;

TEST(OsNames, HeaderListsCodesAndFamilies)
{
    // The table made from the codes' data holds something of both kinds.
    ASSERT_GT(sizeof(OS_CODES) / sizeof(OS_CODES[0]), 10u);
    ASSERT_GT(sizeof(OS_FAMILIES) / sizeof(OS_FAMILIES[0]), 5u);
}

TEST(OsNames, EveryCodeOfTheHeaderHasItsName)
{
    for (const OsConstant &constant : OS_CODES) {
        const char *pszName = vormelind_probe::GetOSName(constant.dwValue);
        if (constant.dwValue == VORMELIND_OS_UNKNOWN)
            EXPECT_EQ(nullptr, pszName) << "0 names no system";
        else
            EXPECT_NE(nullptr, pszName) << constant.pszName << " (" << FormatHex(constant.dwValue)
                                        << ") has no name: add its release, as the host guide's "
                                           "table gives it, to c_rgOsNames in tools/os_names.cpp";
    }
}

TEST(OsNames, EveryNameIsOfOneCodeOfTheHeader)
{
    std::set<unsigned long> codes;
    std::set<std::string> names;
    for (size_t i = 0; i < vormelind_probe::c_cOsNames; ++i) {
        const vormelind_probe::OsName &row = vormelind_probe::c_rgOsNames[i];
        bool fInHeader = false;
        for (const OsConstant &constant : OS_CODES)
            fInHeader = fInHeader || constant.dwValue == row.dwCode;
        EXPECT_TRUE(fInHeader) << row.pszName << " names " << FormatHex(row.dwCode)
                               << ", which include/os_codes.json does not define: add "
                                  "the code there or take the row out of tools/os_names.cpp";
        EXPECT_TRUE(codes.insert(row.dwCode).second) << FormatHex(row.dwCode) << " named twice";
        EXPECT_TRUE(names.insert(row.pszName).second) << row.pszName << " given twice";
    }
}

// Each family constant is the high half of a code, and each code's high half
// has its family constant.
TEST(OsNames, FamiliesAndCodesMatch)
{
    for (const OsConstant &code : OS_CODES) {
        if (code.dwValue == VORMELIND_OS_UNKNOWN)
            continue;
        bool fHasFamily = false;
        for (const OsConstant &family : OS_FAMILIES)
            fHasFamily = fHasFamily || family.dwValue == VORMELIND_OS_FAMILY(code.dwValue);
        EXPECT_TRUE(fHasFamily) << code.pszName << ": no VORMELIND_OS_FAMILY_* for "
                                << FormatHex(VORMELIND_OS_FAMILY(code.dwValue))
                                << ": add it to \"families\" in include/os_codes.json";
    }
    for (const OsConstant &family : OS_FAMILIES) {
        bool fHasCode = false;
        for (const OsConstant &code : OS_CODES)
            fHasCode = fHasCode || VORMELIND_OS_FAMILY(code.dwValue) == family.dwValue;
        EXPECT_TRUE(fHasCode) << family.pszName
                              << " is the family of no code: take it out of "
                                 "include/os_codes.json or add its codes";
    }
}

struct NameTextCase {
    const char *pszName;
    unsigned long dwCode;
    const char *pszText;
    bool fCaveat;
};

const NameTextCase kNameTextCases[] = {
    {"Unknown", VORMELIND_OS_UNKNOWN, "not identified", false},
    {"NotInTable", 0x20150001UL, "not in the code table", false},
    {"Win7", VORMELIND_OS_7, "Windows 7", false},
    {"Win8", VORMELIND_OS_8, "Windows 8", true},
    {"Win8X64", VORMELIND_OS_8_X64, "Windows 8, x64", true},
    // The caveat goes with the family, also for a variant the table lacks.
    {"Win8Family", 0x20120005UL, "not in the code table", true},
};

class OsNameText : public testing::TestWithParam<NameTextCase>
{
};

TEST_P(OsNameText, NamesOrSaysWhyNot)
{
    const NameTextCase &tc = GetParam();
    EXPECT_STREQ(tc.pszText, vormelind_probe::GetOSNameText(tc.dwCode));
    EXPECT_EQ(tc.fCaveat, vormelind_probe::GetOSCaveat(tc.dwCode) != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, OsNameText, testing::ValuesIn(kNameTextCases),
                         vormelind_test::CaseName());

} // namespace

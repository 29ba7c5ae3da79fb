// End-to-end tests of the built Vormelind.dll, loaded by a host of its own
// bitness the way every host loads it: LoadLibrary, GetProcAddress, plain
// cdecl calls. The calling convention's checks are in abi_x86_test.cpp and
// abi64_test.cpp.
#include "dll_test.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "version_resource.h"
#include "vormelind.h"

#ifndef VORMELIND_DLL_PATH
#error VORMELIND_DLL_PATH must name the built DLL
#endif

namespace vormelind_e2e
{

using vormelind_test::CaseName;
using vormelind_test::Module;
using vormelind_test::operator<<;

const char *const kDllPath = getenv("VORMELIND_TEST_DLL") && *getenv("VORMELIND_TEST_DLL")
                                 ? getenv("VORMELIND_TEST_DLL")
                                 : VORMELIND_DLL_PATH;

// ---- Export table ---------------------------------------------------------

const ExportCase kExports[] = {
    {"Add", 1},
    {"GetDXVer", 2},
    {"GetOSVer", 3},
    {"GetSPVer", 4},
};

class ExportTest : public ::testing::TestWithParam<ExportCase>
{
};

TEST_P(ExportTest, NameAndOrdinalReachTheSameFunction)
{
    Module module;
    ASSERT_LOADED(module);
    FARPROC pfnByName = GetProcAddress(module.Get(), GetParam().pszName);
    FARPROC pfnByOrdinal = GetProcAddress(module.Get(), MAKEINTRESOURCEA(GetParam().wOrdinal));
    ASSERT_NE(nullptr, pfnByName);
    EXPECT_EQ(pfnByName, pfnByOrdinal);
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportTest, ::testing::ValuesIn(kExports), CaseName());

// Ordinals outside 1..4 and decorated spellings of the names must not resolve:
// a host that guesses a decoration has to fail at once, not call something.
TEST(Exports, NothingElseResolves)
{
    Module module;
    ASSERT_LOADED(module);
    const WORD rgwOrdinals[] = {0, 5, 6};
    for (WORD wOrdinal : rgwOrdinals)
        EXPECT_EQ(nullptr, GetProcAddress(module.Get(), MAKEINTRESOURCEA(wOrdinal)))
            << "ordinal " << wOrdinal;
    const char *const rgpszNames[] = {"_Add",       "Add@8",      "_GetDXVer", "GetDXVer@12",
                                      "_GetOSVer",  "GetOSVer@0", "_GetSPVer", "GetSPVer@0",
                                      "DllMain@12", "DllMain",    "add",       "getosver"};
    for (const char *pszName : rgpszNames)
        EXPECT_EQ(nullptr, GetProcAddress(module.Get(), pszName)) << pszName;
}

// ---- Loading where the preferred base is taken ------------------------------
//
// A host may hold the module's preferred address already (a DLL of its own,
// a heap): the loader then moves the module, and it must answer as before.

struct Answers {
    int nAdd;
    unsigned long dwOsVer;
    unsigned short wSpVer;
    long lDxResult;
    unsigned long dwDxVer;
    std::string strDxVer;
};

Answers Ask(const Module &module)
{
    Answers answers;
    char szDxVer[VORMELIND_DX_TEXT_MAX] = "";
    answers.nAdd = module.pfnAdd(40, 2);
    answers.dwOsVer = module.pfnGetOSVer();
    answers.wSpVer = module.pfnGetSPVer();
    answers.lDxResult = module.pfnGetDXVer(&answers.dwDxVer, szDxVer, sizeof(szDxVer));
    answers.strDxVer = szDxVer;
    return answers;
}

// The preferred base and size of the image, from the file's own headers.
bool ReadPreferredPlace(ULONG_PTR *pulBase, SIZE_T *pcbImage)
{
    HANDLE hFile = CreateFileA(vormelind_test::ToWinePath(kDllPath).c_str(), GENERIC_READ,
                               FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    BYTE rgbHead[4096];
    DWORD cbRead = 0;
    const BOOL fRead = ReadFile(hFile, rgbHead, sizeof(rgbHead), &cbRead, NULL);
    CloseHandle(hFile);
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS nt;
    if (!fRead || cbRead < sizeof(dos))
        return false;
    memcpy(&dos, rgbHead, sizeof(dos));
    if (dos.e_lfanew < 0 || static_cast<DWORD>(dos.e_lfanew) + sizeof(nt) > cbRead)
        return false;
    memcpy(&nt, rgbHead + dos.e_lfanew, sizeof(nt));
    *pulBase = static_cast<ULONG_PTR>(nt.OptionalHeader.ImageBase);
    *pcbImage = nt.OptionalHeader.SizeOfImage;
    return nt.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR_MAGIC;
}

TEST(Relocation, AnswersAlikeWhenThePreferredBaseIsTaken)
{
    Answers atHome;
    {
        Module module;
        ASSERT_LOADED(module);
        atHome = Ask(module);
    }
    ASSERT_EQ(nullptr, GetModuleHandleA("Vormelind.dll")) << "the module is still loaded";

    ULONG_PTR ulBase = 0;
    SIZE_T cbImage = 0;
    ASSERT_TRUE(ReadPreferredPlace(&ulBase, &cbImage)) << "cannot read the headers of " << kDllPath;
    void *pReserved =
        VirtualAlloc(reinterpret_cast<void *>(ulBase), cbImage, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_EQ(reinterpret_cast<void *>(ulBase), pReserved)
        << "cannot reserve the preferred base, error " << GetLastError();
    Module module;
    const bool fLoaded = module.Load(kDllPath);
    Answers moved;
    if (fLoaded)
        moved = Ask(module);
    const ULONG_PTR ulLoadedAt = reinterpret_cast<ULONG_PTR>(module.Get());
    module.Unload();
    VirtualFree(pReserved, 0, MEM_RELEASE);

    ASSERT_TRUE(fLoaded) << "with its base taken the module did not load, error "
                         << module.GetLoadError();
    EXPECT_NE(ulBase, ulLoadedAt) << "loaded at its taken base";
    EXPECT_EQ(atHome.nAdd, moved.nAdd);
    EXPECT_EQ(atHome.dwOsVer, moved.dwOsVer);
    EXPECT_EQ(atHome.wSpVer, moved.wSpVer);
    EXPECT_EQ(atHome.lDxResult, moved.lDxResult);
    EXPECT_EQ(atHome.dwDxVer, moved.dwDxVer);
    EXPECT_EQ(atHome.strDxVer, moved.strDxVer);
}

// ---- Add --------------------------------------------------------------------

struct AddCase {
    const char *pszName;
    int nA;
    int nB;
    int nSum;
};

const AddCase kAdds[] = {
    {"MaxPlusOneWrapsToMin", 2147483647, 1, -2147483647 - 1},
    {"MinMinusOneWrapsToMax", -2147483647 - 1, -1, 2147483647},
    {"MaxPlusMaxIsMinusTwo", 2147483647, 2147483647, -2},
    {"MinusOnePlusOne", -1, 1, 0},
    {"FourPlusMinusSeven", 4, -7, -3},
};

class AddTest : public ::testing::TestWithParam<AddCase>
{
};

TEST_P(AddTest, WrapsInBothArgumentOrders)
{
    Module module;
    ASSERT_LOADED(module);
    EXPECT_EQ(GetParam().nSum, module.pfnAdd(GetParam().nA, GetParam().nB));
    EXPECT_EQ(GetParam().nSum, module.pfnAdd(GetParam().nB, GetParam().nA));
}

INSTANTIATE_TEST_SUITE_P(Add, AddTest, ::testing::ValuesIn(kAdds), CaseName());

// ---- Version resource -------------------------------------------------------

const WORD kLangTraditionalChinese = 0x0404;
const WORD kCodePageUnicode = 1200;

struct StringCase {
    const char *pszName; // the key
    const char *pszValue;
};

// In the order the table must have.
const StringCase kStrings[] = {
    {"FileDescription", "Vormelind DLL"},
    {"FileVersion", "1, 1, 0, 1"},
    {"InternalName", "Vormelind"},
    {"OriginalFilename", "Vormelind.DLL"},
    {"ProductName", "Vormelind Dynamic Link Library"},
    {"ProductVersion", "1, 1, 0, 1"},
};

// The module's version information, read back the way any program reads it.
std::vector<BYTE> ReadVersionInfo()
{
    Module module;
    char szPath[MAX_PATH] = "";
    if (!module.Load(kDllPath) || !GetModuleFileNameA(module.Get(), szPath, MAX_PATH))
        return std::vector<BYTE>();
    DWORD dwHandle = 0;
    const DWORD cbInfo = GetFileVersionInfoSizeA(szPath, &dwHandle);
    std::vector<BYTE> info(cbInfo);
    if (cbInfo == 0 || !GetFileVersionInfoA(szPath, 0, cbInfo, info.data()))
        info.clear();
    return info;
}

// The value under pszSubBlock, or an empty string when there is none.
std::string QueryValue(std::vector<BYTE> &info, const std::string &strSubBlock)
{
    void *pValue = nullptr;
    UINT cbValue = 0;
    if (!VerQueryValueA(info.data(), strSubBlock.c_str(), &pValue, &cbValue) || !pValue)
        return std::string();
    return std::string(static_cast<const char *>(pValue), cbValue);
}

TEST(VersionInfo, FixedPartIsOneOneZeroOneDll)
{
    std::vector<BYTE> info = ReadVersionInfo();
    ASSERT_FALSE(info.empty()) << "no version information in " << kDllPath;
    const std::string strFixed = QueryValue(info, "\\");
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), strFixed.size());
    VS_FIXEDFILEINFO ffi;
    memcpy(&ffi, strFixed.data(), sizeof(ffi));
    EXPECT_EQ(0xFEEF04BDu, ffi.dwSignature);
    EXPECT_EQ(0x00010001u, ffi.dwFileVersionMS);
    EXPECT_EQ(0x00000001u, ffi.dwFileVersionLS);
    EXPECT_EQ(0x00010001u, ffi.dwProductVersionMS);
    EXPECT_EQ(0x00000001u, ffi.dwProductVersionLS);
    EXPECT_EQ(0x3Fu, ffi.dwFileFlagsMask);
    EXPECT_EQ(0u, ffi.dwFileFlags);
    EXPECT_EQ(4u, ffi.dwFileOS);
    EXPECT_EQ(2u, ffi.dwFileType);
    EXPECT_EQ(0u, ffi.dwFileSubtype);
    EXPECT_EQ(0u, ffi.dwFileDateMS);
    EXPECT_EQ(0u, ffi.dwFileDateLS);
}

class VersionStringTest : public ::testing::TestWithParam<StringCase>
{
};

TEST_P(VersionStringTest, ReadsBackUnderTraditionalChineseUnicodeTable)
{
    std::vector<BYTE> info = ReadVersionInfo();
    ASSERT_FALSE(info.empty()) << "no version information in " << kDllPath;
    std::string strValue =
        QueryValue(info, std::string("\\StringFileInfo\\040404b0\\") + GetParam().pszName);
    strValue.resize(strnlen(strValue.c_str(), strValue.size()));
    EXPECT_EQ(GetParam().pszValue, strValue);
}

INSTANTIATE_TEST_SUITE_P(VersionInfo, VersionStringTest, ::testing::ValuesIn(kStrings), CaseName());

TEST(VersionInfo, OneTranslationTraditionalChineseUnicode)
{
    std::vector<BYTE> info = ReadVersionInfo();
    ASSERT_FALSE(info.empty()) << "no version information in " << kDllPath;
    const std::string strTranslation = QueryValue(info, "\\VarFileInfo\\Translation");
    ASSERT_EQ(4u, strTranslation.size()) << "exactly one language/code page pair";
    WORD rgwPair[2];
    memcpy(rgwPair, strTranslation.data(), sizeof(rgwPair));
    EXPECT_EQ(kLangTraditionalChinese, rgwPair[0]);
    EXPECT_EQ(kCodePageUnicode, rgwPair[1]);
}

// ---- The raw resource -------------------------------------------------------
//
// The version functions answer by key and hide both the language tag of the
// resource and the order of the string table, so those are read from the
// resource itself.

struct ResourceTag {
    std::string strType;
    std::string strName;
    WORD wLanguage;
};

std::string DescribeResourceId(LPCSTR pszId)
{
    if (IS_INTRESOURCE(pszId))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(pszId));
    return pszId;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR pszType, LPCSTR pszName, WORD wLanguage,
                              LONG_PTR lParam)
{
    reinterpret_cast<std::vector<ResourceTag> *>(lParam)->push_back(
        {DescribeResourceId(pszType), DescribeResourceId(pszName), wLanguage});
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE hModule, LPCSTR pszType, LPSTR pszName, LONG_PTR lParam)
{
    EnumResourceLanguagesA(hModule, pszType, pszName, CollectLanguage, lParam);
    return TRUE;
}

BOOL CALLBACK CollectType(HMODULE hModule, LPSTR pszType, LONG_PTR lParam)
{
    EnumResourceNamesA(hModule, pszType, CollectName, lParam);
    return TRUE;
}

TEST(VersionResource, EveryResourceIsTaggedTraditionalChinese)
{
    Module module;
    ASSERT_LOADED_AS_DATA(module);
    std::vector<ResourceTag> tags;
    EnumResourceTypesA(module.Get(), CollectType, reinterpret_cast<LONG_PTR>(&tags));

    int cVersion = 0;
    for (const ResourceTag &tag : tags) {
        EXPECT_EQ(kLangTraditionalChinese, tag.wLanguage)
            << "resource " << tag.strType << "/" << tag.strName;
        if (tag.strType == "#16")
            ++cVersion;
    }
    EXPECT_EQ(1, cVersion) << "one version resource";
    EXPECT_NE(nullptr, FindResourceExA(module.Get(), MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1),
                                       kLangTraditionalChinese))
        << "version resource 1 in language 0x0404";
}

TEST(VersionResource, StringTableHoldsTheSixEntriesInOrder)
{
    Module module;
    ASSERT_LOADED_AS_DATA(module);
    HRSRC hResource = FindResourceExA(module.Get(), MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1),
                                      kLangTraditionalChinese);
    ASSERT_NE(nullptr, hResource);
    const DWORD cbResource = SizeofResource(module.Get(), hResource);
    const BYTE *pbResource =
        static_cast<const BYTE *>(LockResource(LoadResource(module.Get(), hResource)));
    ASSERT_NE(nullptr, pbResource);

    vormelind_test::VersionBlock root;
    ASSERT_TRUE(vormelind_test::ParseVersionBlock(pbResource, cbResource, 0, &root))
        << "malformed resource";
    EXPECT_EQ("VS_VERSION_INFO", root.strKey);
    EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), root.strValue.size());

    const vormelind_test::VersionBlock *pStrings =
        vormelind_test::FindChild(root, "StringFileInfo");
    ASSERT_NE(nullptr, pStrings);
    ASSERT_EQ(1u, pStrings->children.size()) << "one string table";
    const vormelind_test::VersionBlock &table = pStrings->children[0];
    EXPECT_EQ("040404b0", table.strKey);
    ASSERT_EQ(sizeof(kStrings) / sizeof(kStrings[0]), table.children.size());
    for (size_t i = 0; i < table.children.size(); ++i) {
        EXPECT_EQ(kStrings[i].pszName, table.children[i].strKey) << "entry " << i;
        EXPECT_EQ(kStrings[i].pszValue, table.children[i].strValue) << "entry " << i;
    }

    const vormelind_test::VersionBlock *pVars = vormelind_test::FindChild(root, "VarFileInfo");
    ASSERT_NE(nullptr, pVars);
    ASSERT_EQ(1u, pVars->children.size());
    EXPECT_EQ("Translation", pVars->children[0].strKey);
    EXPECT_EQ(std::string("\x04\x04\xB0\x04", 4), pVars->children[0].strValue);
}

} // namespace vormelind_e2e

// End-to-end tests of the built Vormelind.dll, loaded by a host of its own
// bitness the way every host loads it: LoadLibrary, GetProcAddress, plain
// cdecl calls.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "module.h"
#include "version_resource.h"
#include "vormelind.h"

#ifndef VORMELIND_DLL_PATH
#error VORMELIND_DLL_PATH must name the built DLL
#endif

namespace
{

using vormelind_test::CaseName;
using vormelind_test::Module;
using vormelind_test::operator<<;

const char kDllPath[] = VORMELIND_DLL_PATH;

// Each test holds one reference on the module for its length.
#define ASSERT_LOADED(module)                                                                      \
    ASSERT_TRUE((module).Load(kDllPath))                                                           \
        << "loading " << kDllPath << " failed, error " << (module).GetLoadError()
#define ASSERT_LOADED_AS_DATA(module)                                                              \
    ASSERT_TRUE((module).LoadAsData(kDllPath))                                                     \
        << "loading " << kDllPath << " failed, error " << (module).GetLoadError()

// ---- Export table ---------------------------------------------------------

struct ExportCase {
    const char *pszName;
    WORD wOrdinal;
};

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

// ---- Calling convention (32-bit x86) ----------------------------------------
//
// x86-64 has one calling convention, whose callee never pops its arguments;
// its register checks follow this section.
#if defined(__i386__)

// CallCountingPops pushes cArgs dwords right to left as a cdecl caller does,
// calls pfn, and stores in *pcbPopped how many bytes the callee itself took
// off the stack: ESP right after the call minus ESP right before it. A cdecl
// callee returns with a plain `ret` and leaves 0; a stdcall one (`ret 4*n`)
// leaves 4*n. The thunk then puts ESP back from EBP, so a faulty callee shows
// up as a number instead of a corrupt stack. It returns the callee's whole
// EAX, and loads EAX with DIRTY_EAX before the call, so that a callee that
// sets only part of it leaves the rest of that pattern to be seen. Written in
// assembly because a compiler is free to fold the caller's clean-up into
// later stack moves, and to assume nothing of EAX's upper half.
extern "C" DWORD CallCountingPops(FARPROC pfn, const DWORD *pdwArgs, DWORD cArgs,
                                  DWORD *pcbPopped) __asm__("e2e_call_counting_pops");
__asm__(".text\n"
        ".globl e2e_call_counting_pops\n"
        "e2e_call_counting_pops:\n"
        "    pushl %ebp\n"
        "    movl  %esp, %ebp\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    movl  16(%ebp), %ecx\n" // cArgs
        "    movl  12(%ebp), %edx\n" // pdwArgs
        "1:  testl %ecx, %ecx\n"
        "    jz    2f\n"
        "    decl  %ecx\n"
        "    pushl (%edx,%ecx,4)\n" // last argument first
        "    jmp   1b\n"
        "2:  movl  %esp, %esi\n" // ESI and EDI survive the call by the ABI
        "    movl  $0xDEAD0000, %eax\n"
        "    call  *8(%ebp)\n"
        "    movl  %esp, %edi\n"
        "    subl  %esi, %edi\n"
        "    movl  20(%ebp), %ecx\n"
        "    movl  %edi, (%ecx)\n"
        "    leal  -8(%ebp), %esp\n" // drop the arguments, whatever the callee did
        "    popl  %edi\n"
        "    popl  %esi\n"
        "    popl  %ebp\n"
        "    ret\n");

const DWORD DIRTY_EAX = 0xDEAD0000;

// Returns 7 in AX alone, as a callee may for a 16-bit result.
extern "C" WORD ReturnSevenInAxOnly() __asm__("e2e_return_seven_in_ax_only");
__asm__(".text\n"
        ".globl e2e_return_seven_in_ax_only\n"
        "e2e_return_seven_in_ax_only:\n"
        "    movw  $7, %ax\n"
        "    ret\n");

// Proves that the thunk sees a callee that pops: without it, a thunk that
// always reported 0 would pass every row below.
extern "C" int __stdcall AddCalleePops(int nA, int nB)
{
    return nA + nB;
}

TEST(CallingConvention, ThunkSeesACalleeThatPops)
{
    const DWORD rgdwArgs[] = {2, 3};
    DWORD cbPopped = 0xFFFFFFFF;
    const DWORD dwResult =
        CallCountingPops(reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&AddCalleePops)),
                         rgdwArgs, 2, &cbPopped);
    EXPECT_EQ(5u, dwResult);
    EXPECT_EQ(8u, cbPopped);
}

// Proves that the thunk hands the callee a dirty EAX and returns what the
// callee left of it: without it, a GetSPVer that set only AX would pass.
TEST(CallingConvention, ThunkSeesAnUpperHalfLeftDirty)
{
    DWORD cbPopped = 0xFFFFFFFF;
    const DWORD dwEax =
        CallCountingPops(reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&ReturnSevenInAxOnly)),
                         nullptr, 0, &cbPopped);
    EXPECT_EQ(DIRTY_EAX | 7, dwEax);
    EXPECT_EQ(0u, cbPopped);
}

// GetSPVer's result is 16 bits wide, yet hosts that read a 32-bit integer
// (installer scripting among them) take all of EAX: its upper half must be 0.
TEST(CallingConvention, GetSPVerClearsTheUpperHalfOfEax)
{
    Module module;
    ASSERT_LOADED(module);
    DWORD cbPopped = 0xFFFFFFFF;
    const DWORD dwEax =
        CallCountingPops(GetProcAddress(module.Get(), "GetSPVer"), nullptr, 0, &cbPopped);
    EXPECT_EQ(0u, dwEax >> 16) << std::hex << "EAX 0x" << dwEax;
    EXPECT_EQ(module.pfnGetSPVer(), dwEax & 0xFFFF);
}

struct CallCase {
    const char *pszName;
    DWORD cArgs;
    DWORD rgdwArgs[3];
};

// GetDXVer gets null pointers and a size of 0: no output, the call still runs.
const CallCase kCalls[] = {
    {"Add", 2, {40, 2, 0}},
    {"GetDXVer", 3, {0, 0, 0}},
    {"GetOSVer", 0, {0, 0, 0}},
    {"GetSPVer", 0, {0, 0, 0}},
};

class CallingConventionTest : public ::testing::TestWithParam<CallCase>
{
};

TEST_P(CallingConventionTest, CalleeLeavesItsArgumentsToTheCaller)
{
    Module module;
    ASSERT_LOADED(module);
    FARPROC pfn = GetProcAddress(module.Get(), GetParam().pszName);
    ASSERT_NE(nullptr, pfn);
    DWORD cbPopped = 0xFFFFFFFF;
    const DWORD dwResult = CallCountingPops(pfn, GetParam().rgdwArgs, GetParam().cArgs, &cbPopped);
    EXPECT_EQ(0u, cbPopped) << GetParam().pszName << " removed its own arguments";
    if (strcmp(GetParam().pszName, "Add") == 0) {
        EXPECT_EQ(42u, dwResult);
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, CallingConventionTest, ::testing::ValuesIn(kCalls), CaseName());

#endif // __i386__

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

} // namespace

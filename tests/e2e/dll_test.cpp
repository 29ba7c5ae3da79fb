// End-to-end tests of the built Vormelind.dll, loaded by a 32-bit host the
// way every host loads it: LoadLibrary, GetProcAddress, plain cdecl calls.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "vormelind.h"

#ifndef VORMELIND_DLL_PATH
#error VORMELIND_DLL_PATH must name the built DLL
#endif

namespace
{

const char kDllPath[] = VORMELIND_DLL_PATH;
const char kModuleName[] = "Vormelind.dll";

// Holds one reference on the module for the length of a test.
class LoadedModule
{
public:
    explicit LoadedModule(DWORD dwFlags = 0)
        : m_hModule(LoadLibraryExA(kDllPath, nullptr, dwFlags)), m_dwError(GetLastError())
    {
    }
    ~LoadedModule()
    {
        if (m_hModule)
            FreeLibrary(m_hModule);
    }
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    HMODULE Get() const { return m_hModule; }
    DWORD GetLoadError() const { return m_dwError; }

    template <class TPfn> TPfn GetProc(LPCSTR pszName) const
    {
        return reinterpret_cast<TPfn>(reinterpret_cast<void *>(GetProcAddress(m_hModule, pszName)));
    }

private:
    HMODULE m_hModule;
    DWORD m_dwError;
};

#define ASSERT_LOADED(module)                                                                      \
    ASSERT_NE(nullptr, (module).Get())                                                             \
        << "LoadLibrary(" << kDllPath << ") failed, error " << (module).GetLoadError()

// ---- Export table ---------------------------------------------------------

struct ExportCase {
    const char *pszName;
    WORD wOrdinal;
};
// Printed by name, so that the test names stay short and stable.
void PrintTo(const ExportCase &c, std::ostream *pOut)
{
    *pOut << c.pszName;
}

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
    LoadedModule module;
    ASSERT_LOADED(module);
    FARPROC pfnByName = GetProcAddress(module.Get(), GetParam().pszName);
    FARPROC pfnByOrdinal = GetProcAddress(module.Get(), MAKEINTRESOURCEA(GetParam().wOrdinal));
    ASSERT_NE(nullptr, pfnByName);
    EXPECT_EQ(pfnByName, pfnByOrdinal);
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportTest, ::testing::ValuesIn(kExports),
                         [](const ::testing::TestParamInfo<ExportCase> &info) {
                             return std::string(info.param.pszName);
                         });

// Ordinals outside 1..4 and decorated spellings of the names must not resolve:
// a host that guesses a decoration has to fail at once, not call something.
TEST(Exports, NothingElseResolves)
{
    LoadedModule module;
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

// ---- Calling convention ---------------------------------------------------
//
// CallCountingPops pushes cArgs dwords right to left as a cdecl caller does,
// calls pfn, and stores in *pcbPopped how many bytes the callee itself took
// off the stack: ESP right after the call minus ESP right before it. A cdecl
// callee returns with a plain `ret` and leaves 0; a stdcall one (`ret 4*n`)
// leaves 4*n. The thunk then puts ESP back from EBP, so a faulty callee shows
// up as a number instead of a corrupt stack. Written in assembly because a
// compiler is free to fold the caller's clean-up into later stack moves.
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

struct CallCase {
    const char *pszName;
    DWORD cArgs;
    DWORD rgdwArgs[3];
};
void PrintTo(const CallCase &c, std::ostream *pOut)
{
    *pOut << c.pszName;
}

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
    LoadedModule module;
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

INSTANTIATE_TEST_SUITE_P(Exports, CallingConventionTest, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<CallCase> &info) {
                             return std::string(info.param.pszName);
                         });

// ---- Add --------------------------------------------------------------------

struct AddCase {
    const char *pszName;
    int nA;
    int nB;
    int nSum;
};
void PrintTo(const AddCase &c, std::ostream *pOut)
{
    *pOut << c.pszName;
}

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
    LoadedModule module;
    ASSERT_LOADED(module);
    VORMELIND_PFN_ADD pfnAdd = module.GetProc<VORMELIND_PFN_ADD>("Add");
    ASSERT_NE(nullptr, pfnAdd);
    EXPECT_EQ(GetParam().nSum, pfnAdd(GetParam().nA, GetParam().nB));
    EXPECT_EQ(GetParam().nSum, pfnAdd(GetParam().nB, GetParam().nA));
}

INSTANTIATE_TEST_SUITE_P(Add, AddTest, ::testing::ValuesIn(kAdds),
                         [](const ::testing::TestParamInfo<AddCase> &info) {
                             return std::string(info.param.pszName);
                         });

// ---- Version resource -------------------------------------------------------

const WORD kLangTraditionalChinese = 0x0404;
const WORD kCodePageUnicode = 1200;

struct StringCase {
    const char *pszName; // the key
    const char *pszValue;
};
void PrintTo(const StringCase &c, std::ostream *pOut)
{
    *pOut << c.pszName;
}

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
    LoadedModule module;
    char szPath[MAX_PATH] = "";
    if (!module.Get() || !GetModuleFileNameA(module.Get(), szPath, MAX_PATH))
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

INSTANTIATE_TEST_SUITE_P(VersionInfo, VersionStringTest, ::testing::ValuesIn(kStrings),
                         [](const ::testing::TestParamInfo<StringCase> &info) {
                             return std::string(info.param.pszName);
                         });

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
    LoadedModule module(LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_LOADED(module);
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

// One node of the version resource's tree.
struct VersionNode {
    std::string strKey;
    std::string strValue; // text values as ASCII, binary values byte for byte
    std::vector<VersionNode> children;
};

WORD ReadWord(const BYTE *pb)
{
    WORD w;
    memcpy(&w, pb, sizeof(w));
    return w;
}

size_t AlignToDword(size_t cb)
{
    return (cb + 3) & ~static_cast<size_t>(3);
}

// Reads UTF-16 text as ASCII (every key and value of ours is ASCII).
std::string ReadText(const BYTE *pb, size_t cchMax)
{
    std::string str;
    for (size_t ich = 0; ich < cchMax; ++ich) {
        const WORD wch = ReadWord(pb + 2 * ich);
        if (wch == 0)
            break;
        str += wch < 0x80 ? static_cast<char>(wch) : '?';
    }
    return str;
}

// Parses the block at ib (wLength, wValueLength, wType, key, value, children),
// every part starting on a 32-bit boundary. Returns false on a malformed block.
bool ParseVersionNode(const BYTE *pbBase, size_t ib, size_t cbLimit, VersionNode *pNode)
{
    if (ib + 6 > cbLimit)
        return false;
    const size_t cbBlock = ReadWord(pbBase + ib);
    const size_t cbValueField = ReadWord(pbBase + ib + 2);
    const WORD wType = ReadWord(pbBase + ib + 4);
    const size_t ibEnd = ib + cbBlock;
    if (cbBlock < 6 || ibEnd > cbLimit)
        return false;

    size_t ibKey = ib + 6;
    pNode->strKey = ReadText(pbBase + ibKey, (ibEnd - ibKey) / 2);
    size_t ibValue = AlignToDword(ibKey + 2 * (pNode->strKey.size() + 1));
    const size_t cbValue = wType == 1 ? 2 * cbValueField : cbValueField;
    if (ibValue + cbValue > ibEnd)
        return false;
    if (wType == 1)
        pNode->strValue = ReadText(pbBase + ibValue, cbValueField);
    else
        pNode->strValue.assign(reinterpret_cast<const char *>(pbBase + ibValue), cbValue);

    for (size_t ibChild = AlignToDword(ibValue + cbValue); ibChild < ibEnd;) {
        VersionNode child;
        if (!ParseVersionNode(pbBase, ibChild, ibEnd, &child))
            return false;
        pNode->children.push_back(child);
        ibChild = AlignToDword(ibChild + ReadWord(pbBase + ibChild));
    }
    return true;
}

const VersionNode *FindChild(const VersionNode &node, const char *pszKey)
{
    for (const VersionNode &child : node.children)
        if (child.strKey == pszKey)
            return &child;
    return nullptr;
}

TEST(VersionResource, StringTableHoldsTheSixEntriesInOrder)
{
    LoadedModule module(LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_LOADED(module);
    HRSRC hResource = FindResourceExA(module.Get(), MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1),
                                      kLangTraditionalChinese);
    ASSERT_NE(nullptr, hResource);
    const DWORD cbResource = SizeofResource(module.Get(), hResource);
    const BYTE *pbResource =
        static_cast<const BYTE *>(LockResource(LoadResource(module.Get(), hResource)));
    ASSERT_NE(nullptr, pbResource);

    VersionNode root;
    ASSERT_TRUE(ParseVersionNode(pbResource, 0, cbResource, &root)) << "malformed resource";
    EXPECT_EQ("VS_VERSION_INFO", root.strKey);
    EXPECT_EQ(sizeof(VS_FIXEDFILEINFO), root.strValue.size());

    const VersionNode *pStrings = FindChild(root, "StringFileInfo");
    ASSERT_NE(nullptr, pStrings);
    ASSERT_EQ(1u, pStrings->children.size()) << "one string table";
    const VersionNode &table = pStrings->children[0];
    EXPECT_EQ("040404b0", table.strKey);
    ASSERT_EQ(sizeof(kStrings) / sizeof(kStrings[0]), table.children.size());
    for (size_t i = 0; i < table.children.size(); ++i) {
        EXPECT_EQ(kStrings[i].pszName, table.children[i].strKey) << "entry " << i;
        EXPECT_EQ(kStrings[i].pszValue, table.children[i].strValue) << "entry " << i;
    }

    const VersionNode *pVars = FindChild(root, "VarFileInfo");
    ASSERT_NE(nullptr, pVars);
    ASSERT_EQ(1u, pVars->children.size());
    EXPECT_EQ("Translation", pVars->children[0].strKey);
    EXPECT_EQ(std::string("\x04\x04\xB0\x04", 4), pVars->children[0].strValue);
}

// ---- Load and unload --------------------------------------------------------

TEST(Lifecycle, LoadCallUnloadCyclesLeaveNothingLoaded)
{
    const int kCycles = 300;
    ASSERT_EQ(nullptr, GetModuleHandleA(kModuleName)) << "loaded before the test";
    unsigned long ulFirstOS = 0;
    unsigned short usFirstSP = 0;
    for (int iCycle = 0; iCycle < kCycles; ++iCycle) {
        HMODULE hModule = LoadLibraryA(kDllPath);
        ASSERT_NE(nullptr, hModule) << "cycle " << iCycle << ", error " << GetLastError();
        VORMELIND_PFN_ADD pfnAdd = reinterpret_cast<VORMELIND_PFN_ADD>(
            reinterpret_cast<void *>(GetProcAddress(hModule, "Add")));
        VORMELIND_PFN_GETOSVER pfnGetOSVer = reinterpret_cast<VORMELIND_PFN_GETOSVER>(
            reinterpret_cast<void *>(GetProcAddress(hModule, "GetOSVer")));
        VORMELIND_PFN_GETSPVER pfnGetSPVer = reinterpret_cast<VORMELIND_PFN_GETSPVER>(
            reinterpret_cast<void *>(GetProcAddress(hModule, "GetSPVer")));
        ASSERT_TRUE(pfnAdd && pfnGetOSVer && pfnGetSPVer) << "cycle " << iCycle;

        const unsigned long ulOS = pfnGetOSVer();
        const unsigned short usSP = pfnGetSPVer();
        if (iCycle == 0) {
            ulFirstOS = ulOS;
            usFirstSP = usSP;
        }
        ASSERT_EQ(-2147483647 - 1, pfnAdd(2147483647, 1)) << "cycle " << iCycle;
        ASSERT_EQ(ulFirstOS, ulOS) << "cycle " << iCycle;
        ASSERT_EQ(usFirstSP, usSP) << "cycle " << iCycle;

        ASSERT_TRUE(FreeLibrary(hModule)) << "cycle " << iCycle;
        // Nothing may pin the module: the last reference really unloads it.
        ASSERT_EQ(nullptr, GetModuleHandleA(kModuleName)) << "still loaded after cycle " << iCycle;
    }
}

// ---- GetDXVer at the edges of its arguments ---------------------------------

struct DXArgsCase {
    const char *pszName;
    bool fVersion;
    bool fBuffer;
    int cchVersion;
};
void PrintTo(const DXArgsCase &c, std::ostream *pOut)
{
    *pOut << c.pszName;
}

const DXArgsCase kDXArgs[] = {
    {"AllNull", false, false, 0},
    {"NullBufferWithSize", false, false, 25},
    {"VersionOnly", true, false, 0},
    {"NegativeSize", true, true, -1},
    {"ZeroSize", true, true, 0},
    {"OneChar", true, true, 1},
    {"ThreeCharsNoVersion", false, true, 3},
};

class DXArgsTest : public ::testing::TestWithParam<DXArgsCase>
{
};

TEST_P(DXArgsTest, ClearsOnlyWhatItIsGiven)
{
    const DXArgsCase &c = GetParam();
    LoadedModule module;
    ASSERT_LOADED(module);
    VORMELIND_PFN_GETDXVER pfnGetDXVer = module.GetProc<VORMELIND_PFN_GETDXVER>("GetDXVer");
    ASSERT_NE(nullptr, pfnGetDXVer);

    const unsigned long kUntouchedVersion = 0xA5A5A5A5;
    const char kUntouched = '#';
    unsigned long ulVersion = kUntouchedVersion;
    char rgchBuffer[32];
    memset(rgchBuffer, kUntouched, sizeof(rgchBuffer));

    const long hr = pfnGetDXVer(c.fVersion ? &ulVersion : nullptr, c.fBuffer ? rgchBuffer : nullptr,
                                c.cchVersion);
    ASSERT_TRUE(hr == VORMELIND_S_OK || hr == VORMELIND_E_FAIL) << std::hex << hr;

    if (c.fVersion) {
        EXPECT_NE(kUntouchedVersion, ulVersion) << "the packed version was not written";
        if (hr == VORMELIND_E_FAIL) {
            EXPECT_EQ(0u, ulVersion);
        }
    }
    if (!c.fBuffer)
        return;
    const size_t cchUsed = c.cchVersion > 0 ? static_cast<size_t>(c.cchVersion) : 0;
    for (size_t ich = cchUsed; ich < sizeof(rgchBuffer); ++ich)
        ASSERT_EQ(kUntouched, rgchBuffer[ich]) << "byte " << ich << " written past the size";
    if (cchUsed == 0)
        return;
    EXPECT_EQ('\0', rgchBuffer[cchUsed - 1]) << "last byte not cleared";
    if (hr == VORMELIND_E_FAIL) {
        EXPECT_EQ('\0', rgchBuffer[0]);
        return;
    }
    // What fits must be the start of the whole text.
    char szFull[VORMELIND_DX_TEXT_MAX];
    ASSERT_EQ(VORMELIND_S_OK, pfnGetDXVer(nullptr, szFull, sizeof(szFull)));
    EXPECT_EQ(std::string(szFull).substr(0, cchUsed - 1), std::string(rgchBuffer));
}

INSTANTIATE_TEST_SUITE_P(GetDXVer, DXArgsTest, ::testing::ValuesIn(kDXArgs),
                         [](const ::testing::TestParamInfo<DXArgsCase> &info) {
                             return std::string(info.param.pszName);
                         });

} // namespace

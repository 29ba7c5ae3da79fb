// ReadFileVer against a scripted version store that logs every call and
// guards its block, ReadFileVer through the Win32 binding on real files, and
// CompareVer64.
#include <string.h>

#include "dxver_win32.h"
#include "filever.h"
#include "unit_support.h"
#include "wine_path.h"

namespace
{

using vormelind_test::CallLog;
using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_test::FileVer;
using vormelind_test::FormatFileVer;
using vormelind_test::FormatInt;

// Where VerQueryValueA points, relative to the block it was given.
enum Where {
    // In a 400-byte block this covers bytes 40 to 91, clear of the header bytes and of AT_TAIL at
    // 348, so the two copies of the version that the fake may write do not overlap.
    IN_BLOCK,    // 40 bytes in, where a real resource keeps it
    AT_START,    // at the block's first byte
    AT_TAIL,     // so that 52 bytes end exactly at the block's end
    // In a 400-byte block this is offset 380. The 52 bytes would run to 432, so the start alone
    // passes a range check and only the end gives it away.
    CUT_BY_END,  // 20 bytes before the block's end
    AT_END,      // one past the block's last byte
    FAR_BEHIND,  // well past the block
    BEFORE,      // 8 bytes before the block
    NULL_POINTER // a successful query that yields no pointer
};

// The platform calls of one ReadFileVer, up to where it stops.
enum Reached { CALLS_NONE, CALLS_SIZE, CALLS_ALLOC, CALLS_INFO, CALLS_QUERY };

// One row scripts every answer of the fake and states the outcome. Rows are filled by position, so
// a new field must go into each row of kFileCases in the same place.
struct FileCase {
    const char *pszName;
    bool fNullPath;
    bool fNullOut;
    // Zero stands for a file without version information and must end the call before any
    // allocation.
    DWORD cbSize; // what GetFileVersionInfoSizeA reports
    bool fAllocFails;
    BOOL fInfoOk;
    BOOL fQueryOk;
    Where where;
    // Must be at least 52 and must also fit between the pointer and the block's end: 60 from
    // offset 40 ends at 100 of 400 and passes, while 400 ends at 440 and is refused. 0xFFFFFFFF
    // catches a sum done in 32 bits, where 40 + 0xFFFFFFFF wraps to 39 and seems to fit.
    UINT cbValue; // the length VerQueryValueA reports
    bool fBadSignature;
    HRESULT hrExpected;
    // The last platform call before ReadFileVer stops. Free is not counted here: it is expected
    // from CALLS_INFO on, because only then is there a block.
    Reached reached;
};

const char kPath[] = "C:\\windows\\system32\\ddraw.dll";
// Four 16-bit parts, the first one highest: 5.1 makes the upper half 0x00050001, and 2258.400 the
// lower half 0x08D20190.
const ULONGLONG kFileVer = FileVer(5, 1, 2258, 400);
// Differs from kFileVer in all four parts, so a read of the wrong field cannot pass by chance.
const ULONGLONG kProductVer = FileVer(9, 8, 7, 6);
// What the caller's variable holds beforehand. It formats as 49344 four times, unlike either
// scripted version, so finding it again proves that nothing was written.
const ULONGLONG kCanary = 0xC0C0C0C0C0C0C0C0ULL;
// Would show in the log as 4660 if the caller passed it on, where 0 is expected.
const DWORD kScratchHandle = 0x1234;
// 52 bytes, thirteen DWORDs, the least that a value must supply.
const UINT kFixed = sizeof(VS_FIXEDFILEINFO);

// Hands out its block from the middle of an arena whose other bytes hold a
// pattern, so a read outside the block shows as a wrong version, not a crash.
class FakeFile
{
public:
    // Every arena byte starts as 0xEE. Reading the version from untouched bytes yields parts of
    // 0xEEEE, which match no expected value.
    explicit FakeFile(const FileCase &tc) : m_case(tc), m_arena(kArena, 0xEE) {}

    CallLog log;
    // Counted apart from the log, so a double or forgotten release has its own failing check.
    int cFrees = 0;

    // The path goes straight into a string and the handle is written through, so neither may be
    // null. The rows with null arguments therefore have to be turned away before this first call.
    DWORD GetFileVersionInfoSizeA(LPCSTR pszPath, DWORD *pdwHandle)
    {
        log.push_back(std::string("GetFileVersionInfoSizeA(") + pszPath + ")");
        *pdwHandle = kScratchHandle;
        return m_case.cbSize;
    }

    void *Alloc(DWORD cb)
    {
        log.push_back("Alloc(" + FormatInt(static_cast<long>(cb)) + ")");
        // Besides the scripted failure, blocks over 8192 - 2 * 2048 = 4096 bytes are refused. That
        // leaves at least 2048 pattern bytes on each side, so every place GetValue names stays
        // inside the arena.
        if (m_case.fAllocFails || cb > kArena - 2 * kBlockOffset)
            return NULL;
        // The other methods take the block's end from this, so it is set only once the allocation
        // is granted.
        m_cbBlock = cb;
        return GetBlock();
    }

    BOOL GetFileVersionInfoA(LPCSTR pszPath, DWORD dwHandle, DWORD cb, void *pBlock)
    {
        log.push_back(std::string("GetFileVersionInfoA(") + pszPath + ", " +
                      FormatInt(static_cast<long>(dwHandle)) + ", " +
                      FormatInt(static_cast<long>(cb)) + ", " + NameBlock(pBlock) + ")");
        // The memset below clears m_cbBlock bytes, so a pointer other than the block handed out is
        // refused instead of being written to.
        if (!m_case.fInfoOk || pBlock != GetBlock())
            return FALSE;
        // Also leaves bytes 4 and 5 at zero, which is the binary root type that lets a plain
        // FakeFile go on to the query.
        memset(pBlock, 0, m_cbBlock);
        // A good version always goes to the usual place, if it fits. When the query then points
        // elsewhere or fails, a caller that guesses at offset 40 finds plausible data and is
        // caught by the expected result.
        WriteFixedInfo(GetValue(IN_BLOCK));
        // Positions without room for the whole structure are skipped by WriteFixedInfo, so an
        // out-of-range pointer leads to pattern bytes and not to a valid version.
        WriteFixedInfo(GetValue(m_case.where));
        return TRUE;
    }

    // Reads *ppValue for the log before setting it. The caller must have cleared its pointer
    // first, as the expected call ends in "null".
    BOOL VerQueryValueA(const void *pBlock, LPCSTR pszSubBlock, void **ppValue, UINT *pcbValue)
    {
        log.push_back(std::string("VerQueryValueA(") + NameBlock(pBlock) + ", " + pszSubBlock +
                      ", " + (*ppValue ? "set" : "null") + ")");
        if (!m_case.fQueryOk) {
            // A caller that ignores the result would find a good version.
            *ppValue = GetValue(IN_BLOCK);
            *pcbValue = kFixed;
            return FALSE;
        }
        *ppValue = m_case.where == NULL_POINTER ? NULL : GetValue(m_case.where);
        *pcbValue = m_case.cbValue;
        return TRUE;
    }

    // Logs and counts first, so a wrong or null pointer is recorded too, while only the real block
    // is poisoned. A version copied after the release would have parts of 0xDDDD instead of
    // 5.1.2258.400.
    void Free(void *pBlock)
    {
        log.push_back("Free(" + NameBlock(pBlock) + ")");
        ++cFrees;
        // Anything read after this reads the poison.
        if (pBlock == GetBlock())
            memset(pBlock, 0xDD, m_cbBlock);
    }

private:
    static const size_t kArena = 8192;
    static const size_t kBlockOffset = 2048;

    // Held by reference, so the case must outlive the fake. Tests that build their own case
    // declare it before the fake.
    const FileCase &m_case;
    std::vector<BYTE> m_arena;
    DWORD m_cbBlock = 0;

    BYTE *GetBlock() { return &m_arena[kBlockOffset]; }

    // Addresses change from run to run, so the log uses fixed words that GetExpectedCalls can
    // spell out.
    std::string NameBlock(const void *pBlock)
    {
        if (!pBlock)
            return "null";
        return pBlock == GetBlock() ? "block" : "other";
    }

    // Turns a place into an address using the size last granted, so it means something only after
    // Alloc. With 400 bytes AT_TAIL is 400 - 52 = 348, and FAR_BEHIND is 600, still within the
    // arena.
    BYTE *GetValue(Where where)
    {
        switch (where) {
        case IN_BLOCK:
            return GetBlock() + 40;
        case AT_START:
            return GetBlock();
        case AT_TAIL:
            return GetBlock() + m_cbBlock - kFixed;
        case CUT_BY_END:
            return GetBlock() + m_cbBlock - 20;
        case AT_END:
            return GetBlock() + m_cbBlock;
        case FAR_BEHIND:
            return GetBlock() + m_cbBlock + 200;
        case BEFORE:
            return GetBlock() - 8;
        case NULL_POINTER:
            break;
        }
        return NULL;
    }

    void WriteFixedInfo(BYTE *pValue)
    {
        BYTE *const pBlockEnd = GetBlock() + m_cbBlock;
        // Only a structure that fits entirely is written. CUT_BY_END gives 380 + 52 = 432 > 400
        // and is skipped, as is IN_BLOCK in a 52-byte block, since 40 + 52 = 92.
        if (!pValue || pValue < GetBlock() || pValue + kFixed > pBlockEnd)
            return;
        VS_FIXEDFILEINFO info;
        memset(&info, 0, sizeof(info));
        // A bad signature leaves the version fields good, so the SignatureNotChecked row can
        // expect S_OK together with the right version.
        info.dwSignature = m_case.fBadSignature ? 0 : 0xFEEF04BD;
        // With AT_START this field covers the block's bytes 4 to 7. Its low word is 0, so the root
        // type word at bytes 4 and 5 still says binary and FitsWholeBlock reaches the query.
        info.dwStrucVersion = m_case.fBadSignature ? 0 : 0x00010000;
        info.dwFileVersionMS = static_cast<DWORD>(kFileVer >> 32);
        info.dwFileVersionLS = static_cast<DWORD>(kFileVer);
        info.dwProductVersionMS = static_cast<DWORD>(kProductVer >> 32);
        info.dwProductVersionLS = static_cast<DWORD>(kProductVer);
        memcpy(pValue, &info, sizeof(info));
    }
};

// Builds the log a correct run leaves, stopping where the row stops. Comparing whole logs also
// checks order, arguments and the absence of extra calls.
CallLog GetExpectedCalls(const FileCase &tc)
{
    CallLog calls;
    if (tc.reached == CALLS_NONE)
        return calls;
    calls.push_back(std::string("GetFileVersionInfoSizeA(") + kPath + ")");
    // No Free is expected after this stop or the next one, as no block was obtained.
    if (tc.reached == CALLS_SIZE)
        return calls;
    // Exactly the size reported, no more.
    calls.push_back("Alloc(" + FormatInt(static_cast<long>(tc.cbSize)) + ")");
    if (tc.reached == CALLS_ALLOC)
        return calls;
    // The handle is 0, never the scratch word the size call set.
    calls.push_back(std::string("GetFileVersionInfoA(") + kPath + ", 0, " +
                    FormatInt(static_cast<long>(tc.cbSize)) + ", block)");
    // A CALLS_INFO row skips the query but still falls through to the Free below.
    if (tc.reached == CALLS_QUERY)
        calls.push_back("VerQueryValueA(block, \\, null)");
    calls.push_back("Free(block)");
    return calls;
}

const BOOL ACCEPT = TRUE;
const BOOL REFUSE = FALSE;
// These two name the path and out columns of the table: true means that the test passes null for
// that argument.
const bool NULL_ARG = true;
const bool ARG = false;

// clang-format off
const FileCase kFileCases[] = {
    // name                 path      out       size  nomem  info    query   where         len     badsig hr             calls
    {"NullPath",            NULL_ARG, ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     kFixed, false, E_INVALIDARG,  CALLS_NONE},
    {"NullOut",             ARG,      NULL_ARG, 400,  false, ACCEPT, ACCEPT, IN_BLOCK,     kFixed, false, E_INVALIDARG,  CALLS_NONE},
    {"NullPathAndOut",      NULL_ARG, NULL_ARG, 400,  false, ACCEPT, ACCEPT, IN_BLOCK,     kFixed, false, E_INVALIDARG,  CALLS_NONE},
    {"SizeZero",            ARG,      ARG,      0,    false, ACCEPT, ACCEPT, IN_BLOCK,     kFixed, false, E_FAIL,        CALLS_SIZE},
    {"AllocFails",          ARG,      ARG,      400,  true,  ACCEPT, ACCEPT, IN_BLOCK,     kFixed, false, E_OUTOFMEMORY, CALLS_ALLOC},
    {"InfoFails",           ARG,      ARG,      400,  false, REFUSE, ACCEPT, IN_BLOCK,     kFixed, false, E_FAIL,        CALLS_INFO},
    {"QueryFails",          ARG,      ARG,      400,  false, ACCEPT, REFUSE, IN_BLOCK,     kFixed, false, E_FAIL,        CALLS_QUERY},
    {"QueryNullPointer",    ARG,      ARG,      400,  false, ACCEPT, ACCEPT, NULL_POINTER, kFixed, false, E_FAIL,        CALLS_QUERY},
    {"QueryLength0",        ARG,      ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     0,      false, E_FAIL,        CALLS_QUERY},
    {"QueryLength20",       ARG,      ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     20,     false, E_FAIL,        CALLS_QUERY},
    {"QueryLength51",       ARG,      ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     51,     false, E_FAIL,        CALLS_QUERY},
    {"PointerBeforeBlock",  ARG,      ARG,      400,  false, ACCEPT, ACCEPT, BEFORE,       kFixed, false, E_FAIL,        CALLS_QUERY},
    {"PointerCutByEnd",     ARG,      ARG,      400,  false, ACCEPT, ACCEPT, CUT_BY_END,   kFixed, false, E_FAIL,        CALLS_QUERY},
    {"PointerAtEnd",        ARG,      ARG,      400,  false, ACCEPT, ACCEPT, AT_END,       kFixed, false, E_FAIL,        CALLS_QUERY},
    {"PointerFarBehind",    ARG,      ARG,      400,  false, ACCEPT, ACCEPT, FAR_BEHIND,   kFixed, false, E_FAIL,        CALLS_QUERY},
    {"LengthPastBlock",     ARG,      ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     400,    false, E_FAIL,        CALLS_QUERY},
    {"LengthMax",           ARG,      ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     0xFFFFFFFF, false, E_FAIL,    CALLS_QUERY},
    {"LengthMaxAtTail",     ARG,      ARG,      400,  false, ACCEPT, ACCEPT, AT_TAIL,      0xFFFFFFFF, false, E_FAIL,    CALLS_QUERY},
    {"FitsAtTail",          ARG,      ARG,      400,  false, ACCEPT, ACCEPT, AT_TAIL,      kFixed, false, S_OK,          CALLS_QUERY},
    {"FitsWholeBlock",      ARG,      ARG,      52,   false, ACCEPT, ACCEPT, AT_START,     kFixed, false, S_OK,          CALLS_QUERY},
    {"Success",             ARG,      ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     kFixed, false, S_OK,          CALLS_QUERY},
    {"SuccessLongerLength", ARG,      ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     60,     false, S_OK,          CALLS_QUERY},
    {"SignatureNotChecked", ARG,      ARG,      400,  false, ACCEPT, ACCEPT, IN_BLOCK,     kFixed, true,  S_OK,          CALLS_QUERY},
};
// clang-format on

class ReadFileVerCase : public testing::TestWithParam<FileCase>
{
};

TEST_P(ReadFileVerCase, ReadsFileVersionAndFreesBlockOnce)
{
    const FileCase &tc = GetParam();
    FakeFile file(tc);
    ULONGLONG ullVer = kCanary;

    const HRESULT hr =
        vormelind::ReadFileVer(file, tc.fNullPath ? NULL : kPath, tc.fNullOut ? NULL : &ullVer);

    EXPECT_EQ(vormelind_test::FormatHex(static_cast<unsigned long>(tc.hrExpected)),
              vormelind_test::FormatHex(static_cast<unsigned long>(hr)));
    EXPECT_EQ(GetExpectedCalls(tc), file.log);
    // Relies on the order of Reached: CALLS_INFO and CALLS_QUERY come after a successful
    // allocation, the three values before them do not.
    EXPECT_EQ(tc.reached >= CALLS_INFO ? 1 : 0, file.cFrees);
    // The file version, never the product version; nothing on failure.
    EXPECT_EQ(FormatFileVer(tc.hrExpected == S_OK ? kFileVer : kCanary), FormatFileVer(ullVer));
}

INSTANTIATE_TEST_SUITE_P(Table, ReadFileVerCase, testing::ValuesIn(kFileCases), CaseName());

// Blocks that the platform's root query could overrun are refused before it
// is asked: one too short for a fixed part, and a 32-bit root whose type word
// claims text. A root whose bytes 4 and 5 are text (a 16-bit block's key)
// and a binary root go on to the query.
class RootTypeFile : public FakeFile
{
public:
    RootTypeFile(const FileCase &tc, WORD wRootType) : FakeFile(tc), m_wRootType(wRootType) {}

    // Hides the base method and does not override it, as nothing here is virtual. It takes effect
    // only when called on a RootTypeFile; through a FakeFile reference the type word would stay 0.
    BOOL GetFileVersionInfoA(LPCSTR pszPath, DWORD dwHandle, DWORD cb, void *pBlock)
    {
        // The base call has to come first, because it zeroes the block and would wipe out the type
        // word.
        const BOOL fOk = FakeFile::GetFileVersionInfoA(pszPath, dwHandle, cb, pBlock);
        // Touches bytes 4 and 5 only, well before the version at offset 40. The bytes are stored
        // low first: 0x5356 becomes 'V', 'S', and 0x0100 becomes 0, 1, which tests that both bytes
        // of the word are looked at.
        memcpy(static_cast<BYTE *>(pBlock) + 4, &m_wRootType, sizeof(m_wRootType));
        return fOk;
    }

private:
    WORD m_wRootType;
};

struct RootCase {
    const char *pszName;
    DWORD cbSize;
    WORD wRootType;
    HRESULT hrExpected;
};

const RootCase kRootCases[] = {
    {"BinaryRoot", 400, 0x0000, S_OK},
    {"TextRoot", 400, 0x0001, E_FAIL},
    {"TextRootHighByte", 400, 0x0100, E_FAIL},
    {"SixteenBitKey", 400, 0x5356, S_OK}, // "VS" where a 32-bit root keeps its type
    {"BlockShorterThanFixedPart", 51, 0x0000, E_FAIL},
};

class ReadFileVerRoot : public testing::TestWithParam<RootCase>
{
};

TEST_P(ReadFileVerRoot, RefusesBlocksTheQueryCouldOverrun)
{
    const RootCase &rc = GetParam();
    // Row 0 supplies the answers of a call that succeeds, apart from its null path, which is
    // cleared below. A different first row in kFileCases would change the base of all these cases.
    FileCase tc = kFileCases[0];
    tc.pszName = rc.pszName;
    tc.fNullPath = false;
    tc.fNullOut = false;
    tc.cbSize = rc.cbSize;
    tc.hrExpected = rc.hrExpected;
    // Lists the root types that may be queried. A new row with another accepted type has to be
    // added here, or its expected log will lack the query.
    const bool fQueried = rc.wRootType == 0x0000 || rc.wRootType == 0x5356;
    // The size rules out the query as well: 51 < 52 stops at CALLS_INFO even with a binary root.
    // The block has been filled by then, so the log still ends in Free.
    tc.reached = rc.cbSize >= kFixed && fQueried ? CALLS_QUERY : CALLS_INFO;
    RootTypeFile file(tc, rc.wRootType);
    ULONGLONG ullVer = kCanary;

    const HRESULT hr = vormelind::ReadFileVer(file, kPath, &ullVer);

    EXPECT_EQ(vormelind_test::FormatHex(static_cast<unsigned long>(rc.hrExpected)),
              vormelind_test::FormatHex(static_cast<unsigned long>(hr)));
    EXPECT_EQ(GetExpectedCalls(tc), file.log);
    // Every row gets as far as owning a block, so one release is due on success and refusal alike.
    EXPECT_EQ(1, file.cFrees);
    EXPECT_EQ(FormatFileVer(rc.hrExpected == S_OK ? kFileVer : kCanary), FormatFileVer(ullVer));
}

INSTANTIATE_TEST_SUITE_P(Table, ReadFileVerRoot, testing::ValuesIn(kRootCases), CaseName());

// Through the real version functions.

// The system's version functions, loaded as the ladder loads them, for one test.
class SystemVersionApi
{
public:
    SystemVersionApi() { vormelind::LoadVersionApi(m_loader, &api); }
    ~SystemVersionApi() { vormelind::FreeVersionApi(m_loader, &api); }
    // A copy would release the same loaded functions a second time in its destructor.
    SystemVersionApi(const SystemVersionApi &) = delete;
    SystemVersionApi &operator=(const SystemVersionApi &) = delete;

    vormelind::VersionApi api;

private:
    vormelind::Win32Loader m_loader;
};

TEST(ReadFileVerWin32, ReadsOwnModuleVersion)
{
    SystemVersionApi version;
    // Declared after version and so destroyed before it, while the functions it was built from are
    // still loaded.
    vormelind::Win32File file(version.api);
    ULONGLONG ullVer = kCanary;

    const std::string strPath = vormelind_test::ToWinePath(VORMELIND_DLL_PATH);
    // Stops the test on failure, since the checks below would then only compare the untouched
    // canary.
    ASSERT_EQ(S_OK, vormelind::ReadFileVer(file, strPath.c_str(), &ullVer)) << strPath;

    EXPECT_EQ("1.1.0.1", FormatFileVer(ullVer));
    // Pins the packing independently of FormatFileVer: 1, 1, 0, 1 as four 16-bit parts from the
    // top. Both literals must follow the version resource of the DLL.
    EXPECT_EQ(0x0001000100000001ULL, ullVer);
}

TEST(ReadFileVerWin32, MissingFileLeavesVersion)
{
    SystemVersionApi version;
    vormelind::Win32File file(version.api);
    ULONGLONG ullVer = kCanary;

    const std::string strPath = vormelind_test::ToWinePath(VORMELIND_DLL_PATH) + ".missing";
    EXPECT_EQ(E_FAIL, vormelind::ReadFileVer(file, strPath.c_str(), &ullVer));
    EXPECT_EQ(kCanary, ullVer);
}

// A temporary file that removes itself.
class TempTextFile
{
public:
    // Sets m_strPath only after the whole text is written and the file closed, so an empty path
    // tells the test that setup failed.
    TempTextFile()
    {
        char szDir[MAX_PATH];
        char szPath[MAX_PATH];
        if (!GetTempPathA(sizeof(szDir), szDir) || !GetTempFileNameA(szDir, "vmt", 0, szPath))
            return;
        // GetTempFileNameA with a unique number of 0 has already created the empty file, so it is
        // opened with CREATE_ALWAYS; CREATE_NEW would fail on it.
        HANDLE hFile =
            CreateFileA(szPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile == INVALID_HANDLE_VALUE)
            return;
        const char szText[] = "Plain text, no version resource here.\r\n";
        DWORD cbWritten = 0;
        // The terminating null of the literal is left out, so the file holds text alone.
        const BOOL fWritten = WriteFile(hFile, szText, sizeof(szText) - 1, &cbWritten, NULL);
        // The file was opened without sharing, so it must be closed before the version functions
        // can open it.
        CloseHandle(hFile);
        if (fWritten && cbWritten == sizeof(szText) - 1)
            m_strPath = szPath;
    }
    ~TempTextFile()
    {
        if (!m_strPath.empty())
            DeleteFileA(m_strPath.c_str());
    }
    // Two copies would both try to delete the one file.
    TempTextFile(const TempTextFile &) = delete;
    TempTextFile &operator=(const TempTextFile &) = delete;

    const std::string &GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
};

TEST(ReadFileVerWin32, PlainTextFileLeavesVersion)
{
    TempTextFile textFile;
    // Reports a failed setup here, before an empty path could produce an error that looks like the
    // expected one.
    ASSERT_FALSE(textFile.GetPath().empty());
    SystemVersionApi version;
    vormelind::Win32File file(version.api);
    ULONGLONG ullVer = kCanary;

    EXPECT_EQ(E_FAIL, vormelind::ReadFileVer(file, textFile.GetPath().c_str(), &ullVer));
    EXPECT_EQ(kCanary, ullVer);
}

// This test program is a PE that carries no version resource.
TEST(ReadFileVerWin32, ModuleWithoutVersionLeavesVersion)
{
    char szPath[MAX_PATH];
    // A null module means the running program itself; a return of 0 means its path could not be
    // had.
    ASSERT_NE(0u, GetModuleFileNameA(NULL, szPath, sizeof(szPath)));
    SystemVersionApi version;
    vormelind::Win32File file(version.api);
    ULONGLONG ullVer = kCanary;

    EXPECT_EQ(E_FAIL, vormelind::ReadFileVer(file, szPath, &ullVer));
    EXPECT_EQ(kCanary, ullVer);
}

// nExpected is compared exactly, so CompareVer64 has to return -1, 0 or 1 and not just the right
// sign.
struct CompareCase {
    const char *pszName;
    ULONGLONG ullVer1;
    ULONGLONG ullVer2;
    int nExpected;
};

// The pairs single out wrong ways to compare. As signed numbers 32768.0.0.0 would fall below
// 32767.65535.65535.65535, and a difference cut to int would turn MaxAgainstZero into -1. Most
// unequal pairs also appear swapped, to check both signs.
const CompareCase kCompareCases[] = {
    {"EqualZero", 0, 0, 0},
    {"EqualSame", FileVer(5, 1, 2258, 400), FileVer(5, 1, 2258, 400), 0},
    {"EqualMax", ~0ULL, ~0ULL, 0},
    {"RevisionHigher", FileVer(5, 1, 2258, 400), FileVer(5, 1, 2258, 399), 1},
    {"RevisionLower", FileVer(5, 1, 2258, 399), FileVer(5, 1, 2258, 400), -1},
    {"MostSignificantFirst", FileVer(1, 0, 0, 0), FileVer(0, 65535, 65535, 65535), 1},
    {"MostSignificantFirstSwapped", FileVer(0, 65535, 65535, 65535), FileVer(1, 0, 0, 0), -1},
    {"FirstPartUnsigned", FileVer(32768, 0, 0, 0), FileVer(32767, 65535, 65535, 65535), 1},
    {"FirstPartUnsignedSwapped", FileVer(32767, 65535, 65535, 65535), FileVer(32768, 0, 0, 0), -1},
    {"BuildUnsigned", FileVer(0, 0, 32768, 0), FileVer(0, 0, 32767, 65535), 1},
    {"BuildUnsignedSwapped", FileVer(0, 0, 32767, 65535), FileVer(0, 0, 32768, 0), -1},
    {"LeastSignificantLower", FileVer(5, 1, 0, 0), FileVer(5, 1, 65535, 65535), -1},
    {"LeastSignificantHigher", FileVer(5, 1, 65535, 65535), FileVer(5, 1, 0, 0), 1},
    {"MaxAgainstZero", ~0ULL, 0, 1},
    {"ZeroAgainstMax", 0, ~0ULL, -1},
};

class CompareVer64Case : public testing::TestWithParam<CompareCase>
{
};

TEST_P(CompareVer64Case, OrdersAsUnsigned64)
{
    const CompareCase &tc = GetParam();
    EXPECT_EQ(tc.nExpected, vormelind::CompareVer64(tc.ullVer1, tc.ullVer2))
        << FormatFileVer(tc.ullVer1) << " against " << FormatFileVer(tc.ullVer2);
}

INSTANTIATE_TEST_SUITE_P(Table, CompareVer64Case, testing::ValuesIn(kCompareCases), CaseName());

} // namespace

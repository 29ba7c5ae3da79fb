// GetDXVer against two scripted sources that log when they are asked, what
// the triple held at that moment, and store what the script says; the
// caller's buffer sits inside canary bytes.
#include <limits.h>
#include <string.h>

#include "dxver_logic.h"
#include "unit_support.h"

namespace
{

using vormelind_test::CallLog;
using vormelind_test::CaseName;
using vormelind_test::operator<<;
using vormelind_test::FormatHex;
using vormelind_test::FormatInt;

// Bits for the outputs a source writes. They are independent of its result, so a script can fail
// after storing part of the triple, as DiagPartialThenFiles does with STORE_MAJOR | STORE_MINOR, 1
// + 2 = 3.
enum StoreMask {
    STORE_NONE = 0,
    STORE_MAJOR = 1,
    STORE_MINOR = 2,
    STORE_LETTER = 4,
    STORE_ALL = 7
};

struct SourceScript {
    HRESULT hr;
    int storeMask;
    int nMajor;
    int nMinor;
    char chLetter;
};

// Quotes a printable letter and writes any other byte in hex, so that both a 'c' and a zero byte
// can be read in a log line.
std::string FormatLetter(char chLetter)
{
    // Goes through unsigned char because a plain char may be signed: 0xC0 would then reach the
    // format as a negative int and print as FFFFFFC0.
    const unsigned char uch = static_cast<unsigned char>(chLetter);
    if (uch >= 0x20 && uch < 0x7F)
        return std::string("'") + chLetter + "'";
    char szText[8];
    _snprintf(szText, sizeof(szText), "\\x%02X", uch);
    szText[sizeof(szText) - 1] = '\0';
    return szText;
}

std::string FormatTriple(const int *pMajor, const int *pMinor, const char *pLetter)
{
    if (!pMajor || !pMinor || !pLetter)
        return "null";
    return FormatInt(*pMajor) + ", " + FormatInt(*pMinor) + ", " + FormatLetter(*pLetter);
}

// Plays both sources for GetDXVer. GetDXVerFromDiag remembers the pointers it got, and
// GetDXVerFromFiles reports whether it got the same ones, which is how the log shows that both
// were given one and the same triple.
class FakeDx
{
public:
    FakeDx(const SourceScript &diag, const SourceScript &files) : m_diag(diag), m_files(files) {}

    CallLog log;

    HRESULT GetDXVerFromDiag(int *pMajor, int *pMinor, char *pLetter)
    {
        // Logged before Store runs, so the line shows what the caller put in the triple and not
        // the source's own answer.
        log.push_back("GetDXVerFromDiag(" + FormatTriple(pMajor, pMinor, pLetter) + ")");
        m_pMajor = pMajor;
        m_pMinor = pMinor;
        m_pLetter = pLetter;
        return Store(m_diag, pMajor, pMinor, pLetter);
    }

    HRESULT GetDXVerFromFiles(int *pMajor, int *pMinor, char *pLetter)
    {
        // For real pointers this is also false when the first source was never asked, since the
        // remembered ones are still null then.
        const bool fSame = pMajor == m_pMajor && pMinor == m_pMinor && pLetter == m_pLetter;
        log.push_back(std::string("GetDXVerFromFiles(") + (fSame ? "same" : "other") + ", " +
                      FormatTriple(pMajor, pMinor, pLetter) + ")");
        return Store(m_files, pMajor, pMinor, pLetter);
    }

private:
    const SourceScript &m_diag;
    const SourceScript &m_files;
    const int *m_pMajor = NULL;
    const int *m_pMinor = NULL;
    const char *m_pLetter = NULL;

    // Writes only the parts that the mask names and that have somewhere to go, then returns the
    // scripted result whatever was written.
    static HRESULT Store(const SourceScript &script, int *pMajor, int *pMinor, char *pLetter)
    {
        if ((script.storeMask & STORE_MAJOR) && pMajor)
            *pMajor = script.nMajor;
        if ((script.storeMask & STORE_MINOR) && pMinor)
            *pMinor = script.nMinor;
        if ((script.storeMask & STORE_LETTER) && pLetter)
            *pLetter = script.chLetter;
        return script.hr;
    }
};

// No expected text contains this byte. DumpArena takes it for untouched, so a row that wrote 0xCC
// would not show the write.
const BYTE kCanary = 0xCC;
const unsigned long kVersionCanary = 0xDEADBEEF;
// Sixteen bytes lie before the buffer. With the largest size used, 100, the arena has 160 - 16 -
// 100 = 44 bytes after it, so a write just past either end hits a canary.
const size_t kGuard = 16;
const size_t kArena = 160;

// The caller's buffer, kGuard bytes into an arena of canaries.
struct TextArena {
    BYTE ab[kArena];
    TextArena() { memset(ab, kCanary, sizeof(ab)); }
    char *GetText() { return reinterpret_cast<char *>(ab + kGuard); }
};

// The arena as text: "~" for a byte that keeps its canary, the character for
// a printable byte, \xNN for any other; "|" marks the buffer's start.
std::string DumpArena(const BYTE *pb)
{
    std::string strDump;
    for (size_t ib = 0; ib < kArena; ++ib) {
        if (ib == kGuard)
            strDump += '|';
        if (pb[ib] == kCanary) {
            strDump += '~';
        } else if (pb[ib] >= 0x20 && pb[ib] < 0x7F) {
            strDump += static_cast<char>(pb[ib]);
        } else {
            char szByte[8];
            _snprintf(szByte, sizeof(szByte), "\\x%02X", pb[ib]);
            szByte[sizeof(szByte) - 1] = '\0';
            strDump += szByte;
        }
    }
    return strDump;
}

// Every byte keeps its canary except the bytes written from the buffer's
// start and, when iLastZero is not negative, the zero at that index.
void ExpectArena(const TextArena &arena, const std::string &strWritten, int iLastZero)
{
    // Builds the arena that should result and compares it as text. For "9.0c" with a size of 32,
    // bytes 16 to 20 hold the text and its zero, byte 16 + 31 = 47 holds the last zero, and the
    // rest are canaries, those in between included.
    BYTE abExpected[kArena];
    memset(abExpected, kCanary, sizeof(abExpected));
    memcpy(abExpected + kGuard, strWritten.data(), strWritten.size());
    if (iLastZero >= 0)
        abExpected[kGuard + iLastZero] = 0;
    EXPECT_EQ(DumpArena(abExpected), DumpArena(arena.ab));
}

// The text and its terminator, as the formatter writes them.
std::string Written(const char *pszText)
{
    // Appends a zero that counts in the length: Written("9.0c") has 5 bytes, and ExpectArena
    // copies them all.
    return std::string(pszText) + '\0';
}

// The letter of a version without one. The rows expect it to leave no trace: Answer(9, 0, B) gives
// "9.0" and a packed letter of 0.
const char B = ' ';
// For a source that should not be called. If it were, it would fail and store nothing, and its
// line in the log would fail the row.
const SourceScript kUnasked = {E_FAIL, STORE_NONE, 0, 0, B};
// The triple must be cleared to 0, 0 and a blank before the first source is asked, because the
// fake logs what it finds there.
const char kDiagAsked[] = "GetDXVerFromDiag(0, 0, ' ')";

SourceScript Answer(int nMajor, int nMinor, char chLetter)
{
    return {S_OK, STORE_ALL, nMajor, nMinor, chLetter};
}

// -- The worked examples and the choice of source. --

struct DxCase {
    const char *pszName;
    SourceScript diag;
    SourceScript files;
    // S_FALSE from a source counts as an answer, yet the rows expect GetDXVer itself to return
    // S_OK for it.
    HRESULT hrExpected;
    // Major number times 65536, plus minor times 256, plus the letter's place in the alphabet, in
    // 32 bits; 'c' and 'C' count 3, a character that is no letter a-z counts 0. A large minor
    // carries: 300 is 0x12C00, and 0x90000 + 0x12C00 = 0xA2C00. A minor of -1 borrows and gives
    // 0x0008FF00.
    unsigned long ulPacked;
    std::string strWritten; // the formatter's bytes, terminator included
    CallLog calls;
};

// Longer than any text in this table, so the zero at index 31 is a separate write from the
// terminator after the text.
const int kCch = 32;

// clang-format off
const std::vector<DxCase> kDxCases = {
    {"Ex9_0c",        Answer(9, 0, 'c'),   kUnasked, S_OK, 0x00090003, Written("9.0c"),  {kDiagAsked}},
    {"Ex9_0UpperC",   Answer(9, 0, 'C'),   kUnasked, S_OK, 0x00090003, Written("9.0c"),  {kDiagAsked}},
    {"Ex9_0",         Answer(9, 0, B),     kUnasked, S_OK, 0x00090000, Written("9.0"),   {kDiagAsked}},
    {"Ex8_1",         Answer(8, 1, B),     kUnasked, S_OK, 0x00080100, Written("8.1"),   {kDiagAsked}},
    {"Ex8_1b",        Answer(8, 1, 'b'),   kUnasked, S_OK, 0x00080102, Written("8.1b"),  {kDiagAsked}},
    {"Ex8_2",         Answer(8, 2, B),     kUnasked, S_OK, 0x00080200, Written("8.2"),   {kDiagAsked}},
    {"Ex7_0a",        Answer(7, 0, 'a'),   kUnasked, S_OK, 0x00070001, Written("7.0a"),  {kDiagAsked}},
    {"Ex0_0",         Answer(0, 0, B),     kUnasked, S_OK, 0x00000000, Written("0.0"),   {kDiagAsked}},
    {"Ex9_0Hyphen",   Answer(9, 0, '-'),   kUnasked, S_OK, 0x00090000, Written("9.0-"),  {kDiagAsked}},
    {"Ex9_300",       Answer(9, 300, B),   kUnasked, S_OK, 0x000A2C00, Written("9.300"), {kDiagAsked}},
    // A zero letter is appended as a zero byte, then the terminator.
    {"ZeroLetter",    Answer(9, 0, '\0'),  kUnasked, S_OK, 0x00090000, std::string("9.0\0\0", 5), {kDiagAsked}},
    // Letters at the edges of a-z, and bytes tolower leaves alone.
    {"LetterUpperA",  Answer(9, 0, 'A'),   kUnasked, S_OK, 0x00090001, Written("9.0a"),  {kDiagAsked}},
    {"LetterUpperZ",  Answer(9, 0, 'Z'),   kUnasked, S_OK, 0x0009001A, Written("9.0z"),  {kDiagAsked}},
    {"LetterZ",       Answer(9, 0, 'z'),   kUnasked, S_OK, 0x0009001A, Written("9.0z"),  {kDiagAsked}},
    {"LetterAt",      Answer(9, 0, '@'),   kUnasked, S_OK, 0x00090000, Written("9.0@"),  {kDiagAsked}},
    {"LetterBracket", Answer(9, 0, '['),   kUnasked, S_OK, 0x00090000, Written("9.0["),  {kDiagAsked}},
    {"LetterBacktick", Answer(9, 0, '`'),  kUnasked, S_OK, 0x00090000, Written("9.0`"),  {kDiagAsked}},
    {"LetterBrace",   Answer(9, 0, '{'),   kUnasked, S_OK, 0x00090000, Written("9.0{"),  {kDiagAsked}},
    {"LetterC0",      Answer(9, 0, '\xC0'), kUnasked, S_OK, 0x00090000, Written("9.0\xC0"), {kDiagAsked}},
    {"LetterFF",      Answer(9, 0, '\xFF'), kUnasked, S_OK, 0x00090000, Written("9.0\xFF"), {kDiagAsked}},
    // Wrapping arithmetic: nothing masked or clamped.
    {"MinorNegative", Answer(9, -1, B),    kUnasked, S_OK, 0x0008FF00, Written("9.-1"),  {kDiagAsked}},
    {"Minor256",      Answer(1, 256, B),   kUnasked, S_OK, 0x00020000, Written("1.256"), {kDiagAsked}},
    {"Major65536",    Answer(65536, 0, B), kUnasked, S_OK, 0x00000000, Written("65536.0"), {kDiagAsked}},
    {"MajorNegative", Answer(-1, 0, 'a'),  kUnasked, S_OK, 0xFFFF0001, Written("-1.0a"), {kDiagAsked}},
    // Which source answers.
    {"DiagSFalse",    {S_FALSE, STORE_ALL, 9, 0, 'c'}, kUnasked, S_OK, 0x00090003, Written("9.0c"), {kDiagAsked}},
    {"DiagPartialThenFiles", {E_FAIL, STORE_MAJOR | STORE_MINOR, 4, 7, B}, Answer(8, 1, 'b'), S_OK, 0x00080102, Written("8.1b"),
     {kDiagAsked, "GetDXVerFromFiles(same, 4, 7, ' ')"}},
    {"DiagAllStoredThenFiles", {E_FAIL, STORE_ALL, 9, 0, 'c'}, Answer(7, 0, 'a'), S_OK, 0x00070001, Written("7.0a"),
     {kDiagAsked, "GetDXVerFromFiles(same, 9, 0, 'c')"}},
    {"DiagFailsFilesNone", {E_FAIL, STORE_NONE, 0, 0, B}, Answer(0, 0, B), S_OK, 0x00000000, Written("0.0"),
     {kDiagAsked, "GetDXVerFromFiles(same, 0, 0, ' ')"}},
    {"DiagFailsFilesUpper", {E_FAIL, STORE_NONE, 0, 0, B}, Answer(8, 1, 'B'), S_OK, 0x00080102, Written("8.1b"),
     {kDiagAsked, "GetDXVerFromFiles(same, 0, 0, ' ')"}},
    {"DiagFailsFilesSFalse", {E_FAIL, STORE_NONE, 0, 0, B}, {S_FALSE, STORE_ALL, 6, 1, 'a'}, S_OK, 0x00060101, Written("6.1a"),
     {kDiagAsked, "GetDXVerFromFiles(same, 0, 0, ' ')"}},
    // Both failing: the outputs stay cleared, nothing of either source shows.
    {"BothFail",      {E_FAIL, STORE_NONE, 0, 0, B}, {E_FAIL, STORE_NONE, 0, 0, B}, E_FAIL, 0, std::string(1, '\0'),
     {kDiagAsked, "GetDXVerFromFiles(same, 0, 0, ' ')"}},
    {"BothFailAfterStoring", {E_FAIL, STORE_ALL, 9, 0, 'c'}, {E_FAIL, STORE_ALL, 8, 1, 'b'}, E_FAIL, 0, std::string(1, '\0'),
     {kDiagAsked, "GetDXVerFromFiles(same, 9, 0, 'c')"}},
};
// clang-format on

class GetDXVerCase : public testing::TestWithParam<DxCase>
{
};

TEST_P(GetDXVerCase, PacksAndFormatsTheTriple)
{
    const DxCase &tc = GetParam();
    FakeDx dx(tc.diag, tc.files);
    unsigned long ulVersion = kVersionCanary;
    TextArena arena;

    const HRESULT hr = vormelind::GetDXVer(dx, &ulVersion, arena.GetText(), kCch);

    EXPECT_EQ(FormatHex(static_cast<unsigned long>(tc.hrExpected)),
              FormatHex(static_cast<unsigned long>(hr)));
    EXPECT_EQ(FormatHex(tc.ulPacked), FormatHex(ulVersion));
    EXPECT_EQ(tc.calls, dx.log);
    // A failed call returns before the last byte is set.
    ExpectArena(arena, tc.strWritten, tc.hrExpected == S_OK ? kCch - 1 : -1);
}

INSTANTIATE_TEST_SUITE_P(Table, GetDXVerCase, testing::ValuesIn(kDxCases), CaseName());

// -- The buffer rules. --

struct BufferCase {
    const char *pszName;
    SourceScript diag;
    bool fVersion;
    bool fText;
    int cchVersion;
    // Looked at only when fVersion is set; the rows with a null version hold 0 as a filler.
    unsigned long ulPacked;
    std::string strWritten;
    // Index cchVersion - 1, or -1 when no byte of the buffer may be written: a size of zero or
    // less, or a null text. With a size of 1 it falls on the terminator itself.
    int iLastZero;
};

const SourceScript k9_0c = Answer(9, 0, 'c');
// The longest text two ints and a letter can give: two numbers of 11 characters, a point and the
// letter make 24, and 25 with the terminator. At a size of 24 the letter is cut. In the packed
// value both numbers shift out of 32 bits, leaving 26 = 0x1A for 'z'.
const SourceScript kLongest = Answer(INT_MIN, INT_MIN, 'z');
const bool GIVEN = true;
const bool NULL_ARG = false;

// clang-format off
const std::vector<BufferCase> kBufferCases = {
    // name                 source    version   text      cch      packed      written                                  last zero
    {"CchIntMin",           k9_0c,    GIVEN,    GIVEN,    INT_MIN, 0x00090003, "",                                      -1},
    {"CchMinus1",           k9_0c,    GIVEN,    GIVEN,    -1,      0x00090003, "",                                      -1},
    {"Cch0",                k9_0c,    GIVEN,    GIVEN,    0,       0x00090003, "",                                      -1},
    {"Cch1",                k9_0c,    GIVEN,    GIVEN,    1,       0x00090003, std::string(1, '\0'),                    0},
    {"Cch2",                k9_0c,    GIVEN,    GIVEN,    2,       0x00090003, Written("9"),                            1},
    {"Cch3",                k9_0c,    GIVEN,    GIVEN,    3,       0x00090003, Written("9."),                           2},
    {"Cch4",                k9_0c,    GIVEN,    GIVEN,    4,       0x00090003, Written("9.0"),                          3},
    {"Cch5",                k9_0c,    GIVEN,    GIVEN,    5,       0x00090003, Written("9.0c"),                         4},
    {"Cch6",                k9_0c,    GIVEN,    GIVEN,    6,       0x00090003, Written("9.0c"),                         5},
    {"Cch100",              k9_0c,    GIVEN,    GIVEN,    100,     0x00090003, Written("9.0c"),                         99},
    {"BlankExactFit",       Answer(9, 0, B), GIVEN, GIVEN, 4,      0x00090000, Written("9.0"),                          3},
    {"BlankCut",            Answer(9, 0, B), GIVEN, GIVEN, 3,      0x00090000, Written("9."),                           2},
    {"LongestFits",         kLongest, GIVEN,    GIVEN,    25,      0x0000001A, Written("-2147483648.-2147483648z"),     24},
    {"LongestCut",          kLongest, GIVEN,    GIVEN,    24,      0x0000001A, Written("-2147483648.-2147483648"),      23},
    {"NullVersion",         k9_0c,    NULL_ARG, GIVEN,    100,     0,          Written("9.0c"),                         99},
    {"NullText",            k9_0c,    GIVEN,    NULL_ARG, 100,     0x00090003, "",                                      -1},
    {"NullTextCchMinus1",   k9_0c,    GIVEN,    NULL_ARG, -1,      0x00090003, "",                                      -1},
    {"NullBoth",            k9_0c,    NULL_ARG, NULL_ARG, 100,     0,          "",                                      -1},
};
// clang-format on

class GetDXVerBufferCase : public testing::TestWithParam<BufferCase>
{
};

// A buffer that is too small is no error: the text is cut to cchVersion - 1 characters and S_OK is
// still expected. A size of 3 turns "9.0c" into "9." and a zero.
TEST_P(GetDXVerBufferCase, WritesOnlyInsideBuffer)
{
    const BufferCase &tc = GetParam();
    FakeDx dx(tc.diag, kUnasked);
    unsigned long ulVersion = kVersionCanary;
    TextArena arena;

    const HRESULT hr = vormelind::GetDXVer(dx, tc.fVersion ? &ulVersion : NULL,
                                           tc.fText ? arena.GetText() : NULL, tc.cchVersion);

    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(FormatHex(tc.fVersion ? tc.ulPacked : kVersionCanary), FormatHex(ulVersion));
    // The source is asked whatever the caller wants back.
    EXPECT_EQ(CallLog({kDiagAsked}), dx.log);
    // Covers the bytes inside the given size as well as those outside it. For a null text the
    // arena was never passed on, and its whole content must be untouched.
    ExpectArena(arena, tc.strWritten, tc.iLastZero);
}

INSTANTIATE_TEST_SUITE_P(Table, GetDXVerBufferCase, testing::ValuesIn(kBufferCases), CaseName());

} // namespace

// The probe's console text: UTF-16 to a console, UTF-8 to anything else,
// CR LF at every line's end, against a fake that records every write.
#include "console_text.h"
#include "probe_support.h"

#include <string>
#include <vector>

namespace
{

using vormelind_probe::ConsoleText;
using vormelind_probe::Utf16ToUtf8;
using vormelind_test::CaseName;
using vormelind_test::operator<<;

// A standard handle that is a console or not; every write is kept, each
// console write as one piece.
struct FakeConsole {
    typedef int Handle;

    bool fConsole = false;
    bool fConsoleWriteFails = false;
    std::vector<std::wstring> consoleWrites;
    std::string fileBytes;
    int nHandleAsked = -1;

    bool IsConsole(int h)
    {
        nHandleAsked = h;
        return fConsole;
    }
    bool WriteConsoleW(int, const wchar_t *psz, DWORD cch)
    {
        if (fConsoleWriteFails)
            return false;
        consoleWrites.push_back(std::wstring(psz, cch));
        return true;
    }
    bool WriteFile(int, const char *pb, DWORD cb)
    {
        fileBytes.append(pb, cb);
        return true;
    }
    // The fake's ANSI code page is Latin-1.
    void AnsiToWide(const char *psz, wchar_t *pszOut, size_t cchOut)
    {
        size_t i = 0;
        for (; psz[i] && i + 1 < cchOut; ++i)
            pszOut[i] = static_cast<wchar_t>(static_cast<unsigned char>(psz[i]));
        pszOut[i] = L'\0';
    }

    std::wstring Console() const
    {
        std::wstring text;
        for (const std::wstring &piece : consoleWrites)
            text += piece;
        return text;
    }
};

struct TextCase {
    const char *pszName;
    bool fConsole;
    bool fConsoleWriteFails;
    const char *pszNarrow;  // given to Put first, unless null
    const wchar_t *pszWide; // then to PutWide, unless null
    const wchar_t *pszConsole;
    const char *pszFile;
};

// clang-format off
const TextCase kTextCases[] = {
    // A path with a German letter, a CJK one and one beyond the BMP.
    {"ConsolePath",       true,  false, "Module:        ", L"C:\\K\xe4t\\\x65e5\\\xd83d\xde00\\Vormelind.dll\n",
     L"Module:        C:\\K\xe4t\\\x65e5\\\xd83d\xde00\\Vormelind.dll\r\n", ""},
    {"RedirectedPath",    false, false, "Module:        ", L"C:\\K\xe4t\\\x65e5\\\xd83d\xde00\\Vormelind.dll\n",
     L"", "Module:        C:\\K\xc3\xa4t\\\xe6\x97\xa5\\\xf0\x9f\x98\x80\\Vormelind.dll\r\n"},
    // A console that refuses the write still gets the text, as UTF-8.
    {"ConsoleRefuses",    true,  true,  nullptr, L"\xe4\n", L"", "\xc3\xa4\r\n"},
    {"LoneHighSurrogate", false, false, nullptr, L"a\xd800" L"b", L"", "a\xef\xbf\xbd" "b"},
    {"LoneLowSurrogate",  false, false, nullptr, L"\xdc00" L"b", L"", "\xef\xbf\xbd" "b"},
    {"TwoLines",          false, false, "a\nb\n", nullptr, L"", "a\r\nb\r\n"},
    {"EmptyLines",        true,  false, "\n\n", nullptr, L"\r\n\r\n", ""},
    // The system's messages come in the ANSI code page (the fake's: Latin-1).
    {"AnsiToConsole",     true,  false, "Fehler: \xfc" "berall\n", nullptr, L"Fehler: \xfc" L"berall\r\n", ""},
    {"AnsiRedirected",    false, false, "\xe9t\xe9", nullptr, L"", "\xc3\xa9t\xc3\xa9"},
    // The edges of the surrogates, redirected: just outside they are
    // characters, inside halves that pair only high before low.
    {"BelowSurrogates",   false, false, nullptr, L"\xd7ff", L"", "\xed\x9f\xbf"},
    {"FirstHighAlone",    false, false, nullptr, L"\xd800", L"", "\xef\xbf\xbd"},
    {"LastHighAlone",     false, false, nullptr, L"\xdbff", L"", "\xef\xbf\xbd"},
    {"FirstLowAlone",     false, false, nullptr, L"\xdc00", L"", "\xef\xbf\xbd"},
    {"LastLowAlone",      false, false, nullptr, L"\xdfff", L"", "\xef\xbf\xbd"},
    {"AboveSurrogates",   false, false, nullptr, L"\xe000", L"", "\xee\x80\x80"},
    {"FirstPair",         false, false, nullptr, L"\xd800\xdc00", L"", "\xf0\x90\x80\x80"},
    {"LastPair",          false, false, nullptr, L"\xdbff\xdfff", L"", "\xf4\x8f\xbf\xbf"},
    {"HighBeforeE000",    false, false, nullptr, L"\xdbff\xe000", L"", "\xef\xbf\xbd\xee\x80\x80"},
    {"D7ffBeforeLow",     false, false, nullptr, L"\xd7ff\xdc00", L"", "\xed\x9f\xbf\xef\xbf\xbd"},
    // To a console the units go as they are, lone halves too.
    {"ConsoleEdges",      true,  false, nullptr, L"\xd7ff\xdfff\xd800\xe000", L"\xd7ff\xdfff\xd800\xe000", ""},
};
// clang-format on

class ConsoleTextCase : public testing::TestWithParam<TextCase>
{
};

TEST_P(ConsoleTextCase, WritesTheTextAsTheHandleTakesIt)
{
    const TextCase &tc = GetParam();
    FakeConsole console;
    console.fConsole = tc.fConsole;
    console.fConsoleWriteFails = tc.fConsoleWriteFails;
    ConsoleText<FakeConsole> text(console, 7);
    EXPECT_EQ(7, console.nHandleAsked);
    EXPECT_EQ(tc.fConsole, text.IsConsole());
    if (tc.pszNarrow)
        text.Put(tc.pszNarrow);
    if (tc.pszWide)
        text.PutWide(tc.pszWide);
    EXPECT_EQ(std::wstring(tc.pszConsole), console.Console());
    EXPECT_EQ(std::string(tc.pszFile), console.fileBytes);
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleTextCase, testing::ValuesIn(kTextCases), CaseName());

// A long path goes out in pieces; none ends between the two halves of a
// surrogate pair, and together they are the whole text.
TEST(ConsoleText, LongTextKeepsSurrogatePairsWhole)
{
    for (size_t cchBefore = 250; cchBefore < 262; ++cchBefore) {
        std::wstring path(cchBefore, L'x');
        for (int i = 0; i < 300; ++i)
            path += L"\xd83d\xde00";
        FakeConsole console;
        console.fConsole = true;
        ConsoleText<FakeConsole> text(console, 1);
        text.PutWide(path.c_str());
        EXPECT_EQ(path, console.Console()) << cchBefore;
        for (const std::wstring &piece : console.consoleWrites) {
            ASSERT_FALSE(piece.empty());
            wchar_t chLast = piece[piece.size() - 1];
            EXPECT_FALSE(chLast >= 0xD800 && chLast < 0xDC00) << cchBefore;
        }
    }
}

TEST(ConsoleText, LongAsciiTextIsWhole)
{
    std::string help(3000, 'h');
    help += "\n";
    FakeConsole console;
    ConsoleText<FakeConsole> text(console, 1);
    text.Put(help.c_str());
    EXPECT_EQ(std::string(3000, 'h') + "\r\n", console.fileBytes);
}

struct Utf8Case {
    const char *pszName;
    const wchar_t *pszText;
    size_t cbOut;
    const char *pszExpected;
};

// clang-format off
const Utf8Case kUtf8Cases[] = {
    {"Ascii",             L"abc",          16, "abc"},
    {"TwoBytes",          L"\xe4",         16, "\xc3\xa4"},
    {"ThreeBytes",        L"\x65e5",       16, "\xe6\x97\xa5"},
    {"FourBytes",         L"\xd83d\xde00", 16, "\xf0\x9f\x98\x80"},
    {"LastBmp",           L"\xffff",       16, "\xef\xbf\xbf"},
    // Cut where the next code point would not fit, never inside one.
    {"CutBeforeTwoBytes", L"a\xe4",         3, "a"},
    {"CutBeforePair",     L"ab\xd83d\xde00", 6, "ab"},
    {"FitsExactly",       L"ab\xd83d\xde00", 7, "ab\xf0\x9f\x98\x80"},
    {"OnlyTheZero",       L"abc",           1, ""},
};
// clang-format on

class Utf8CaseTest : public testing::TestWithParam<Utf8Case>
{
};

TEST_P(Utf8CaseTest, EncodesWholeCodePoints)
{
    const Utf8Case &tc = GetParam();
    char szOut[16];
    memset(szOut, 'z', sizeof(szOut));
    size_t cb = Utf16ToUtf8(tc.pszText, szOut, tc.cbOut);
    EXPECT_EQ(std::string(tc.pszExpected), std::string(szOut));
    EXPECT_EQ(strlen(tc.pszExpected), cb);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8CaseTest, testing::ValuesIn(kUtf8Cases), CaseName());

TEST(Utf16ToUtf8, NoRoomWritesNothing)
{
    char ch = 'z';
    EXPECT_EQ(0u, Utf16ToUtf8(L"abc", &ch, 0));
    EXPECT_EQ('z', ch);
}

} // namespace

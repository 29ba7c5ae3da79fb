// The probe's console text: whatever UTF-16 and code page text it is given,
// and whether the handle is a console whose writes may fail, what reaches the
// handle reads back as the text given, each "\n" as CR LF and a lone
// surrogate as U+FFFD; what goes to a file or pipe is strict UTF-8. And
// Utf16ToUtf8 into a buffer of any size writes whole characters of that
// UTF-8, ended with a zero.
#include "console_text.h"

#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"

namespace
{

using vormelind_fuzz::CodePoints;
using vormelind_fuzz::ConsumeUtf16;

// A standard handle that is a console or not, whose console writes fail
// when the fuzzer says; every write is kept in order.
class FuzzHandle
{
public:
    typedef int Handle;

    explicit FuzzHandle(FuzzedDataProvider &data) : m_data(data) {}

    struct Write {
        bool fConsole;
        std::wstring strWide;
        std::string strBytes;
    };
    std::vector<Write> writes;

    bool IsConsole(int) { return m_data.ConsumeBool(); }
    bool WriteConsoleW(int, const wchar_t *psz, DWORD cch)
    {
        FUZZ_CHECK(cch > 0 && wcslen(psz) >= cch);
        if (m_data.ConsumeBool())
            return false;
        writes.push_back({true, std::wstring(psz, cch), ""});
        return true;
    }
    bool WriteFile(int, const char *pb, DWORD cb)
    {
        writes.push_back({false, L"", std::string(pb, cb)});
        return m_data.ConsumeBool();
    }
    // The shim's double-byte code page, cut to fit and ended with a zero.
    void AnsiToWide(const char *psz, wchar_t *pszOut, size_t cchOut)
    {
        if (!MultiByteToWideChar(CP_ACP, 0, psz, -1, pszOut, static_cast<int>(cchOut)))
            pszOut[cchOut - 1] = L'\0';
    }

private:
    FuzzedDataProvider &m_data;
};

// Strict UTF-8 (shortest forms, no surrogates) as code points; false when
// it is not.
bool DecodeUtf8(const std::string &str, std::u32string *pstrOut)
{
    for (size_t i = 0; i < str.size();) {
        const unsigned int uLead = static_cast<unsigned char>(str[i++]);
        int cTrail = uLead < 0x80                     ? 0
                     : uLead >= 0xC2 && uLead <= 0xDF ? 1
                     : uLead >= 0xE0 && uLead <= 0xEF ? 2
                     : uLead >= 0xF0 && uLead <= 0xF4 ? 3
                                                      : -1;
        if (cTrail < 0)
            return false;
        char32_t ch = cTrail == 0 ? uLead : uLead & (0x3F >> cTrail);
        for (int j = 0; j < cTrail; ++j, ++i) {
            if (i >= str.size() || (static_cast<unsigned char>(str[i]) & 0xC0) != 0x80)
                return false;
            ch = (ch << 6) | (static_cast<unsigned char>(str[i]) & 0x3F);
        }
        const char32_t chMin = cTrail == 0 ? 0 : cTrail == 1 ? 0x80 : cTrail == 2 ? 0x800 : 0x10000;
        if (ch < chMin || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
            return false;
        *pstrOut += ch;
    }
    return true;
}

// The text a line of the probe becomes: each "\n" as CR LF.
std::u32string WithCrLf(const std::u32string &str)
{
    std::u32string strOut;
    for (char32_t ch : str)
        strOut += ch == U'\n' ? std::u32string(U"\r\n") : std::u32string(1, ch);
    return strOut;
}

void FuzzConsoleText(FuzzedDataProvider &data)
{
    FuzzHandle handle(data);
    vormelind_probe::ConsoleText<FuzzHandle> text(handle, 1);
    std::u32string strExpected;
    const int cPuts = data.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < cPuts; ++i) {
        if (data.ConsumeBool()) {
            std::wstring strWide = ConsumeUtf16(data, 1200);
            strWide.resize(wcslen(strWide.c_str()));
            text.PutWide(strWide.c_str());
            strExpected += WithCrLf(CodePoints(strWide));
            continue;
        }
        std::string strNarrow = data.ConsumeRandomLengthString(1200);
        strNarrow.resize(strlen(strNarrow.c_str()));
        // What the code page makes of it, cut as the sink documents.
        std::wstring strWide(strNarrow.size() + 1, L'\0');
        MultiByteToWideChar(CP_ACP, 0, strNarrow.c_str(), -1, &strWide[0],
                            static_cast<int>(strWide.size()));
        strWide.resize(wcslen(strWide.c_str()));
        bool fAscii = true;
        for (char ch : strNarrow)
            fAscii = fAscii && static_cast<unsigned char>(ch) < 0x80;
        if (!fAscii && strWide.size() > 1023)
            strWide.resize(1023);
        text.Put(strNarrow.c_str());
        strExpected += WithCrLf(CodePoints(strWide));
    }

    std::u32string strWritten;
    for (const FuzzHandle::Write &write : handle.writes) {
        if (write.fConsole)
            strWritten += CodePoints(write.strWide);
        else
            FUZZ_CHECK(DecodeUtf8(write.strBytes, &strWritten));
    }
    FUZZ_CHECK(strWritten == strExpected);
}

void FuzzUtf8(FuzzedDataProvider &data)
{
    std::wstring strWide = ConsumeUtf16(data, 600);
    strWide.resize(wcslen(strWide.c_str()));
    const size_t cbOut = data.ConsumeIntegralInRange<size_t>(0, 2000);
    std::vector<char> rgchOut(cbOut, '#');
    const size_t cb = vormelind_probe::Utf16ToUtf8(strWide.c_str(), rgchOut.data(), cbOut);
    if (cbOut == 0) {
        FUZZ_CHECK(cb == 0);
        return;
    }
    FUZZ_CHECK(cb < cbOut && rgchOut[cb] == '\0' && strlen(rgchOut.data()) == cb);
    std::u32string strOut;
    FUZZ_CHECK(DecodeUtf8(std::string(rgchOut.data(), cb), &strOut));
    // Whole characters from the start; all of them when there is room.
    const std::u32string strAll = CodePoints(strWide);
    FUZZ_CHECK(strAll.compare(0, strOut.size(), strOut) == 0);
    if (cbOut >= 3 * strWide.size() + 1)
        FUZZ_CHECK(strOut == strAll);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    FuzzedDataProvider data(pbData, cbData);
    if (data.ConsumeBool())
        FuzzConsoleText(data);
    else
        FuzzUtf8(data);
    return 0;
}

// What the fuzz targets share: UTF-16 text out of the fuzzer's bytes, and a
// property that fails loudly.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace vormelind_fuzz
{

// A broken property: says which, and ends the run as a crash would, so that
// libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);       \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

// UTF-16 code units, two bytes each (low byte first), as wchar_t holds them
// on Windows; up to cchMax of them, NULs included.
inline std::wstring ConsumeUtf16(FuzzedDataProvider &data, size_t cchMax)
{
    const size_t cch = data.ConsumeIntegralInRange<size_t>(0, cchMax);
    std::wstring str;
    for (size_t ich = 0; ich < cch && data.remaining_bytes() > 0; ++ich)
        str += static_cast<wchar_t>(data.ConsumeIntegral<uint16_t>());
    return str;
}

// The characters of UTF-16 text as code points, a surrogate that is not
// half of a pair as U+FFFD: what every writer of the probe makes of it.
inline std::u32string CodePoints(const std::wstring &str)
{
    std::u32string strOut;
    for (size_t i = 0; i < str.size(); ++i) {
        const char32_t ch = static_cast<char32_t>(str[i]);
        const char32_t chNext = i + 1 < str.size() ? static_cast<char32_t>(str[i + 1]) : 0;
        if (ch >= 0xD800 && ch <= 0xDBFF && chNext >= 0xDC00 && chNext <= 0xDFFF) {
            strOut += 0x10000 + ((ch - 0xD800) << 10) + (chNext - 0xDC00);
            ++i;
        } else {
            strOut += ch >= 0xD800 && ch <= 0xDFFF ? 0xFFFD : ch;
        }
    }
    return strOut;
}

} // namespace vormelind_fuzz

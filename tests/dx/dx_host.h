// What both DirectX hosts share: the picture of a text buffer after GetDXVer.
#pragma once

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vormelind.h"

namespace dxhost
{

const char DX_CANARY = static_cast<char>(0xCD);

// A buffer of cbBuffer canary bytes, as the caller hands it in.
inline std::vector<char> MakeCanaryBuffer(size_t cbBuffer)
{
    return std::vector<char>(cbBuffer, DX_CANARY);
}

// The buffer as GetDXVer must leave it for the full text pszText: nothing
// written for cchVersion <= 0; otherwise the first min(L, cchVersion - 1)
// characters, a zero behind them, a zero at cchVersion - 1, and every other
// byte as it was.
inline std::vector<char> MakeExpectedBuffer(const char *pszText, int cchVersion, size_t cbBuffer)
{
    std::vector<char> vbExpected = MakeCanaryBuffer(cbBuffer);
    if (cchVersion <= 0)
        return vbExpected;
    const size_t cchKept = std::min(strlen(pszText), static_cast<size_t>(cchVersion - 1));
    memcpy(vbExpected.data(), pszText, cchKept);
    vbExpected[cchKept] = '\0';
    vbExpected[cchVersion - 1] = '\0';
    return vbExpected;
}

} // namespace dxhost

// Names the installed DirectX release from the file versions of DirectX
// system files, when the diagnostic provider cannot tell.
//
// Written against a platform type TLadder that offers:
//   UINT    GetSystemDirectoryA(LPSTR pszBuffer, UINT cchBuffer);
//   HRESULT ReadFileVer(LPCSTR pszPath, ULONGLONG *pFileVer);
//   int     CompareVer64(ULONGLONG ullVer1, ULONGLONG ullVer2);
#pragma once

#include <string.h>

#include "dxversion.h"

namespace vormelind
{

// What GetSystemDirectoryA is offered of the directory buffer.
const UINT LADDER_DIR_OFFERED = MAX_PATH;
const UINT LADDER_BUFFER_SIZE = 512;

// Where the ladder writes its answer, and whether any test has passed.
struct LadderOutputs {
    int *pMajor;
    int *pMinor;
    char *pLetter;
    bool fFound;
};

inline void SetLadderDXVer(LadderOutputs &out, int nMajor, int nMinor, char chLetter)
{
    if (out.pMajor)
        *out.pMajor = nMajor;
    if (out.pMinor)
        *out.pMinor = nMinor;
    if (out.pLetter)
        *out.pLetter = chLetter;
}

inline void PassLadderTest(LadderOutputs &out, int nMajor, int nMinor, char chLetter)
{
    SetLadderDXVer(out, nMajor, nMinor, chLetter);
    out.fFound = true;
}

inline bool IsAtLeast(ULONGLONG ullVer, ULONGLONG ullThreshold)
{
    return ullVer >= ullThreshold;
}

// Releases 8.0 to 8.2 shipped files numbered 4.x on some systems and 5.x on
// others; any other first part is not one of them, however high.
template <class TLadder>
bool PassesGatedTest(TLadder &ladder, ULONGLONG ullVer, ULONGLONG ullThreshold4,
                     ULONGLONG ullThreshold5)
{
    const WORD wFirst = GetFileVerMajor(ullVer);
    if (wFirst == 4)
        return IsAtLeast(ullVer, ullThreshold4);
    if (wFirst == 5)
        return ladder.CompareVer64(ullVer, ullThreshold5) >= 0;
    return false;
}

// Builds "<directory><name>" afresh and reads that file's version. The
// directory is at most MAX_PATH - 1 characters and every name at most 12, so
// the path always fits; the length check keeps that true if either ever
// changes.
template <class TLadder>
bool ReadLadderFile(TLadder &ladder, const char *pszDir, const char *pszName, ULONGLONG *pFileVer)
{
    char szPath[LADDER_BUFFER_SIZE];
    const size_t cchDir = strlen(pszDir);
    const size_t cchName = strlen(pszName);
    if (cchDir + cchName >= sizeof(szPath))
        return false;
    memcpy(szPath, pszDir, cchDir);
    memcpy(szPath + cchDir, pszName, cchName + 1);
    return ladder.ReadFileVer(szPath, pFileVer) >= 0;
}

// Reads 1 to 10, oldest release first; every passing test overwrites the
// answer, so the newest release that passes wins.
//
// ddraw.dll is read four times on purpose: each group of tests reads its file
// afresh, as the release history added the groups one by one. The reads are
// kept so that the sequence of file accesses stays the documented one, and
// there is no cache by design: nothing survives a call.
template <class TLadder>
void RunLadderReads(TLadder &ladder, const char *pszDir, LadderOutputs &out)
{
    ULONGLONG ullVer = 0;

    if (ReadLadderFile(ladder, pszDir, "\\ddraw.dll", &ullVer)) {
        if (IsAtLeast(ullVer, MakeFileVer(4, 2, 0, 95)))
            PassLadderTest(out, 1, 0, DXVER_LETTER_BLANK);
        if (IsAtLeast(ullVer, MakeFileVer(4, 3, 0, 1096)))
            PassLadderTest(out, 2, 0, DXVER_LETTER_BLANK);
        if (IsAtLeast(ullVer, MakeFileVer(4, 4, 0, 68)))
            PassLadderTest(out, 3, 0, DXVER_LETTER_BLANK);
    }
    if (ReadLadderFile(ladder, pszDir, "\\d3drg8x.dll", &ullVer)) {
        if (IsAtLeast(ullVer, MakeFileVer(4, 4, 0, 70)))
            PassLadderTest(out, 3, 0, 'a');
    }
    if (ReadLadderFile(ladder, pszDir, "\\ddraw.dll", &ullVer)) {
        if (IsAtLeast(ullVer, MakeFileVer(4, 5, 0, 155)))
            PassLadderTest(out, 5, 0, DXVER_LETTER_BLANK);
        if (IsAtLeast(ullVer, MakeFileVer(4, 6, 0, 318)))
            PassLadderTest(out, 6, 0, DXVER_LETTER_BLANK);
        if (IsAtLeast(ullVer, MakeFileVer(4, 6, 0, 436)))
            PassLadderTest(out, 6, 1, DXVER_LETTER_BLANK);
    }
    if (ReadLadderFile(ladder, pszDir, "\\dplayx.dll", &ullVer)) {
        if (IsAtLeast(ullVer, MakeFileVer(4, 6, 3, 518)))
            PassLadderTest(out, 6, 1, 'a');
    }
    if (ReadLadderFile(ladder, pszDir, "\\ddraw.dll", &ullVer)) {
        if (IsAtLeast(ullVer, MakeFileVer(4, 7, 0, 700)))
            PassLadderTest(out, 7, 0, DXVER_LETTER_BLANK);
    }
    if (ReadLadderFile(ladder, pszDir, "\\dinput.dll", &ullVer)) {
        if (IsAtLeast(ullVer, MakeFileVer(4, 7, 0, 716)))
            PassLadderTest(out, 7, 0, 'a');
    }
    if (ReadLadderFile(ladder, pszDir, "\\ddraw.dll", &ullVer)) {
        if (PassesGatedTest(ladder, ullVer, MakeFileVer(4, 8, 0, 400),
                            MakeFileVer(5, 1, 2258, 400)))
            PassLadderTest(out, 8, 0, DXVER_LETTER_BLANK);
    }
    if (ReadLadderFile(ladder, pszDir, "\\d3d8.dll", &ullVer)) {
        if (PassesGatedTest(ladder, ullVer, MakeFileVer(4, 8, 1, 881),
                            MakeFileVer(5, 1, 2600, 881)))
            PassLadderTest(out, 8, 1, DXVER_LETTER_BLANK);
        if (PassesGatedTest(ladder, ullVer, MakeFileVer(4, 8, 1, 901),
                            MakeFileVer(5, 1, 2600, 901)))
            PassLadderTest(out, 8, 1, 'a');
    }
    if (ReadLadderFile(ladder, pszDir, "\\mpg2splt.ax", &ullVer)) {
        if (IsAtLeast(ullVer, MakeFileVer(6, 3, 1, 885)))
            PassLadderTest(out, 8, 1, 'b');
    }
    if (ReadLadderFile(ladder, pszDir, "\\dpnet.dll", &ullVer)) {
        if (PassesGatedTest(ladder, ullVer, MakeFileVer(4, 9, 0, 134),
                            MakeFileVer(5, 2, 3677, 134)))
            PassLadderTest(out, 8, 2, DXVER_LETTER_BLANK);
    }
}

template <class TLadder>
HRESULT GetDXVerFromFiles(TLadder &ladder, int *pMajor, int *pMinor, char *pLetter)
{
    LadderOutputs out = {pMajor, pMinor, pLetter, false};
    char szDir[LADDER_BUFFER_SIZE];

    const UINT cchDir = ladder.GetSystemDirectoryA(szDir, LADDER_DIR_OFFERED);
    // A result of MAX_PATH or more is the size the directory would need: the
    // buffer then holds no usable path, so it counts as no directory.
    if (cchDir != 0 && cchDir < LADDER_DIR_OFFERED) {
        szDir[LADDER_DIR_OFFERED - 1] = '\0';
        RunLadderReads(ladder, szDir, out);

        ULONGLONG ullVer = 0;
        // Any readable d3d9.dll means 9.0, whatever its version says.
        if (ReadLadderFile(ladder, szDir, "\\d3d9.dll", &ullVer)) {
            SetLadderDXVer(out, 9, 0, DXVER_LETTER_BLANK);
            return S_OK;
        }
    }
    if (!out.fFound)
        SetLadderDXVer(out, 0, 0, DXVER_LETTER_BLANK);
    return S_OK;
}

} // namespace vormelind

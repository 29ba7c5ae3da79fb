// Reads the four-part file version out of a file's version resource.
//
// Written against a platform type TFile that offers:
//   DWORD GetFileVersionInfoSizeA(LPCSTR pszPath, DWORD *pdwHandle);
//   void *Alloc(DWORD cb);                // null when the store is exhausted
//   BOOL  GetFileVersionInfoA(LPCSTR pszPath, DWORD dwHandle, DWORD cb, void *pBlock);
//   BOOL  VerQueryValueA(const void *pBlock, LPCSTR pszSubBlock, void **ppValue, UINT *pcbValue);
//   void  Free(void *pBlock);
#pragma once

#include "dxversion.h"

namespace vormelind
{

// True when [pValue, pValue + cbValue) lies wholly inside the block. The
// platform reports whatever length a damaged resource claims, so both ends
// are checked before anything is read through the pointer.
inline bool IsInsideBlock(const void *pBlock, DWORD cbBlock, const void *pValue, UINT cbValue)
{
    const UINT_PTR uBlock = reinterpret_cast<UINT_PTR>(pBlock);
    const UINT_PTR uValue = reinterpret_cast<UINT_PTR>(pValue);
    if (uValue < uBlock || uValue - uBlock > cbBlock)
        return false;
    return cbValue <= cbBlock - (uValue - uBlock);
}

// Where a 32-bit root keeps its type word: after its two lengths (wLength,
// wValueLength). A 16-bit block has its key's first characters there.
const size_t VS_ROOT_TYPE_OFFSET = 2 * sizeof(WORD);

// Asked for the root, the platform turns a root value that the block marks
// as text into narrow characters at the offset the root's length claims,
// unchecked: a damaged file could have it write past the end of our block.
// So a block too short for a fixed part (whose header the platform would
// read beyond its end), and a 32-bit root (type word after the two lengths,
// below a blank) that claims text, are refused before the platform is asked;
// neither holds fixed file information anyway.
inline bool IsQueryableBlock(const void *pBlock, DWORD cbBlock)
{
    if (cbBlock < sizeof(VS_FIXEDFILEINFO))
        return false;
    const BYTE *pbType = static_cast<const BYTE *>(pBlock) + VS_ROOT_TYPE_OFFSET;
    return pbType[0] >= ' ' || (pbType[0] == 0 && pbType[1] == 0);
}

// Copies the version information into the block and takes the file version
// from its fixed part. The caller owns and frees the block.
template <class TFile>
HRESULT ReadFixedFileVer(TFile &file, LPCSTR pszPath, void *pBlock, DWORD cbBlock,
                         ULONGLONG *pFileVer)
{
    if (!file.GetFileVersionInfoA(pszPath, 0, cbBlock, pBlock))
        return E_FAIL;
    if (!IsQueryableBlock(pBlock, cbBlock))
        return E_FAIL;

    void *pValue = NULL;
    UINT cbValue = 0;
    if (!file.VerQueryValueA(pBlock, "\\", &pValue, &cbValue) || !pValue)
        return E_FAIL;
    // A fixed part cut short, or pointing out of the block, would be read
    // beyond what the platform gave us.
    if (cbValue < sizeof(VS_FIXEDFILEINFO) || !IsInsideBlock(pBlock, cbBlock, pValue, cbValue))
        return E_FAIL;

    const VS_FIXEDFILEINFO *pInfo = static_cast<const VS_FIXEDFILEINFO *>(pValue);
    *pFileVer = MakeFileVer64(pInfo->dwFileVersionMS, pInfo->dwFileVersionLS);
    return S_OK;
}

template <class TFile> HRESULT ReadFileVer(TFile &file, LPCSTR pszPath, ULONGLONG *pFileVer)
{
    if (!pszPath || !pFileVer)
        return E_INVALIDARG;

    DWORD dwHandle = 0;
    const DWORD cbBlock = file.GetFileVersionInfoSizeA(pszPath, &dwHandle);
    if (cbBlock == 0)
        return E_FAIL;

    void *pBlock = file.Alloc(cbBlock);
    if (!pBlock)
        return E_OUTOFMEMORY;

    const HRESULT hr = ReadFixedFileVer(file, pszPath, pBlock, cbBlock, pFileVer);
    file.Free(pBlock);
    return hr;
}

} // namespace vormelind

// Asks the DirectX diagnostic provider for the installed DirectX version.
//
// Written against a platform type TCom that offers:
//   HRESULT CoInitialize(LPVOID pReserved);
//   HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pOuter, DWORD dwContext,
//                            REFIID riid, LPVOID *ppv);
//   void    CoUninitialize();
//   void    VariantInit(VARIANT *pVar);
//   HRESULT VariantClear(VARIANT *pVar);
//   UINT    SysStringLen(BSTR bstr);
//   int     WideCharToMultiByte(UINT uCodePage, DWORD dwFlags, LPCWCH pszWide, int cchWide,
//                               LPSTR pszMulti, int cbMulti, LPCCH pszDefault, LPBOOL
//                               pfUsedDefault);
// The provider and its containers are used through their COM interfaces.
#pragma once

#include <string.h>

#include <dxdiag.h>
#include <oleauto.h>

#include "dxversion.h"

namespace vormelind
{

// The letter is one character, and only its first byte is kept. The buffer
// of 10 is the documented size: any one character of any ANSI code page fits
// with room to spare. A text that needs more, terminator included, does not
// convert at all, and is then no letter (a blank) rather than whatever the
// platform left in the buffer.
const int DIAG_LETTER_BUFFER = 10;

// What the query stores and which of the three properties it has read.
struct DiagOutputs {
    int *pMajor;
    int *pMinor;
    char *pLetter;
    bool fMajorRead;
    bool fMinorRead;
    bool fLetterRead;
};

// Only a plain VT_UI4 counts: by-reference and array variants are refused.
inline bool ReadDiagNumber(const VARIANT &var, int *pValue)
{
    if (var.vt != VT_UI4)
        return false;
    if (pValue)
        *pValue = static_cast<int>(var.ulVal);
    return true;
}

template <class TCom> bool ReadDiagLetter(TCom &com, const VARIANT &var, char *pLetter)
{
    if (var.vt != VT_BSTR || com.SysStringLen(var.bstrVal) == 0)
        return false;
    char szLetter[DIAG_LETTER_BUFFER] = {0};
    // A letter that does not convert is reported as no letter at all.
    const int cbLetter = com.WideCharToMultiByte(CP_ACP, 0, var.bstrVal, -1, szLetter,
                                                 DIAG_LETTER_BUFFER, NULL, NULL);
    if (pLetter)
        *pLetter = cbLetter == 0 ? DXVER_LETTER_BLANK : szLetter[0];
    return true;
}

template <class TCom> void ReadDiagProps(TCom &com, IDxDiagContainer *pSysInfo, DiagOutputs &out)
{
    VARIANT var;
    com.VariantInit(&var);

    // Each property is asked for whatever became of the ones before it.
    if (SUCCEEDED(pSysInfo->GetProp(L"dwDirectXVersionMajor", &var)) &&
        ReadDiagNumber(var, out.pMajor))
        out.fMajorRead = true;
    com.VariantClear(&var);

    if (SUCCEEDED(pSysInfo->GetProp(L"dwDirectXVersionMinor", &var)) &&
        ReadDiagNumber(var, out.pMinor))
        out.fMinorRead = true;
    com.VariantClear(&var);

    if (SUCCEEDED(pSysInfo->GetProp(L"szDirectXVersionLetter", &var)) &&
        ReadDiagLetter(com, var, out.pLetter))
        out.fLetterRead = true;
    com.VariantClear(&var);
}

template <class TCom> void ReadDiagRoot(TCom &com, IDxDiagContainer *pRoot, DiagOutputs &out)
{
    IDxDiagContainer *pSysInfo = NULL;
    if (FAILED(pRoot->GetChildContainer(L"DxDiag_SystemInfo", &pSysInfo)))
        return;
    ReadDiagProps(com, pSysInfo, out);
    pSysInfo->Release();
}

template <class TCom> void ReadDiagProvider(TCom &com, IDxDiagProvider *pProvider, DiagOutputs &out)
{
    DXDIAG_INIT_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.dwSize = sizeof(DXDIAG_INIT_PARAMS);
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    params.bAllowWHQLChecks = FALSE;
    params.pReserved = NULL;
    if (FAILED(pProvider->Initialize(&params)))
        return;

    IDxDiagContainer *pRoot = NULL;
    if (FAILED(pProvider->GetRootContainer(&pRoot)))
        return;
    ReadDiagRoot(com, pRoot, out);
    pRoot->Release();
}

template <class TCom> HRESULT GetDXVerFromDiag(TCom &com, int *pMajor, int *pMinor, char *pLetter)
{
    // dxdiag.h's CLSID_DxDiagProvider and IID_IDxDiagProvider, which no import
    // library carries: defining them would give the library data of its own,
    // so they live on the stack of the call.
    const CLSID clsidProvider = {
        0xA65B8071, 0x3BFE, 0x4213, {0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7}};
    const IID iidProvider = {
        0x9C6B4CB0, 0x23F8, 0x49CC, {0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2}};
    DiagOutputs out = {pMajor, pMinor, pLetter, false, false, false};

    // A thread already in another apartment refuses; the query still goes on,
    // and only a successful call is balanced.
    const bool fComInit = SUCCEEDED(com.CoInitialize(NULL));

    IDxDiagProvider *pProvider = NULL;
    if (SUCCEEDED(com.CoCreateInstance(clsidProvider, NULL, CLSCTX_INPROC_SERVER, iidProvider,
                                       reinterpret_cast<LPVOID *>(&pProvider)))) {
        ReadDiagProvider(com, pProvider, out);
        pProvider->Release();
    }

    if (fComInit)
        com.CoUninitialize();
    return out.fMajorRead && out.fMinorRead && out.fLetterRead ? S_OK : E_FAIL;
}

} // namespace vormelind

// GetDXVer over a scripted provider and a scripted system directory whose
// answers are the fuzzer's: HRESULTs, VARIANT types, BSTRs of any length and
// content, directory results, version blocks and file versions, and any
// cchVersion. It writes at most cchVersion bytes and ends them in a zero
// byte, a packed value that the provider gave or of a release of the
// ladder's table, and the text of that value.
#include "diag.h"
#include "dxver_logic.h"
#include "filever.h"
#include "ladder.h"
#include "ladder_table.h"
#include "vormelind.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"

namespace
{

using vormelind_fuzz::ConsumeUtf16;

// Reference counts of one object handed out by the provider's world. The
// query neither asks for another interface nor adds a reference: both abort.
struct Refs {
    int nRefs = 0;
    int cReleases = 0;
    bool fHandedOut = false;

    ULONG Release()
    {
        FUZZ_CHECK(nRefs > 0);
        ++cReleases;
        return static_cast<ULONG>(--nRefs);
    }
};

class FuzzWorld;

class FuzzContainer : public IDxDiagContainer
{
public:
    FuzzContainer(FuzzWorld &world, bool fRoot) : m_world(world), m_fRoot(fRoot) {}
    FuzzContainer(const FuzzContainer &) = delete;
    FuzzContainer &operator=(const FuzzContainer &) = delete;
    virtual ~FuzzContainer() = default;

    Refs refs;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { abort(); }
    ULONG STDMETHODCALLTYPE AddRef() override { abort(); }
    ULONG STDMETHODCALLTYPE Release() override { return refs.Release(); }
    HRESULT STDMETHODCALLTYPE GetNumberOfChildContainers(DWORD *) override { abort(); }
    HRESULT STDMETHODCALLTYPE EnumChildContainerNames(DWORD, LPWSTR, DWORD) override { abort(); }
    HRESULT STDMETHODCALLTYPE GetChildContainer(LPCWSTR pwszName,
                                                IDxDiagContainer **ppInstance) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfProps(DWORD *) override { abort(); }
    HRESULT STDMETHODCALLTYPE EnumPropNames(DWORD, LPWSTR, DWORD) override { abort(); }
    HRESULT STDMETHODCALLTYPE GetProp(LPCWSTR pwszName, VARIANT *pVar) override;

private:
    FuzzWorld &m_world;
    bool m_fRoot;
};

class FuzzProvider : public IDxDiagProvider
{
public:
    explicit FuzzProvider(FuzzWorld &world) : m_world(world) {}
    FuzzProvider(const FuzzProvider &) = delete;
    FuzzProvider &operator=(const FuzzProvider &) = delete;
    virtual ~FuzzProvider() = default;

    Refs refs;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { abort(); }
    ULONG STDMETHODCALLTYPE AddRef() override { abort(); }
    ULONG STDMETHODCALLTYPE Release() override { return refs.Release(); }
    HRESULT STDMETHODCALLTYPE Initialize(DXDIAG_INIT_PARAMS *pParams) override;
    HRESULT STDMETHODCALLTYPE GetRootContainer(IDxDiagContainer **ppInstance) override;

private:
    FuzzWorld &m_world;
};

// A BSTR as oleaut32 lays it out: its byte length before the characters,
// and a terminator after them.
BSTR AllocString(const std::wstring &str)
{
    DWORD *pcb = static_cast<DWORD *>(malloc(sizeof(DWORD) + (str.size() + 1) * sizeof(WCHAR)));
    *pcb = static_cast<DWORD>(str.size() * 2);
    BSTR bstr = reinterpret_cast<BSTR>(pcb + 1);
    wmemcpy(bstr, str.c_str(), str.size() + 1);
    return bstr;
}

void FreeString(BSTR bstr)
{
    if (bstr)
        free(reinterpret_cast<DWORD *>(bstr) - 1);
}

// The provider's objects and the fuzzer's script of their answers. An
// object handed out with a failure is a stray, which nothing may release.
class FuzzWorld
{
public:
    explicit FuzzWorld(FuzzedDataProvider &dataIn)
        : data(dataIn), provider(*this), strayProvider(*this), root(*this, true),
          sysInfo(*this, false), strayContainer(*this, false)
    {
    }
    ~FuzzWorld() { FreeString(bstrByRef); }
    FuzzWorld(const FuzzWorld &) = delete;
    FuzzWorld &operator=(const FuzzWorld &) = delete;

    FuzzedDataProvider &data;
    FuzzProvider provider;
    FuzzProvider strayProvider;
    FuzzContainer root;
    FuzzContainer sysInfo;
    FuzzContainer strayContainer;
    BSTR bstrByRef = nullptr; // a by-reference variant owns nothing
    ULONG ulByRef = 0;
    int cLiveStrings = 0;

    HRESULT ConsumeResult()
    {
        return data.ConsumeBool() ? static_cast<HRESULT>(data.ConsumeIntegral<int32_t>()) : S_OK;
    }

    template <class TObject> HRESULT HandOut(TObject &object, TObject &stray, TObject **ppObject)
    {
        const HRESULT hr = ConsumeResult();
        if (FAILED(hr)) {
            *ppObject = &stray;
        } else {
            FUZZ_CHECK(!object.refs.fHandedOut);
            object.refs.fHandedOut = true;
            object.refs.nRefs = 1;
            *ppObject = &object;
        }
        return hr;
    }

    // The variant is written whatever the result, so a query that trusts a
    // failed GetProp shows.
    void FillVariant(VARIANT *pVar)
    {
        const VARTYPE rgvt[] = {VT_EMPTY,          VT_UI4, VT_I4, VT_BSTR, VT_UI4 | VT_BYREF,
                                VT_BSTR | VT_BYREF};
        const VARTYPE vt =
            data.ConsumeBool() ? data.PickValueInArray(rgvt) : data.ConsumeIntegral<VARTYPE>();
        if (vt == VT_EMPTY)
            return;
        pVar->vt = vt;
        if (vt == VT_BSTR) {
            pVar->bstrVal = data.ConsumeBool() ? nullptr : AllocString(ConsumeUtf16(data, 3000));
            cLiveStrings += pVar->bstrVal ? 1 : 0;
        } else if (vt == (VT_BSTR | VT_BYREF)) {
            if (!bstrByRef)
                bstrByRef = AllocString(ConsumeUtf16(data, 20));
            pVar->pbstrVal = &bstrByRef;
        } else if (vt == (VT_UI4 | VT_BYREF)) {
            ulByRef = data.ConsumeIntegral<ULONG>();
            pVar->pulVal = &ulByRef;
        } else {
            pVar->llVal = data.ConsumeIntegral<LONGLONG>();
        }
    }
};

HRESULT FuzzContainer::GetChildContainer(LPCWSTR pwszName, IDxDiagContainer **ppInstance)
{
    FUZZ_CHECK(m_fRoot && wcscmp(pwszName, L"DxDiag_SystemInfo") == 0);
    FuzzContainer *pContainer = nullptr;
    const HRESULT hr = m_world.HandOut(m_world.sysInfo, m_world.strayContainer, &pContainer);
    *ppInstance = pContainer;
    return hr;
}

HRESULT FuzzContainer::GetProp(LPCWSTR pwszName, VARIANT *pVar)
{
    FUZZ_CHECK(this == &m_world.sysInfo && pVar->vt == VT_EMPTY);
    FUZZ_CHECK(wcscmp(pwszName, L"dwDirectXVersionMajor") == 0 ||
               wcscmp(pwszName, L"dwDirectXVersionMinor") == 0 ||
               wcscmp(pwszName, L"szDirectXVersionLetter") == 0);
    const HRESULT hr = m_world.ConsumeResult();
    m_world.FillVariant(pVar);
    return hr;
}

HRESULT FuzzProvider::Initialize(DXDIAG_INIT_PARAMS *pParams)
{
    FUZZ_CHECK(this == &m_world.provider && pParams->dwSize == sizeof(DXDIAG_INIT_PARAMS));
    return m_world.ConsumeResult();
}

HRESULT FuzzProvider::GetRootContainer(IDxDiagContainer **ppInstance)
{
    FUZZ_CHECK(this == &m_world.provider);
    FuzzContainer *pContainer = nullptr;
    const HRESULT hr = m_world.HandOut(m_world.root, m_world.strayContainer, &pContainer);
    *ppInstance = pContainer;
    return hr;
}

class FuzzCom
{
public:
    explicit FuzzCom(FuzzWorld &world) : m_world(world) {}

    int cInits = 0;

    HRESULT CoInitialize(LPVOID)
    {
        const HRESULT hr = m_world.ConsumeResult();
        cInits += SUCCEEDED(hr) ? 1 : 0;
        return hr;
    }
    HRESULT CoCreateInstance(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID *ppv)
    {
        FuzzProvider *pProvider = nullptr;
        const HRESULT hr = m_world.HandOut(m_world.provider, m_world.strayProvider, &pProvider);
        *ppv = static_cast<IDxDiagProvider *>(pProvider);
        return hr;
    }
    void CoUninitialize()
    {
        FUZZ_CHECK(cInits > 0);
        --cInits;
    }
    void VariantInit(VARIANT *pVar) { memset(pVar, 0, sizeof(*pVar)); }
    HRESULT VariantClear(VARIANT *pVar)
    {
        if (pVar->vt == VT_BSTR && pVar->bstrVal) {
            FreeString(pVar->bstrVal);
            --m_world.cLiveStrings;
        }
        memset(pVar, 0, sizeof(*pVar));
        return S_OK;
    }
    UINT SysStringLen(BSTR bstr)
    {
        return bstr ? reinterpret_cast<const DWORD *>(bstr)[-1] / 2 : 0;
    }
    int WideCharToMultiByte(UINT uCodePage, DWORD dwFlags, LPCWCH pszWide, int cchWide,
                            LPSTR pszMulti, int cbMulti, LPCCH pszDefault, LPBOOL pfUsedDefault)
    {
        return ::WideCharToMultiByte(uCodePage, dwFlags, pszWide, cchWide, pszMulti, cbMulti,
                                     pszDefault, pfUsedDefault);
    }

private:
    FuzzWorld &m_world;
};

// A version block of the fuzzer's bytes, and the fixed part where the
// fuzzer says, inside the block or beyond it.
class FuzzFile
{
public:
    explicit FuzzFile(FuzzedDataProvider &data) : m_data(data) {}

    DWORD GetFileVersionInfoSizeA(LPCSTR, DWORD *pdwHandle)
    {
        *pdwHandle = 0;
        m_cbSize = m_data.ConsumeIntegralInRange<DWORD>(0, 400);
        return m_cbSize;
    }
    void *Alloc(DWORD cb) { return m_data.ConsumeBool() ? nullptr : malloc(cb); }
    BOOL GetFileVersionInfoA(LPCSTR, DWORD, DWORD cb, void *pBlock)
    {
        FUZZ_CHECK(cb == m_cbSize);
        const std::string strBytes = m_data.ConsumeBytesAsString(cb);
        memcpy(pBlock, strBytes.data(), strBytes.size());
        return m_data.ConsumeBool();
    }
    BOOL VerQueryValueA(const void *pBlock, LPCSTR pszSubBlock, void **ppValue, UINT *pcbValue)
    {
        FUZZ_CHECK(strcmp(pszSubBlock, "\\") == 0);
        // Values start on a 32-bit boundary of the block, as the platform
        // lays them out.
        const uintptr_t uValue = reinterpret_cast<uintptr_t>(pBlock) +
                                 4 * m_data.ConsumeIntegralInRange<uintptr_t>(0, m_cbSize / 4 + 16);
        *ppValue = reinterpret_cast<void *>(uValue);
        *pcbValue = m_data.ConsumeIntegralInRange<UINT>(0, 120);
        return m_data.ConsumeBool();
    }
    void Free(void *pBlock) { free(pBlock); }

private:
    FuzzedDataProvider &m_data;
    DWORD m_cbSize = 0;
};

// The system directory and its files: a version straight from the fuzzer,
// often near one of the ladder's thresholds, or read through ReadFileVer
// from a block of the fuzzer's.
class FuzzLadder
{
public:
    explicit FuzzLadder(FuzzedDataProvider &data) : m_data(data) {}

    UINT GetSystemDirectoryA(LPSTR pszBuffer, UINT cchBuffer)
    {
        const std::string strDir = m_data.ConsumeRandomLengthString(600);
        const size_t cchCopy = strDir.size() < cchBuffer ? strDir.size() : cchBuffer;
        memcpy(pszBuffer, strDir.data(), cchCopy);
        if (cchCopy < cchBuffer)
            pszBuffer[cchCopy] = '\0';
        return m_data.ConsumeBool() ? static_cast<UINT>(strDir.size())
                                    : m_data.ConsumeIntegral<UINT>();
    }
    HRESULT ReadFileVer(LPCSTR pszPath, ULONGLONG *pFileVer)
    {
        FUZZ_CHECK(strlen(pszPath) < vormelind::LADDER_BUFFER_SIZE);
        if (m_data.ConsumeBool()) {
            FuzzFile file(m_data);
            return vormelind::ReadFileVer(file, pszPath, pFileVer);
        }
        const vormelind_test::LadderStep &step =
            vormelind_test::LADDER_STEPS[m_data.ConsumeIntegralInRange<size_t>(
                0, sizeof(vormelind_test::LADDER_STEPS) / sizeof(vormelind_test::LADDER_STEPS[0]) -
                       1)];
        const WORD *pwNear = m_data.ConsumeBool() ? step.rgwThreshold : step.rgwThreshold5;
        const ULONGLONG ullNear =
            vormelind::MakeFileVer(pwNear[0], pwNear[1], pwNear[2], pwNear[3]);
        *pFileVer = m_data.ConsumeBool()
                        ? ullNear + static_cast<ULONGLONG>(m_data.ConsumeIntegralInRange(-2, 2))
                        : m_data.ConsumeIntegral<ULONGLONG>();
        return m_data.ConsumeBool() ? S_OK
                                    : static_cast<HRESULT>(m_data.ConsumeIntegral<int32_t>());
    }
    int CompareVer64(ULONGLONG ullVer1, ULONGLONG ullVer2)
    {
        return vormelind::CompareVer64(ullVer1, ullVer2);
    }

private:
    FuzzedDataProvider &m_data;
};

struct Triple {
    int nMajor;
    int nMinor;
    char chLetter;
};

bool IsLadderRelease(const Triple &triple)
{
    const vormelind_test::LadderRelease release = {triple.nMajor, triple.nMinor, triple.chLetter};
    static const std::vector<vormelind_test::LadderRelease> releases =
        vormelind_test::GetLadderReleases();
    for (const vormelind_test::LadderRelease &known : releases) {
        if (known == release)
            return true;
    }
    return false;
}

// Both sources as the module binds them, each answer noted.
class FuzzDx
{
public:
    explicit FuzzDx(FuzzedDataProvider &data) : m_data(data) {}

    bool fDiagAnswered = false;
    bool fLadderAsked = false;
    Triple answer = {0, 0, ' '};

    HRESULT GetDXVerFromDiag(int *pMajor, int *pMinor, char *pLetter)
    {
        FuzzWorld world(m_data);
        FuzzCom com(world);
        const HRESULT hr = vormelind::GetDXVerFromDiag(com, pMajor, pMinor, pLetter);
        // Every object handed out is released once, no stray ever, and COM
        // is left as found.
        for (const Refs *pRefs : {&world.provider.refs, &world.root.refs, &world.sysInfo.refs})
            FUZZ_CHECK(pRefs->nRefs == 0 && pRefs->cReleases == (pRefs->fHandedOut ? 1 : 0));
        FUZZ_CHECK(world.strayProvider.refs.cReleases == 0 &&
                   world.strayContainer.refs.cReleases == 0);
        FUZZ_CHECK(com.cInits == 0 && world.cLiveStrings == 0);
        fDiagAnswered = SUCCEEDED(hr);
        answer = {*pMajor, *pMinor, *pLetter};
        return hr;
    }
    HRESULT GetDXVerFromFiles(int *pMajor, int *pMinor, char *pLetter)
    {
        fLadderAsked = true;
        FuzzLadder ladder(m_data);
        const HRESULT hr = vormelind::GetDXVerFromFiles(ladder, pMajor, pMinor, pLetter);
        answer = {*pMajor, *pMinor, *pLetter};
        // The ladder always answers, with a release of its own table.
        FUZZ_CHECK(hr == S_OK && IsLadderRelease(answer));
        return hr;
    }

private:
    FuzzedDataProvider &m_data;
};

bool IsInLayout(const Triple &triple, char chLower)
{
    return triple.nMajor >= 0 && triple.nMajor <= 0xFFFF && triple.nMinor >= 0 &&
           triple.nMinor <= 0xFF && (chLower == ' ' || (chLower >= 'a' && chLower <= 'z'));
}

void CheckText(const char *pszText, int cchVersion, const Triple &triple, char chLower,
               unsigned long dwPacked)
{
    // The text of the packed value, for a value that the layout holds; the
    // numbers in full otherwise.
    char szFull[64];
    if (IsInLayout(triple, chLower))
        snprintf(szFull, sizeof(szFull), "%lu.%lu", VORMELIND_DX_MAJOR(dwPacked),
                 VORMELIND_DX_MINOR(dwPacked));
    else
        snprintf(szFull, sizeof(szFull), "%d.%d", triple.nMajor, triple.nMinor);
    // A zero letter byte ends the text as a terminator would.
    std::string strFull = szFull;
    if (chLower != ' ' && chLower != '\0')
        strFull += IsInLayout(triple, chLower) ? VORMELIND_DX_LETTER(dwPacked) : chLower;
    FUZZ_CHECK(strFull.size() < VORMELIND_DX_TEXT_MAX);
    const size_t cchKept = strFull.size() < static_cast<size_t>(cchVersion - 1)
                               ? strFull.size()
                               : static_cast<size_t>(cchVersion - 1);
    FUZZ_CHECK(memcmp(pszText, strFull.data(), cchKept) == 0 && pszText[cchKept] == '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    FuzzedDataProvider data(pbData, cbData);
    const int cchVersion = data.ConsumeBool() ? data.ConsumeIntegralInRange(-2, 40)
                                              : data.PickValueInArray({INT_MIN, -100, 100});
    const bool fText = data.ConsumeBool();
    const bool fPacked = data.ConsumeBool();
    // A buffer of exactly cchVersion bytes, of 8 when that is 0 or less, so
    // a byte written beyond it shows; filled, so a byte written in it shows.
    const size_t cbBuffer = cchVersion > 0 ? static_cast<size_t>(cchVersion) : 8;
    std::vector<char> rgchText(cbBuffer, '#');
    unsigned long dwPacked = 0xDEADBEEF;

    FuzzDx dx(data);
    const HRESULT hr = vormelind::GetDXVer(dx, fPacked ? &dwPacked : nullptr,
                                           fText ? rgchText.data() : nullptr, cchVersion);
    FUZZ_CHECK(hr == S_OK && (dx.fDiagAnswered || dx.fLadderAsked));
    // The answer packed as the public header lays it out, in wrapping
    // unsigned arithmetic.
    const Triple &triple = dx.answer;
    const char chLower = vormelind::LowerDXLetter(triple.chLetter);
    const unsigned long dwLetter = chLower >= 'a' && chLower <= 'z' ? chLower - 0x60u : 0;
    const unsigned long dwExpected = static_cast<unsigned long>(triple.nMajor) * 65536u +
                                     static_cast<unsigned long>(triple.nMinor) * 256u + dwLetter;
    if (fPacked)
        FUZZ_CHECK(dwPacked == dwExpected);
    if (!fText)
        return 0;
    if (cchVersion <= 0) {
        FUZZ_CHECK(std::string(rgchText.begin(), rgchText.end()) == std::string(cbBuffer, '#'));
        return 0;
    }
    FUZZ_CHECK(rgchText[static_cast<size_t>(cchVersion) - 1] == '\0');
    CheckText(rgchText.data(), cchVersion, triple, chLower, dwExpected);
    return 0;
}
